/*
 * Tests RequiredLiterals::Read. Read turns a regular expression into alternatives, each a list of
 * requirements, where every requirement is a set of literal strings and a match must contain one
 * of them. Expressions in syntax it does not follow give no value at all. Written prints a result
 * in a compact form, so each case compares as one string.
 */
#include "processor/RequiredLiterals.h"

#include <gtest/gtest.h>

#include "platform/win32/CodePage.h"

namespace {

// The alternatives' requirements written out: alternatives apart by " / ",
// requirements by " & ", the strings of one by "|"; "-" for none.
std::string Written(const std::vector<RequiredLiterals::Alternative>& alternatives)
{
    // Example: "colou?r" gives one alternative with the requirements {"colo"} and {"r"}, written
    // "colo & r". "x(?:ab|cd)+y" gives a middle requirement of two strings, written "ab|cd". An
    // alternative with no requirement prints "-".
    std::string text;
    for (const auto& alternative : alternatives) {
        if (!text.empty())
            text += " / ";
        if (alternative.required.empty())
            text += "-";
        for (size_t i = 0; i < alternative.required.size(); ++i) {
            if (i > 0)
                text += " & ";
            for (size_t k = 0; k < alternative.required[i].size(); ++k)
                text += (k > 0 ? "|" : "") + Platform::Utf16ToUtf8(alternative.required[i][k]);
        }
    }
    return text;
}

TEST(RequiredLiteralsTest, ReadsWhatEveryMatchContains)
{
    const struct {
        const char16_t* expression;
        const char* required;
    } cases[] = {
        {u"^[ \\t]*-{2,}[ \\t]*(?:Original Message|Forwarded Message)[ \\t]*-{2,}",
         "-- & Original Message|Forwarded Message & --"},
        {u"colou?r", "colo & r"},
        {u"a{2}b{0}c", "aac"},
        {u"x(?:ab|cd)+y", "x & ab|cd & y"},
        {u"x(?:ab|c?)y", "x & y"},
        {u"(?:ab)?z(?:q)*", "z"},
        {u"(?:From|Od):[^\\r\\n]*\\r?\\nTo:", "From|Od & : & \nTo:"},
        {u"(?:W dniu|Wiadomo[śŚ][ćĆ] napisana)", "W dniu| napisana"},
        {u"(?:(?:ab|cde)x|y)", "ab|cde|y"},
        // Escaped punctuation is itself, except the word and buffer edges.
        {u"\\.\\-\\\\\\(", ".-\\("},
        {u"end\\'", "end"},
        {u"\\<word\\>", "word"},
        {u"\\`start", "start"},
        // Lookarounds add nothing; classes and sets end a run.
        {u"(?<!-)--(?=x)(?!y)", "--"},
        {u"a[bc]d\\d\\se.f", "a & d & e & f"},
        {u"[]a]b[[:alpha:]]c[\\]x]d", "b & c & d"},
        {u"\\tX\\r\\n", "\tX\r\n"},
        {u"a+?b*+c{1,3}?", "a & c"},
        {u"(?>abc)", "abc"},
        // Lines and top-level bars separate alternatives.
        {u"a|b\nc", "a / b / c"},
        {u"abc|", "abc / -"},
        {u"", "-"},
    };
    // ASSERT_TRUE ends the test at the first expression that is not read, so *read is only
    // dereferenced when a value exists. The expression goes into each message so a failing case
    // can be found in the table.
    for (const auto& c : cases) {
        const auto read = RequiredLiterals::Read(c.expression);
        ASSERT_TRUE(read.has_value()) << Platform::Utf16ToUtf8(c.expression);
        EXPECT_EQ(Written(*read), c.required) << Platform::Utf16ToUtf8(c.expression);
    }
}

TEST(RequiredLiteralsTest, SyntaxItDoesNotFollowIsNotRead)
{
    for (const char16_t* expression :
         {u"(?i)abc", u"\\Qa.b\\E", u"(a)\\1", u"\\x41", u"\\p{L}", u"(?P<name>a)", u"(?<name>a)", u"(?#note)a",
          u"(?(1)a|b)", u"(*ANY)a", u"a{x}", u"a{2,1}", u"a{,2}", u"(a", u"a)", u"[a", u"(?:a\nb)", u"[a\n]", u"*a",
          u"a]", u"a}", u"^*", u"\\b+", u"[\\x{41}]"}) {
        // Each expression must give an empty optional, not an alternative list of any kind.
        EXPECT_FALSE(RequiredLiterals::Read(expression).has_value()) << Platform::Utf16ToUtf8(expression);
    }
}

}  // namespace
