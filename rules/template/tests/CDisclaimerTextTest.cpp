/*
 * Checks the plain-text and HTML footer classes end to end: each template in the test data folder
 * is stored in four encodings, loaded for three users, and its expanded text is compared as UTF-8
 * with a golden file. The fixture fixes the ANSI code page at 1250 and the random seed at 1, so
 * ANSI templates decode the same way on every machine and picture content ids repeat. Every load
 * writes to one fake log, whose lines are later turned into short strings and checked. Further
 * tests cover the HTML body cut, switched-off picture processing, unreadable and empty templates,
 * and rereading a template after it or the code page changes.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32/CodePage.h"
#include "platform/win32/Random.h"
#include "rules/template/CDisclaimerTextHtml.h"
#include "rules/template/CDisclaimerTextPureText.h"
#include "rules/template/tests/TestUser.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

// KV_TEST_SOURCE_DIR must be a string literal, since it is joined to the suffix at compile time;
// every fixture path below is built from it.
const std::string kData = KV_TEST_SOURCE_DIR "/data/";

// Reads raw bytes, so golden files are compared byte for byte, line ends included; a file that
// cannot be opened gives an empty string rather than an error.
std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Golden files are UTF-8, so each result is converted before comparing.
std::string Utf8(const CStringW& text) { return Platform::Utf16ToUtf8(text.view()); }

struct TemplateCase {
    const char* encoding;
    const char* user;
    Attributes attributes;
};

// Twelve cases: each of the four encodings with each of three users, where "none" has no directory
// data at all; every encoding of a template must give the same output for a given user.
std::vector<TemplateCase> AllCases()
{
    std::vector<TemplateCase> cases;
    for (const char* encoding : {"utf16bom", "utf16", "utf8bom", "ansi"}) {
        cases.push_back({encoding, "full", FullUser()});
        cases.push_back({encoding, "partial", PartialUser()});
        cases.push_back({encoding, "none", Attributes{}});
    }
    return cases;
}

class CDisclaimerTextTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Pinned so ANSI templates decode the same everywhere; ChangedTemplatesAreReadAgain starts
        // from this page and then switches it.
        ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
        // Seeds the generator that picks picture content ids, so the id in the golden HTML,
        // logo29.gif, comes out again.
        Platform::Srand(1);
        // A fresh log for each test, so the line checks see only this test's writes.
        m_log = new TestSupport::FakeLogFile;
    }

    // Each logged line becomes "E" or "I" for error or information, then its level, a blank and
    // the text; an error at level 0 reading "X" becomes "E0 X".
    std::vector<std::string> Lines() const
    {
        std::vector<std::string> lines;
        for (const auto& line : m_log->AllLines())
            lines.push_back((line.error ? "E" : "I") + std::to_string(line.level) + " " + line.text);
        return lines;
    }

    CComPtr<TestSupport::FakeLogFile> m_log;
};

TEST_F(CDisclaimerTextTest, PlainTextTemplatesExpandToGoldenOutput)
{
    for (const TemplateCase& c : AllCases()) {
        CDisclaimerTextPureText footer(m_log, (kData + "footer_" + c.encoding + ".txt").c_str(), MakeUser(c.attributes));
        ASSERT_TRUE(footer.Load()) << c.encoding;
        EXPECT_EQ(Utf8(footer.GetText()), ReadFile(kData + "expected/text_" + c.user + ".txt"))
            << c.encoding << " " << c.user;
    }
    // None of the twelve loads may log anything, not even information.
    EXPECT_TRUE(m_log->AllLines().empty());
}

TEST_F(CDisclaimerTextTest, HtmlTemplatesExpandToGoldenOutputWithPictures)
{
    for (const TemplateCase& c : AllCases()) {
        // Reseeded for each case, because every load draws a content id and each golden file
        // expects the first one, logo29.gif.
        Platform::Srand(1);
        const std::string path = kData + "footer_" + c.encoding + ".htm";
        CDisclaimerTextHtml footer(m_log, path.c_str(), MakeUser(c.attributes));
        ASSERT_TRUE(footer.Load()) << c.encoding;
        EXPECT_EQ(Utf8(footer.GetHtml()), ReadFile(kData + "expected/html_" + c.user + ".htm"))
            << c.encoding << " " << c.user;

        std::vector<CInlineImagesProcessor::FoundImage> found;
        std::vector<CMissingImage> missing;
        const CInlineImagesProcessor images = footer.GetInlineImagesProcessor();
        images.GetFoundImages(found);
        images.GetMissingImages(missing);
        // Every HTML template has exactly one picture that is found and one that is not; the found
        // entry pairs the full file path with the content id name used in the HTML.
        ASSERT_EQ(found.size(), 1u);
        EXPECT_EQ(found[0].first, CStringW((kData + "logo.gif").c_str()));
        EXPECT_EQ(found[0].second, CStringW(u"logo29.gif"));
        ASSERT_EQ(missing.size(), 1u);
        EXPECT_EQ(missing[0].reference, CStringW(u"missing.gif"));
        EXPECT_EQ(missing[0].error, 2u);
    }
}

TEST_F(CDisclaimerTextTest, PicturesStayAsWrittenWhenSwitchedOff)
{
    CDisclaimerTextHtml footer(m_log, (kData + "footer_utf8bom.htm").c_str(), MakeUser(FullUser()));
    // Set before Load; the expected HTML is the golden one with its cid reference put back to the
    // name written in the template.
    footer.SetProcessInlineImages(false);
    ASSERT_TRUE(footer.Load());
    std::string expected = ReadFile(kData + "expected/html_full.htm");
    // 14 is the length of "cid:logo29.gif", which is replaced with the template's own "logo.gif".
    expected.replace(expected.find("cid:logo29.gif"), 14, "logo.gif");
    EXPECT_EQ(Utf8(footer.GetHtml()), expected);
    std::vector<CInlineImagesProcessor::FoundImage> found;
    std::vector<CMissingImage> missing;
    footer.GetInlineImagesProcessor().GetFoundImages(found);
    footer.GetInlineImagesProcessor().GetMissingImages(missing);
    // With processing off nothing is collected, not even the picture that cannot be found.
    EXPECT_TRUE(found.empty());
    EXPECT_TRUE(missing.empty());
}

TEST_F(CDisclaimerTextTest, BodyCut)
{
    struct Case {
        const char* html;
        const char* expected;
    };
    // Only lowercase body tags are cut. Text after an opening tag with attributes is kept even
    // without a closing tag, and a lone closing tag keeps what comes before it. A closing tag
    // placed before the opening one leaves the whole text as written.
    const Case cases[] = {
        {"<html><body>in</body></html>", "in"},
        {"<HTML><BODY>in</BODY></HTML>", "<HTML><BODY>in</BODY></HTML>"},
        {"<body class=\"x\">inside", "inside"},
        {"no tags at all", "no tags at all"},
        {"before</body>after<body>xxxxx", "before</body>after<body>xxxxx"},
        {"abc<body>", "abc<body>"},  // its '>' is among the last four characters
        {"in</body>", "in"},
    };
    // Every case rewrites the same t.htm, so each load must see the new content and not the text
    // of the case before it.
    TestFolder folder;
    for (const Case& c : cases) {
        const std::string path = folder.Write("t.htm", c.html);
        CDisclaimerTextHtml footer(m_log, path.c_str(), MakeUser({}));
        ASSERT_TRUE(footer.Load()) << c.html;
        EXPECT_EQ(Utf8(footer.GetHtml()), c.expected) << c.html;
    }
}

TEST_F(CDisclaimerTextTest, UnreadableAndEmptyTemplatesAreLogged)
{
    TestFolder folder;
    const std::string missing = folder.Path("missing.txt");
    // Only blanks and line breaks: counted as empty, logged as information, and Load answers
    // false.
    const std::string blank = folder.Write("blank.txt", " \r\n\t\r\n");
    // A UTF-8 mark with nothing after it fails in conversion, so it is logged as an error rather
    // than as an empty file.
    const std::string markOnly = folder.Write("mark.txt", "\xEF\xBB\xBF");
    // One visible character makes the file non-empty, and the leading blank and line break are
    // kept as written.
    const std::string one = folder.Write("one.txt", " \r\nx");
    const CRefCountPtr<AD::CUserAdData> user = MakeUser({});

    CDisclaimerTextPureText text(m_log, missing.c_str(), user);
    EXPECT_FALSE(text.Load());
    EXPECT_FALSE(CDisclaimerTextPureText(m_log, blank.c_str(), user).Load());
    EXPECT_FALSE(CDisclaimerTextHtml(m_log, blank.c_str(), user).Load());
    EXPECT_FALSE(CDisclaimerTextHtml(m_log, markOnly.c_str(), user).Load());
    CDisclaimerTextPureText visible(m_log, one.c_str(), user);
    EXPECT_TRUE(visible.Load());
    EXPECT_EQ(visible.GetText(), CStringW(u" \r\nx"));
    // The failed load of the missing file leaves the text empty.
    EXPECT_TRUE(text.GetText().IsEmpty());

    const std::vector<std::string> lines = Lines();
    // Four lines for four failed loads, in load order: an error for the missing file, information
    // for each blank file, an error for the mark-only file; the successful load writes nothing.
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].rfind("E0 Failed to read plain text disclaimer file (", 0), 0u) << lines[0];
    EXPECT_NE(lines[0].find("Failed to open file \"" + missing + "\""), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], "I0 Plain text disclaimer file is empty.");
    EXPECT_EQ(lines[2], "I0 HTML disclaimer file is empty.");
    EXPECT_EQ(lines[3].rfind("E0 Failed to read html disclaimer file (", 0), 0u) << lines[3];
    EXPECT_NE(lines[3].find("from UTF8 to Unicode"), std::string::npos) << lines[3];
}

// Templates read before are served while unchanged; a template saved again
// applies at once, also rewritten in place within the same second at the
// same size, and an ANSI template reads anew under another code page.
TEST_F(CDisclaimerTextTest, ChangedTemplatesAreReadAgain)
{
    TestFolder folder;
    // The byte after "Regards " is an ANSI character whose meaning depends on the code page; the
    // expectations read it as U+0105 under 1250 and as U+00B9 under 1252.
    const std::string path = folder.Write("footer.txt", "Regards \xB9");
    const CRefCountPtr<AD::CUserAdData> user = MakeUser({});
    const auto read = [&] {
        CDisclaimerTextPureText text(m_log, path.c_str(), user);
        EXPECT_TRUE(text.Load());
        return Utf8(text.GetText());
    };
    EXPECT_EQ(read(), "Regards \u0105");
    // The second read may come from the cache and must give the same text.
    EXPECT_EQ(read(), "Regards \u0105");
    // Same length as the first content, so the size stays the same and only the contents change;
    // the cached text must still be dropped.
    RewriteWithinTheSameSecond(path, "Bye-bye \xB9");
    EXPECT_EQ(read(), "Bye-bye \u0105");
    // The cached text was decoded under 1250, and the cache entry records the code page, so the
    // next read decodes the file again.
    ASSERT_TRUE(Platform::SetAnsiCodePage(1252));
    EXPECT_EQ(read(), "Bye-bye \u00B9");
}

}  // namespace
