/*
 * Checks the template parser that fills bracketed labels from a user's directory record in text
 * and HTML mode, and its helpers: the HTML encoder, the blank-line test and the one-way flag.
 * Expand builds a user from fixed attributes, with or without a mobile number or with no data, and
 * parses one template. The table in FieldsBlocksAndLines pairs each template with its expected
 * output.
 */
#include "rules/template/CParser.h"

#include <gtest/gtest.h>

#include "rules/template/CLine.h"
#include "rules/template/COneWayFlagT.h"
#include "rules/template/CRecorderPlaceholder.h"
#include "rules/template/tests/TestUser.h"

namespace {

using Parser::ModeHtml;
using Parser::ModeText;

enum class Who { Full, NoMobile, NoData };

struct Case {
    int mode;
    Who who;
    const char16_t* text;
    const char16_t* expected;
};

Attributes ParserUser(bool withMobile)
{
    // The values test the output rules: markup and an ampersand for encoding, a CR LF for HTML
    // line breaks, quotes inside an attribute, and a description that looks like a label and a
    // block, to show values are not parsed again.
    Attributes attributes{{"givenName", u"Jan"},
                          {"sn", u"D\u0142uski"},
                          {"title", u"R&D <Lead>"},
                          {"streetAddress", u"a\r\nb"},
                          {"mail", u"x\" onclick='y'"},
                          {"description", u"[First name] {rt}x{/rt}"},
                          {"telephoneNumber", u"22"}};
    if (withMobile)
        attributes["mobile"] = u"600";
    return attributes;
}

CStringW Expand(int mode, Who who, const char16_t* text, bool escape = false)
{
    // NoData gives an empty map, which MakeUser turns into a record with no directory data;
    // NoMobile drops only the mobile number.
    const Attributes attributes = who == Who::NoData ? Attributes{} : ParserUser(who == Who::Full);
    // escape is handed to the parser; EscapeFlagWritesNonAsciiAsEntities shows it turns non-ASCII
    // field values into hex entities.
    return Parser::CParser(mode, MakeUser(attributes), escape).Parse(text);
}

// Narrowed to CStringA only for the failure message.
std::string Show(const char16_t* text) { return CStringA(CStringW(text)).GetString(); }

TEST(CParserTest, FieldsBlocksAndLines)
{
    // In blocks, only lowercase {rt} tags count. A block whose fields all come out empty is
    // dropped whole, while a block with fixed text or a filled field is kept without its tags. An
    // unclosed block drops the rest of the text. A second {rt} inside a block is dropped and the
    // first {/rt} closes it, so a later {/rt} stays as text.
    const Case cases[] = {
        // Labels ignore case; HTML mode folds blank runs, text mode does not.
        {ModeText, Who::Full, u"[First name]|[first name]|[FIRST NAME]", u"Jan|Jan|Jan"},
        {ModeText, Who::Full, u"[First   name]", u"[First   name]"},
        {ModeHtml, Who::Full, u"[First   name]", u"Jan"},
        // Unknown labels and broken labels are written back.
        {ModeText, Who::Full, u"[Foo] [Name_1] [Last\u00A0name]", u"[Foo] [Name_1] [Last\u00A0name]"},
        {ModeText, Who::Full, u"[Foo\r\nBar]", u"[FooBar]"},
        {ModeText, Who::Full, u"[abc[First name]", u"[abcJan"},
        {ModeText, Who::Full, u"x[First", u"x"},
        // Values: raw in text mode, encoded in HTML mode, never parsed again.
        {ModeText, Who::Full, u"[Title]|[Street]", u"R&D <Lead>|a\r\nb"},
        {ModeHtml, Who::Full, u"[Title]|[Street]", u"R&amp;D &lt;Lead&gt;|a<br />b"},
        {ModeHtml, Who::Full, u"<a href=\"mailto:[E-mail]\">", u"<a href=\"mailto:x&quot; onclick=&#39;y&#39;\">"},
        {ModeText, Who::Full, u"[Description]", u"[First name] {rt}x{/rt}"},
        // Blocks.
        {ModeText, Who::Full, u"{rt}Mobile: [Mobile]{/rt}", u"Mobile: 600"},
        {ModeText, Who::NoMobile, u"<{rt}Mobile: [Mobile]{/rt}>", u"<>"},
        {ModeText, Who::NoMobile, u"{rt}fixed [Foo]{/rt}", u"fixed [Foo]"},
        {ModeText, Who::NoMobile, u"{rt}[Phone]/[Mobile]{/rt}", u"22/"},
        {ModeText, Who::NoMobile, u"<{rt}[abc[Mobile]{/rt}>", u"<>"},
        {ModeText, Who::Full, u"{rt}[abc[Mobile]{/rt}", u"[abc600"},
        {ModeText, Who::Full, u"{RT}[Mobile]{/RT}", u"{RT}600{/RT}"},
        {ModeText, Who::Full, u"{rt}a{rt}b{/rt}c{/rt}", u"abc{/rt}"},
        {ModeText, Who::Full, u"x{rt}[Mobile] and the rest", u"x"},
        // Text lines end in CR LF; a line of empty fields goes with its break.
        {ModeText, Who::NoMobile, u"A\r\n[Mobile]\r\nB", u"A\r\nB"},
        {ModeText, Who::NoMobile, u"A\r\n{rt}M: [Mobile]{/rt}\r\nB", u"A\r\nB"},
        {ModeText, Who::NoMobile, u"A\r\nMobile: [Mobile]\r\nB", u"A\r\nMobile: \r\nB"},
        {ModeText, Who::NoMobile, u"A\n[Mobile]\nB", u"A\n\nB"},
        {ModeText, Who::NoMobile, u"A\r\n\r\nB\r\n  \t", u"A\r\n\r\nB\r\n"},
        // HTML lines end in <br> or <br/>; a lone span of blanks is blank.
        {ModeHtml, Who::NoMobile, u"A<br><span style=\"x\">[Mobile]</span><BR>B", u"A<br>B"},
        {ModeHtml, Who::NoMobile, u"A<br> <SPAN>&nbsp;&nbsp;[Mobile]</SPAN> <br/>B", u"A<br>B"},
        {ModeHtml, Who::NoMobile, u"A<br><font>[Mobile]</font><br>B", u"A<br><font></font><br>B"},
        {ModeHtml, Who::NoMobile, u"A<br />[Mobile]<br>B", u"A<br /><br>B"},
        // No directory data: known fields are empty, unknown ones stay.
        {ModeText, Who::NoData, u"[First name] [Foo]\r\n[Last name]\r\nEnd", u" [Foo]\r\nEnd"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Expand(c.mode, c.who, c.text), CStringW(c.expected)) << Show(c.text);
}

TEST(CParserTest, EscapeFlagWritesNonAsciiAsEntities)
{
    // The non-ASCII character in the template itself stays as it is; only the field value is
    // escaped, as a four-digit hex entity.
    EXPECT_EQ(Expand(ModeHtml, Who::Full, u"[Last name] \u0142", true), CStringW(u"D&#x0142;uski \u0142"));
}

TEST(CParserTest, EncodeHtmlCoversMarkupAndQuotes)
{
    // Already encoded text is encoded again, so "&amp;" becomes "&amp;amp;", and single quotes
    // become &#39;.
    EXPECT_EQ(Parser::CRecorderPlaceholder::EncodeHtml(u"<a href='x'>\"&amp;\""),
              CStringW(u"&lt;a href=&#39;x&#39;&gt;&quot;&amp;amp;&quot;"));
}

TEST(CParserTest, LineBlankness)
{
    struct LineCase {
        const char16_t* text;
        bool blank;
    };
    // Blanks alone and the spans listed as blank count as blank; an empty <b> does not, which is
    // why a line of empty fields inside <font> is kept in the table above.
    const LineCase cases[] = {
        {u" \r\n\t", true},
        {u"<span class=\"a\"> &nbsp;&nbsp; </span>", true},
        {u"<SPAN></SPAN>", true},
        {u"<span>&nbsp; &nbsp;</span>", false},
        {u"<span>x</span>", false},
        {u"<b></b>", false},
    };
    for (const LineCase& c : cases) {
        Parser::CLine line;
        line += c.text;
        EXPECT_EQ(line.IsBlank(), c.blank) << Show(c.text);
    }
}

TEST(CParserTest, OneWayFlagTakesTheFirstChangeOnly)
{
    // Once changed away from its start value the flag stays; each Set answers with the value held
    // afterwards, here true, false, false.
    COneWayFlagT<bool> allEmpty(true);
    EXPECT_TRUE(allEmpty.Set(true));
    EXPECT_FALSE(allEmpty.Set(false));
    EXPECT_FALSE(allEmpty.Set(true));
    EXPECT_FALSE(allEmpty.Get());
}

}  // namespace
