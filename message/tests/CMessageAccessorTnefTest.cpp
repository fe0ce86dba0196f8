/*
 * Tests the TNEF message accessor, which keeps the HTML body as raw bytes in a message code page
 * and turns footer templates into text that can be appended to it. Each test builds an accessor
 * through the fixture's Accessor helper, with the process ANSI code page forced to 1252. The body
 * bytes are read back through a wide form that carries one character per byte. Separate tests
 * check the log lines written when a conversion fails, the RTF fragment builder, the changed flags
 * and the inline picture list.
 */
#include <gtest/gtest.h>

#include "base/CRefCountPtr.h"
#include "message/CMessageAccessorTnef.h"
#include "message/tests/MessageTestSupport.h"
#include "platform/win32/CodePage.h"

namespace {

using MessageTest::RecordingLog;

class CMessageAccessorTnefTest : public testing::Test {
protected:
    // The ANSI code page decides how body bytes are widened and how code page 0 behaves, so every
    // test starts from 1252. Teardown puts back 1250, as the conversion suite here also does.
    void SetUp() override { Platform::SetAnsiCodePage(1252); }
    void TearDown() override { Platform::SetAnsiCodePage(1250); }

    // Loads the given bytes as the HTML body, so callers can pass an empty string when only the
    // template conversion matters.
    static CRefCountPtr<CMessageAccessorTnef> Accessor(UINT codePage, const CStringA& html)
    {
        CRefCountPtr<CMessageAccessorTnef> accessor = new CMessageAccessorTnef(CStringW(u"Subject"), codePage);
        accessor->LoadHtmlBody(html);
        return accessor;
    }
};

TEST_F(CMessageAccessorTnefTest, HtmlTemplateForCodePages)
{
    // Two characters outside ASCII with markup around them, so each case shows what happens to
    // non-ASCII text and that tags pass through untouched.
    const CStringW footer(u"Gr\u00FC\u00DF <b>x</b>");
    const struct {
        UINT codePage;
        std::u16string expected;
    } cases[] = {
        {1252, u"Gr&#x00FC;&#x00DF; <b>x</b>"},
        {0, u"Gr&#x00FC;&#x00DF; <b>x</b>"},
        // The UTF-8 bytes, one ANSI character each (C3 BC is "Ã¼" in 1252).
        {65001, u"Gr\u00C3\u00BC\u00C3\u0178 <b>x</b>"},
        {1200, u"Gr\u00FC\u00DF <b>x</b>"},
    };
    for (const auto& c : cases) {
        auto logger = RecordingLog::Create();
        EXPECT_EQ(Accessor(c.codePage, "")->ConvertHtmlTemplate(footer, logger), CStringW(c.expected)) << c.codePage;
        // The 1200 case is left out of the log check; every other case must write exactly one line
        // naming its code page.
        if (c.codePage != 1200) {
            ASSERT_EQ(logger->lines.size(), 1u);
            EXPECT_EQ(logger->lines[0].text, "Converting disclaimer template to code page '" +
                                                 std::to_string(c.codePage) + "'");
        }
    }
}

TEST_F(CMessageAccessorTnefTest, FooterBytesGoIntoTheBody)
{
    const auto accessor = Accessor(65001, "<p>a</p>");
    // A null logger is accepted.
    const CStringW footer = accessor->ConvertHtmlTemplate(CStringW(u"\u00FC"), nullptr);
    // Appending the byte-carrying footer to the byte-carrying body and setting it back must narrow
    // each character to its byte again.
    accessor->SetHtmlBody(accessor->GetHtmlBody() + footer);
    EXPECT_EQ(accessor->GetHtmlBytes(), CStringA("<p>a</p>\xC3\xBC"));
    EXPECT_TRUE(accessor->IsHtmlChanged());
    // The Unicode view decodes the stored bytes with the message code page, 65001 here, giving
    // back the real ü.
    EXPECT_EQ(accessor->GetHtmlBodyUnicode(nullptr), CStringW(u"<p>a</p>\u00FC"));

    const auto ansi = Accessor(1252, "<p>a</p>");
    ansi->SetHtmlBody(ansi->GetHtmlBody() + ansi->ConvertHtmlTemplate(CStringW(u"\u00FC\u00DF"), nullptr));
    // With 1252 the footer arrives as ASCII character references, so the stored bytes stay pure
    // ASCII.
    EXPECT_EQ(ansi->GetHtmlBytes(), CStringA("<p>a</p>&#x00FC;&#x00DF;"));
}

// All 256 bytes of an HTML body come back unchanged through the wide form.
TEST_F(CMessageAccessorTnefTest, HtmlBytesRoundTrip)
{
    // Runs under both ANSI pages, because the wide form depends on which page widens the bytes.
    for (UINT ansi : {1250u, 1252u}) {
        Platform::SetAnsiCodePage(ansi);
        CStringA bytes;
        for (int b = 0; b < 256; ++b)
            bytes.AppendChar(static_cast<char>(b));
        const auto accessor = Accessor(ansi, bytes);
        // One wide character per byte, including the zero byte, so the length is 256 rather than
        // ending at the first zero.
        EXPECT_EQ(accessor->GetHtmlBody().GetLength(), 256);
        accessor->SetHtmlBody(accessor->GetHtmlBody());
        EXPECT_EQ(accessor->GetHtmlBytes(), bytes) << ansi;
    }
}

// A UTF-16 body keeps its bytes and gains the footer in UTF-16.
TEST_F(CMessageAccessorTnefTest, Utf16BodyGetsTheFooter)
{
    // The length is given explicitly because the UTF-16 bytes contain zeros that would otherwise
    // end the string.
    const CStringA body(std::string("\xFF\xFE<\0p\0>\0\x7A\x01<\0/\0p\0>\0", 18));
    const auto accessor = Accessor(1200, body);
    EXPECT_EQ(accessor->GetHtmlBody(), CStringW(u"\uFEFF<p>\u017A</p>"));
    EXPECT_EQ(accessor->GetHtmlBodyUnicode(nullptr), CStringW(u"\uFEFF<p>\u017A</p>"));
    const CStringW footer = accessor->ConvertHtmlTemplate(CStringW(u"<i>\u00E9</i>"), nullptr);
    accessor->SetHtmlBody(accessor->GetHtmlBody() + footer);
    // The footer is added as UTF-16LE bytes directly after the existing ones, with no second
    // byte-order mark.
    EXPECT_EQ(accessor->GetHtmlBytes(),
              body + CStringA(std::string("<\0i\0>\0\xE9\0<\0/\0i\0>\0", 16)));
    // For 1200 a text template needs no conversion and comes back as it was.
    EXPECT_EQ(accessor->ConvertTextTemplate(CStringW(u"\u00E9"), nullptr), CStringW(u"\u00E9"));
}

TEST_F(CMessageAccessorTnefTest, TextTemplates)
{
    const CStringW footer(u"Pozdrawiam \u0142");
    // Code pages 0 and 1200 leave a text template unchanged, even for a character outside 1252.
    EXPECT_EQ(Accessor(0, "")->ConvertTextTemplate(footer, nullptr), footer);
    EXPECT_EQ(Accessor(1200, "")->ConvertTextTemplate(footer, nullptr), footer);
    // Into 1250 and widened with the ANSI code page 1252: the byte B3 reads as "³".
    EXPECT_EQ(Accessor(1250, "")->ConvertTextTemplate(footer, nullptr), CStringW(u"Pozdrawiam \u00B3"));
    // For 1250 the search variant must produce exactly the same text as the plain text conversion.
    const auto accessor = Accessor(1250, "");
    EXPECT_EQ(accessor->ConvertTextTemplateForSearch(footer, nullptr),
              accessor->ConvertTextTemplate(footer, nullptr));
}

TEST_F(CMessageAccessorTnefTest, UnsupportedCodePageIsLoggedAndTheFooterKept)
{
    auto logger = RecordingLog::Create();
    // 12345 is not an installed code page, so every conversion on this accessor fails.
    const auto accessor = Accessor(12345, "<p>x</p>");
    // On failure the template comes back unconverted, so a footer is still added.
    EXPECT_EQ(accessor->ConvertTextTemplate(CStringW(u"a\u00E9"), logger), CStringW(u"a\u00E9"));
    EXPECT_EQ(accessor->ConvertHtmlTemplate(CStringW(u"a\u00E9"), logger), CStringW(u"a\u00E9"));
    // Both calls together write four lines, and the second line is the error one, carrying the
    // system message after a fixed prefix.
    ASSERT_EQ(logger->lines.size(), 4u);
    EXPECT_TRUE(logger->lines[1].error);
    EXPECT_EQ(logger->lines[1].text.rfind("Error converting disclaimer template. ", 0), 0u);
    EXPECT_NE(logger->lines[1].text.find("Failed to get required buffer lenght for WideCharToMultiByte conversion"),
              std::string::npos);
    logger->lines.clear();
    // When decoding fails, the body is returned in its byte-carrying wide form, and one error line
    // is logged.
    EXPECT_EQ(accessor->GetHtmlBodyUnicode(logger), CStringW(u"<p>x</p>"));
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_EQ(logger->lines[0].text.rfind("Error returning HTML body in Unicode format. ", 0), 0u);
}

TEST_F(CMessageAccessorTnefTest, RtfFragment)
{
    const auto accessor = Accessor(1252, "");
    // Every fragment starts with the paragraph and plain 10-point prefix. Braces and backslashes
    // get a backslash before them.
    EXPECT_EQ(accessor->ConvertTextTemplateToRtf(CStringW(u"a { b } \\ c"), nullptr),
              CStringW(u"\\par\\plain\\fs20 a \\{ b \\} \\\\ c"));
    EXPECT_EQ(accessor->ConvertTextTemplateToRtf(CStringW(u"Best regards\r\nJo \u00E9\u8000"), nullptr),
              CStringW(u"\\par\\plain\\fs20 Best regards\\par\r\nJo \\u233?\\u32768?"));
    // The text ends at an embedded zero, so the trailing b is dropped.
    EXPECT_EQ(accessor->ConvertTextTemplateToRtf(CStringW(std::u16string(u"a\0b", 3)), nullptr),
              CStringW(u"\\par\\plain\\fs20 a"));
}

TEST_F(CMessageAccessorTnefTest, FlagsAndPictures)
{
    // Built on the stack, not through the Accessor helper, so the flags start with no body loaded.
    CMessageAccessorTnef accessor(CStringW(u"Re: x"), 1252);
    accessor.AddRef();
    EXPECT_FALSE(accessor.HasHtmlBody());
    EXPECT_FALSE(accessor.HasTextBody());
    EXPECT_FALSE(accessor.HasRtfBody());
    accessor.LoadRtfBody(CStringA("{\\rtf1}"));
    EXPECT_TRUE(accessor.HasRtfBody());
    // Loading a body leaves it unchanged; only the Set calls mark a body or the subject as
    // changed.
    EXPECT_FALSE(accessor.IsRtfChanged());
    accessor.SetRtfBody(CStringW(u"{\\rtf1 x}"));
    accessor.SetSubject(CStringW(u"Re: y"));
    accessor.SetTextBody(CStringW(u"t"));
    EXPECT_TRUE(accessor.IsRtfChanged() && accessor.IsSubjectChanged() && accessor.IsTextChanged());
    // Setting the other parts leaves the HTML flag alone.
    EXPECT_FALSE(accessor.IsHtmlChanged());
    EXPECT_EQ(accessor.GetSubject(), CStringW(u"Re: y"));

    // Each added picture reports 0.
    EXPECT_EQ(accessor.AddInlineAttachment(CStringW(u"/t/a.png"), CStringW(u"a1")), 0);
    EXPECT_EQ(accessor.AddInlineAttachment(CStringW(u"/t/b.gif"), CStringW(u"b2")), 0);
    std::vector<CMessageAccessorTnef::InlineAttachment> list{{CStringW(u"/t/first.png"), CStringW(u"f")}};
    // The accessor's pictures are appended after the entries already in the list, in the order
    // they were added, and the list is not cleared first.
    accessor.AppendInlineAttachments(list);
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[1].second, CStringW(u"a1"));
    EXPECT_EQ(list[2].first, CStringW(u"/t/b.gif"));
    accessor.AppendInlineAttachments(list);
    // A second call appends both pictures again, so duplicates are kept: 3 + 2 = 5.
    EXPECT_EQ(list.size(), 5u);
}

}  // namespace
