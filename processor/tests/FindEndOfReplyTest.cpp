#include "processor/FindEndOfReply.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "base/KvException.h"
#include "processor/WideText.h"
#include "processor/fuzz/ReplySearchFuzzEntry.h"
#include "processor/tests/support/PatternFiles.h"

namespace {

// The error text FindEndOfReply raised, or "" when it raised nothing.
std::string ErrorOf(const char16_t* text, const CStringW& patterns)
{
    try {
        FindEndOfReply(text, patterns);
    } catch (const Error::KvException& e) {
        return e.GetErrorText().GetString();
    }
    return "";
}

// The whole pattern text searched in one go, with the standard traits: the
// answer a search that first reads the body for each line's literals must
// give too.
int WholeExpressionAnswer(const std::u16string& body, CStringW patterns)
{
    patterns.Remove(u'\r');
    patterns.TrimRight(u'\n');
    const boost::wregex expression(WideText::ToRegexText(patterns),
                                   boost::regex::perl | boost::regex::icase | boost::regex::newline_alt);
    const std::wstring text(body.begin(), body.end());
    boost::wsmatch match;
    if (!boost::regex_search(text, match, expression) || match.length(0) == 0)
        return -1;
    return static_cast<int>(match.position(static_cast<boost::wsmatch::size_type>(0)));
}

struct ReplyCase {
    const char* name;
    const char16_t* patterns;
    const char16_t* body;
    int expected;
};

TEST(FindEndOfReplyTest, FindsTheFirstMarker)
{
    const ReplyCase cases[] = {
        {"earliest of two lines wins", u"B+\r\nA+\r\n", u"xxAAyyBB", 2},
        {"earliest of two lines wins (other order)", u"A+\r\nB+\r\n", u"xxBByyAA", 2},
        {"case is ignored", u"original message", u"Hi\r\n--- ORIGINAL MESSAGE ---", 8},
        {"empty leftmost match hides a later one", u"x*", u"abcxx", -1},
        {"no match", u"never", u"a body", -1},
        {"index counts UTF-16 units", u"marker", u"\U0001F600 marker", 3},
        {"a blank line is an empty alternative", u"marker\r\n\r\nother", u"text marker", -1},
        {"line feeds only at the end are cut", u"marker\n\n\n", u"a marker", 2},
    };
    for (const ReplyCase& c : cases)
        EXPECT_EQ(FindEndOfReply(c.body, CStringW(c.patterns)), c.expected) << c.name;
}

// Lines whose literals a body lacks are not searched for; what may look like
// a literal but is not one (an optional part, an escaped edge, a lookaround,
// another case) must not make a line that matches look impossible.
TEST(FindEndOfReplyTest, SkippingLinesWithoutTheirLiteralsChangesNoAnswer)
{
    const struct {
        const char16_t* patterns;
        const char16_t* body;
    } cases[] = {
        {u"colou?r\nzz", u"the color red"},
        {u"(?:Re: )?Subject:\nzz", u"x Subject: y"},
        {u"x{0}y\nqq", u"a y"},
        {u"(?:ab|)c\nqq", u"c"},
        {u"(?!zz)q\nww", u"a q"},
        {u"end\\'\nww", u"the end"},
        {u"\\<word\\>\nww", u"a word here"},
        {u"ORIGINAL\nww", u"x original y"},
        {u"(?<=a)b\nww", u"ab"},
        {u"[-]{2}x\nww", u"--x"},
        {u"-{2,}\\s*From\nzz", u"---- from"},
        // The earliest of the lines that can match, the first line on a tie.
        {u"later\nmark\nnever", u"mark then later"},
        {u"ab\na", u"xab"},
        {u"x*\nab", u"ab"},
        {u"zz\nb*\nab", u"ab"},
        {u"abc|", u"abc"},
        {u"q|abc", u"abc"},
        // Pairs of units are sieved by their low bytes: a unit above 0x100
        // before one below it, a Latin-1 letter of another case, and a pair
        // that shares its low bytes with the literal's before the literal.
        {u"\u0105b\nzz", u"x \u0104B y"},
        {u"\u00e9a\nzz", u"x \u00c9A y"},
        {u"\u0161x\nzz", u"ax then \u0160X"},
        // A literal found ends the sieving of its units only: a pair that
        // another literal still needs is looked for further on, in any case.
        {u"q\\d\nbq", u"qx bq"},
        {u"q\\d\nbq", u"Qx BQ"},
        {u"bq\\d\nq-", u"bqx q-"},
        // Syntax the literals are not read from: the whole text is searched.
        {u"(?i)abc\nzz", u"ABC"},
        {u"(a)\\1\nzz", u"aa"},
    };
    for (const auto& c : cases) {
        const CStringW patterns(c.patterns);
        EXPECT_EQ(FindEndOfReply(c.body, patterns), WholeExpressionAnswer(c.body, patterns))
            << CStringA(patterns) << " in " << CStringA(CStringW(c.body));
    }
}

// Real mail (the head of every message of the outside MIME corpus, headers
// and all, read byte for byte, and again with a common reply marker put in
// its middle) holds many of the literals: each shipped pattern text answers
// as the whole expression does.
TEST(FindEndOfReplyTest, DefaultPatternsAnswerAsTheWholeExpressionOnRealMail)
{
    namespace fs = std::filesystem;
    const fs::path corpus = fs::path(KV_TESTDATA_DIR) / "mime";
    if (!fs::is_directory(corpus))
        GTEST_SKIP() << "no outside MIME messages in " << corpus;
    const std::u16string markers[] = {
        u"\r\n-----Original Message-----\r\nFrom: Jan\r\nSent: Monday\r\n",
        u"<div id=\"divRplyFwdMsg\" dir=\"ltr\"><b>From:</b> Jan</div>",
        u"<hr style=\"display:inline-block\"><div><b>Od:</b> Jan",
        u"<blockquote type=\"cite\">",
        u"{\\b From:} Jan Nowak\\par{\\b Sent:} Monday\\par",
        u"\r\nOn Mon, 3 Jun 2024, Jan <jan@example.com> wrote:\r\n> Hi\r\n",
    };
    std::vector<std::u16string> bodies;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        std::ifstream file(entry.path(), std::ios::binary);
        std::string head(4096, '\0');
        file.read(head.data(), static_cast<std::streamsize>(head.size()));
        head.resize(static_cast<size_t>(file.gcount()));
        std::u16string body;
        for (const char byte : head)
            body.push_back(byte == 0 ? u' ' : static_cast<char16_t>(static_cast<unsigned char>(byte)));
        std::u16string marked = body;
        marked.insert(marked.size() / 2, markers[bodies.size() / 2 % std::size(markers)]);
        bodies.push_back(std::move(body));
        bodies.push_back(std::move(marked));
    }
    ASSERT_GE(bodies.size(), 400u);
    for (const char* file : {"reply_text.txt", "reply_html.txt", "reply_rtf.txt"}) {
        const CStringW patterns = TestSupport::ReadPatternFile(file);
        int found = 0;
        for (const std::u16string& body : bodies) {
            const int expected = WholeExpressionAnswer(body, patterns);
            EXPECT_EQ(FindEndOfReply(body.c_str(), patterns), expected)
                << file << ": " << CStringA(CStringW(body.substr(0, 200).c_str()));
            found += expected >= 0;
        }
        // Enough bodies hold a marker that both answers are compared.
        EXPECT_GT(found, 20) << file;
    }
}

// Inputs the reply search fuzzer keeps (the shipped pattern texts on replies
// of each kind, escapes and repeats the literals are read around): each
// answers as the whole text does.
TEST(FindEndOfReplyTest, KeptFuzzInputs)
{
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz-reply-search")) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(ReplySearchFuzz::SearchAnswersAsTheWholeExpression(
            reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << entry.path();
    }
}

TEST(FindEndOfReplyTest, EmptyBodyIsNotSearched)
{
    // The patterns are not looked at: even an empty pattern text passes.
    EXPECT_EQ(FindEndOfReply(nullptr, CStringW()), -1);
    EXPECT_EQ(FindEndOfReply(u"", CStringW(u"(")), -1);
    EXPECT_EQ(FindEndOfReply(std::u16string_view(u"\0marker", 7), CStringW(u"(")), -1);
}

// A text with its length is read up to its first zero, as the zero-terminated one.
TEST(FindEndOfReplyTest, TextWithLengthEndsAtItsFirstZero)
{
    const CStringW patterns(u"marker");
    EXPECT_EQ(FindEndOfReply(std::u16string_view(u"a marker"), patterns), 2);
    EXPECT_EQ(FindEndOfReply(std::u16string_view(u"a mark\0er marker", 16), patterns), -1);
    EXPECT_EQ(FindEndOfReply(std::u16string_view(u"a marker\0marker", 15), patterns), 2);
}

TEST(FindEndOfReplyTest, BadPatternTextsRaise)
{
    EXPECT_EQ(ErrorOf(u"body", CStringW()), "Reply markers regex data is empty.");
    EXPECT_EQ(ErrorOf(u"body", CStringW(u"\r\n\r\n\n")), "Reply markers regex data is empty.");
    const std::string unbalanced = ErrorOf(u"body", CStringW(u"(abc"));
    EXPECT_EQ(unbalanced.rfind("Failed to parse regex data. ", 0), 0u) << unbalanced;
    EXPECT_EQ(unbalanced.substr(unbalanced.size() - 2), ").") << unbalanced;
    EXPECT_NE(unbalanced.find(" (" + std::to_string(static_cast<int>(boost::regex_constants::error_paren)) + ")."),
              std::string::npos)
        << unbalanced;
}

TEST(FindEndOfReplyTest, SearchTheLibraryGivesUpOnRaisesOurError)
{
    // Exponential backtracking: the expression library stops with its own
    // run-time error, which must come out as ours so callers fall back. (The
    // body holds the pattern's literal "b", so the search does run.)
    const std::u16string body = std::u16string(60, u'a') + u"!b";
    const std::string error = ErrorOf(body.c_str(), CStringW(u"(a+)+b"));
    EXPECT_EQ(error.rfind("Failed to search regex data. ", 0), 0u) << error;
}

// A pattern that rescans the rest of the body from every start gives up once
// it has read a fixed multiple of the body's length, with our error. (The
// body holds the pattern's literals where they cannot match, so the search
// does run.)
TEST(FindEndOfReplyTest, ASearchThatCannotEndInTimeGivesUp)
{
    std::u16string body = u"id=zz";
    while (body.size() < 100000)
        body += u"<div ";
    const std::string error = ErrorOf(body.c_str(), CStringW(u"<div[^>]*\\bid=zz"));
    EXPECT_EQ(error.rfind("Failed to search regex data. The reply markers cannot be searched in a body of 100000 "
                          "characters in time.",
                          0),
              0u)
        << error;
}

// The shipped patterns read every kind of body in time linear in its length:
// hostile ones stay within the search's budget and find nothing. (An RTF
// line of nothing but "From:" costs more than the budget allows; that search
// gives up and the footer goes to the end.)
TEST(FindEndOfReplyTest, DefaultPatternsSearchHostileBodiesInLinearTime)
{
    auto repeated = [](const std::u16string& piece, size_t size) {
        std::u16string body;
        while (body.size() < size)
            body += piece;
        return body;
    };
    const size_t size = 300000;
    const struct {
        const char* file;
        std::u16string body;
    } cases[] = {
        {"reply_html.txt", repeated(u"<div ", 2 << 20)},
        {"reply_html.txt", repeated(u"<hr ", size)},
        {"reply_html.txt", repeated(u"<div style=", size)},
        {"reply_html.txt", repeated(u"-----\r\n", size)},
        {"reply_html.txt", u"<p>" + repeated(u"-", size)},
        {"reply_text.txt", repeated(u"-----\r\n", size)},
        {"reply_text.txt", repeated(u"> > > > > quoted\r\n", size)},
        {"reply_text.txt", repeated(u"On Mon, 3 Jun 2024 at 10:00, Jan Nowak <jan@example.com> wrote\r\n", size)},
        {"reply_text.txt", repeated(u"-", size)},
        {"reply_rtf.txt", repeated(u"-", size)},
        {"reply_rtf.txt", repeated(u"{\\b From:}", size)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.file) + ": " + CStringA(CStringW(c.body.substr(0, 20).c_str())).GetString());
        EXPECT_EQ(ErrorOf(c.body.c_str(), TestSupport::ReadPatternFile(c.file)), "");
        EXPECT_EQ(FindEndOfReply(c.body.c_str(), TestSupport::ReadPatternFile(c.file)), -1);
    }
}

TEST(FindEndOfReplyTest, FindFirstMatchSearchesFromStart)
{
    const boost::wregex expression(L"ab", boost::regex_constants::perl);
    EXPECT_EQ(FindFirstMatch(expression, u"ab ab", 1), 3);
    EXPECT_EQ(FindFirstMatch(expression, u"ab ab", 5), -1);
    EXPECT_EQ(FindFirstMatch(expression, u"ab ab", 99), -1);
}

struct DefaultPatternCase {
    const char* file;
    const char16_t* body;
    const char16_t* marker;  // the text the footer must go in front of; null: none
};

TEST(FindEndOfReplyTest, DefaultPatternsFindTheQuotedPart)
{
    const DefaultPatternCase cases[] = {
        {"reply_text.txt", u"Thanks!\r\n\r\n-----Original Message-----\r\nFrom: Jan\r\n", u"-----Original"},
        {"reply_text.txt", u"Dzięki\r\n\r\n----- Wiadomość oryginalna -----\r\nOd: Jan\r\n", u"----- Wiadomość"},
        {"reply_text.txt", u"OK.\r\n\r\nOn Mon, 3 Jun 2024 at 10:00, Jan Nowak <jan@example.com> wrote:\r\n> Hi\r\n",
         u"On Mon"},
        {"reply_text.txt", u"OK.\r\n\r\nW dniu 3.06.2024 o 10:00, Jan Nowak napisał:\r\n> Cześć\r\n", u"W dniu"},
        {"reply_text.txt", u"Sure.\r\n________________________________\r\nFrom: Jan\r\nSent: Monday\r\n", u"_____"},
        {"reply_text.txt", u"Sure.\r\nFrom: Jan Nowak\r\nSent: Monday\r\nTo: Ewa\r\n", u"From: Jan"},
        {"reply_text.txt", u"A letter that only mentions From: in passing.\r\n", nullptr},
        {"reply_html.txt",
         u"<html><body><p>Thanks</p><div id=\"divRplyFwdMsg\" dir=\"ltr\"><b>From:</b> Jan</div></body></html>",
         u"<div id=\"divRplyFwdMsg\""},
        {"reply_html.txt", u"<div>OK</div><div class=\"gmail_quote\"><div dir=\"ltr\">On Mon</div></div>",
         u"<div class=\"gmail_quote\""},
        {"reply_html.txt",
         u"<p>Yes</p><div style=\"border:none;border-top:solid #E1E1E1 1.0pt;padding:3.0pt 0cm 0cm 0cm\">",
         u"<div style"},
        {"reply_html.txt", u"<p>Yes</p><blockquote type=\"cite\">old</blockquote>", u"<blockquote"},
        {"reply_html.txt", u"<html><body><p>Nothing quoted here.</p></body></html>", nullptr},
        {"reply_rtf.txt", u"{\\rtf1 Thanks\\par\\par -----Original Message-----\\par Jan\\par}", u"-----Original"},
        {"reply_rtf.txt", u"{\\rtf1 Thanks\\par\\par{\\b From:} Jan Nowak\\par{\\b Sent:} Monday\\par}",
         u"{\\b From:}"},
        {"reply_rtf.txt", u"{\\rtf1 OK{\\*\\htmltag84 <div class=\"gmail_quote\">}On Monday}",
         u"{\\*\\htmltag84"},
        {"reply_rtf.txt", u"{\\rtf1 Nothing quoted.\\par}", nullptr},
    };
    for (const DefaultPatternCase& c : cases) {
        const CStringW patterns = TestSupport::ReadPatternFile(c.file);
        const std::u16string body(c.body);
        const int expected = c.marker ? static_cast<int>(body.find(c.marker)) : -1;
        EXPECT_EQ(FindEndOfReply(c.body, patterns), expected) << c.file << ": " << CStringA(CStringW(c.body));
    }
}

TEST(FindEndOfReplyTest, DefaultPatternFilesHaveNoBlankLine)
{
    // A blank line would be an empty alternative that matches everywhere at
    // index 0, which switches reply placement off for every message.
    for (const char* file : {"reply_text.txt", "reply_html.txt", "reply_rtf.txt"}) {
        const CStringW patterns = TestSupport::ReadPatternFile(file);
        ASSERT_FALSE(patterns.IsEmpty()) << file;
        EXPECT_EQ(patterns.Find(u"\n\n"), -1) << file;
        EXPECT_NE(patterns[0], u'\n') << file;
        EXPECT_EQ(FindEndOfReply(u"plain words", patterns), -1) << file;
    }
}

}  // namespace
