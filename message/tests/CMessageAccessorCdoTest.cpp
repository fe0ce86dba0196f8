/*
 * Tests the CDO-backed message accessor on messages built from MIME text. It covers which bodies
 * the accessor reports and creates, and how a footer template is escaped or converted for the
 * body's character set. It also covers reading and writing bodies and the subject, adding an
 * inline picture, and the errors raised or logged. Each test builds the full message text with
 * Message and wraps it in a new accessor.
 */
#include <gtest/gtest.h>

#include "base/CRefCountPtr.h"
#include "message/CMessageAccessorCdo.h"
#include "message/tests/CdoTestMessage.h"
#include "platform/com/ComError.h"

namespace {

using namespace MessageTest;

// Every test message shares these header fields. Only the content-type line and the body vary,
// with the empty line between header and body.
std::string Message(const std::string& contentType, const std::string& body)
{
    return "From: a@example.com\r\nTo: b@example.com\r\nSubject: Test\r\nMIME-Version: 1.0\r\n" + contentType +
           "\r\n\r\n" + body;
}

CRefCountPtr<CMessageAccessorCdo> Accessor(const CdoTestMessage& message)
{
    // Each call makes a new accessor over the same CDO message, so a change made through one
    // accessor is visible to the next.
    return CRefCountPtr<CMessageAccessorCdo>(new CMessageAccessorCdo(message.message));
}

TEST(CMessageAccessorCdoTest, HtmlOnlyMessageHasNoTextBody)
{
    CdoTestMessage message(Message("Content-Type: text/html; charset=utf-8", "<p>x</p>\r\n"));
    const auto accessor = Accessor(message);
    EXPECT_TRUE(accessor->HasHtmlBody());
    EXPECT_FALSE(accessor->HasTextBody());
    CComPtr<IBodyPart> text;
    message.message->get_TextBodyPart(&text);
    // Reporting no text body does not create one: CDO still returns no text part.
    EXPECT_FALSE(text);
}

TEST(CMessageAccessorCdoTest, MessageWithoutBodiesGetsAnEmptyTextBody)
{
    CdoTestMessage message(Message("Content-Type: application/pdf", "%PDF\r\n"));
    const auto accessor = Accessor(message);
    EXPECT_FALSE(accessor->HasHtmlBody());
    // With neither body present, the accessor adds an empty text part, which CDO then returns.
    EXPECT_TRUE(accessor->HasTextBody());
    CComPtr<IBodyPart> text;
    message.message->get_TextBodyPart(&text);
    EXPECT_TRUE(text);
    // A later accessor sees the body made by the first.
    EXPECT_TRUE(Accessor(message)->HasTextBody());
    EXPECT_EQ(Accessor(message)->GetTextBody(), CStringW());
}

TEST(CMessageAccessorCdoTest, HtmlTemplateByCharset)
{
    const CStringW footer(u"\u00FC \u00DF");
    const struct {
        const char* contentType;
        std::u16string expected;
    } cases[] = {
        {"Content-Type: text/html; charset=windows-1252", u"&#x00FC; &#x00DF;"},
        {"Content-Type: text/html; charset=utf-8", u"\u00FC \u00DF"},
        {"Content-Type: text/html; charset=x-unknown", u"&#x00FC; &#x00DF;"},
        {"Content-Type: text/html", u"&#x00FC; &#x00DF;"},
    };
    // Only UTF-8 keeps the characters. Windows-1252, an unknown charset and no charset all get
    // numeric references for U+00FC and U+00DF.
    for (const auto& c : cases) {
        CdoTestMessage message(Message(c.contentType, "<p>x</p>\r\n"));
        EXPECT_EQ(Accessor(message)->ConvertHtmlTemplate(footer, nullptr), CStringW(c.expected)) << c.contentType;
    }
}

TEST(CMessageAccessorCdoTest, TextTemplateForSearchByRootCharset)
{
    const CStringW footer(u"Gr\u00FC\u00DF \u041F");
    const struct {
        const char* contentType;
        std::u16string expected;
    } cases[] = {
        {"Content-Type: text/plain; charset=us-ascii", u"Gr?? ?"},
        {"Content-Type: text/plain; charset=utf-8", u"Gr\u00FC\u00DF \u041F"},
        {"Content-Type: text/plain", u"Gr\u00FC\u00DF \u041F"},
        // Back through the body's own code page, whatever the ANSI code page is.
        {"Content-Type: text/plain; charset=koi8-r", u"Gr?? \u041F"},
        {"Content-Type: text/plain; charset=iso-8859-2", u"Gr\u00FC\u00DF ?"},
    };
    // For us-ascii each of the three non-ASCII characters becomes a question mark. KOI8-R keeps
    // the Cyrillic letter but not the Latin ones, and ISO-8859-2 the reverse. ConvertTextTemplate
    // returns the footer unchanged in every case.
    for (const auto& c : cases) {
        CdoTestMessage message(Message(c.contentType, "text\r\n"));
        const auto accessor = Accessor(message);
        EXPECT_EQ(accessor->ConvertTextTemplateForSearch(footer, nullptr), CStringW(c.expected)) << c.contentType;
        EXPECT_EQ(accessor->ConvertTextTemplate(footer, nullptr), footer);
    }
}

TEST(CMessageAccessorCdoTest, TextTemplateForSearchByTheTextPartsCharsetInAMultipart)
{
    CdoTestMessage message(Message("Content-Type: multipart/alternative; boundary=\"b\"",
                                   "--b\r\nContent-Type: text/plain; charset=iso-8859-1\r\n\r\ntext\r\n"
                                   "--b\r\nContent-Type: text/html; charset=iso-8859-1\r\n\r\n<p>text</p>\r\n--b--\r\n"));
    // The root is multipart, so the charset comes from the text part, ISO-8859-1, which has no
    // U+017B.
    EXPECT_EQ(Accessor(message)->ConvertTextTemplateForSearch(CStringW(u"Gr\u00FC\u00DF \u017B"), nullptr),
              CStringW(u"Gr\u00FC\u00DF ?"));
}

TEST(CMessageAccessorCdoTest, ConversionFailureIsLoggedOnce)
{
    CdoTestMessage message(Message("Content-Type: text/plain; charset=us-ascii", "text\r\n"));
    auto logger = RecordingLog::Create();
    // No HTML part: the conversion fails, the footer is used as it is.
    EXPECT_EQ(Accessor(message)->ConvertHtmlTemplate(CStringW(u"\u00E9"), logger), CStringW(u"\u00E9"));
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_TRUE(logger->lines[0].error);
    EXPECT_EQ(logger->lines[0].text.rfind("Error converting disclaimer template. ", 0), 0u);
    EXPECT_NE(logger->lines[0].text.find("Failed to get html body part from message."), std::string::npos);
}

TEST(CMessageAccessorCdoTest, BodiesSubjectAndRtf)
{
    CdoTestMessage message(Message("Content-Type: text/plain; charset=iso-8859-2\r\nContent-Transfer-Encoding: 8bit",
                                   "Za\xBF\xF3\xB3\xE6\r\n"));
    const auto accessor = Accessor(message);
    // The 8bit bytes are read through ISO-8859-2 into the expected UTF-16 text, and a body written
    // back reads the same.
    EXPECT_EQ(accessor->GetTextBody(), CStringW(u"Za\u017C\u00F3\u0142\u0107\r\n"));
    EXPECT_EQ(accessor->SetTextBody(accessor->GetTextBody() + u"-- \r\nJan\r\n"), S_OK);
    EXPECT_EQ(accessor->GetTextBody(), CStringW(u"Za\u017C\u00F3\u0142\u0107\r\n-- \r\nJan\r\n"));
    EXPECT_EQ(accessor->GetSubject(), CStringW(u"Test"));
    EXPECT_EQ(accessor->SetSubject(CStringW(u"Test 2")), S_OK);
    EXPECT_EQ(accessor->GetSubject(), CStringW(u"Test 2"));
    EXPECT_FALSE(accessor->HasRtfBody());
    EXPECT_EQ(accessor->SetRtfBody(CStringW(u"{\\rtf1}")), S_OK);
    // On this message SetRtfBody reports success while GetRtfBody stays empty, and the RTF
    // template comes back as given.
    EXPECT_EQ(accessor->GetRtfBody(), CStringW());
    EXPECT_EQ(accessor->ConvertTextTemplateToRtf(CStringW(u"a{"), nullptr), CStringW(u"a{"));
    EXPECT_EQ(accessor->GetHtmlBody(), CStringW());
}

TEST(CMessageAccessorCdoTest, InlinePicture)
{
    CdoTestMessage message(Message("Content-Type: text/html; charset=utf-8", "<p>x</p>\r\n"));
    const auto accessor = Accessor(message);
    // Adding the picture returns 0. After saving, the content has a multipart/related part with
    // the given ID as Content-Id and Content-Location, marked inline.
    EXPECT_EQ(accessor->AddInlineAttachment(CStringW(Platform::Utf8ToUtf16(DataPath("footer-logo.png"))),
                                            CStringW(u"logo@kv")),
              0);
    ASSERT_EQ(message.dataSource->Save(), S_OK);
    const std::string saved = message.Content();
    EXPECT_NE(saved.find("Content-Type: multipart/related;"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Content-Id: <logo@kv>\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Content-Disposition: inline\r\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Content-Location: logo@kv\r\n"), std::string::npos) << saved;

    try {
        // A missing file raises a _com_error with the Win32 file-not-found code and a description
        // naming the path.
        accessor->AddInlineAttachment(CStringW(u"/no/such/picture.png"), CStringW(u"x"));
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
        EXPECT_EQ(e.Description(), CStringW(u"Cannot read the file '/no/such/picture.png'."));
    }
}

TEST(CMessageAccessorCdoTest, MissingMessageRaisesEPointer)
{
    CMessageAccessorCdo accessor(nullptr);
    accessor.AddRef();
    try {
        // With no message, GetSubject raises E_POINTER, while template conversion returns the
        // footer unchanged instead of raising.
        accessor.GetSubject();
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Error(), E_POINTER);
    }
    EXPECT_EQ(accessor.ConvertHtmlTemplate(CStringW(u"f"), nullptr), CStringW(u"f"));
}

}  // namespace
