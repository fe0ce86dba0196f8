// Bodies in charsets that are not ASCII-compatible (UTF-16, UTF-32), and
// bodies holding bare CRs, footed through the accessor and read back whole by
// GMime and by Python's email package (check_body_text.py): every byte of the
// sender's text stays and the footer reads as written.
#include <gtest/gtest.h>
#include <gmime/gmime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/CRefCountPtr.h"
#include "message/CMessageAccessorCdo.h"
#include "message/tests/CdoTestMessage.h"
#include "platform/win32/CodePage.h"

namespace {

using namespace MessageTest;

// UTF-16 text (no surrogates here) in a wide form, with its mark.
std::string Wide(const std::u16string& text, int width, bool mark, bool bigEndian = false)
{
    std::string bytes;
    auto put = [&](char16_t c) {
        if (bigEndian && width == 4)
            bytes.append(2, '\0');
        bytes.push_back(static_cast<char>(bigEndian ? c >> 8 : c & 0xFF));
        bytes.push_back(static_cast<char>(bigEndian ? c & 0xFF : c >> 8));
        if (!bigEndian && width == 4)
            bytes.append(2, '\0');
    };
    if (mark)
        put(u'\uFEFF');
    for (char16_t c : text)
        put(c);
    return bytes;
}

// Quoted-printable as a careful sender writes it: every byte that is not a
// printable character escaped, soft line breaks well before 76 characters.
std::string QuotedPrintable(const std::string& bytes)
{
    static const char hex[] = "0123456789ABCDEF";
    std::string out;
    size_t column = 0;
    for (char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        std::string piece = byte > 32 && byte < 127 && byte != '=' ? std::string(1, c)
                                                                    : std::string{'=', hex[byte >> 4], hex[byte & 15]};
        if (column + piece.size() > 72) {
            out += "=\r\n";
            column = 0;
        }
        out += piece;
        column += piece.size();
    }
    return out;
}

struct BodyCase {
    std::string name;
    std::string charset;
    std::string encoding;
    std::string textBytes;  // as the part stores them, before the transfer encoding
    std::string htmlBytes;
    // The label GMime and Python know the charset by, where they do not
    // know the one the message gives (readers that follow the WHATWG list do).
    std::string readAs = charset;
};

// The message with its charset labels as the checking readers know them.
std::string ForReaders(std::string message, const BodyCase& c)
{
    const std::string label = "charset=" + c.charset;
    const std::string known = "charset=" + c.readAs;
    for (size_t at = message.find(label); at != std::string::npos; at = message.find(label, at + known.size()))
        message.replace(at, label.size(), known);
    return message;
}

std::string Encoded(const std::string& bytes, const std::string& encoding)
{
    return encoding == "quoted-printable" ? QuotedPrintable(bytes) : bytes;
}

std::string MessageOf(const BodyCase& c)
{
    auto part = [&](const char* subtype, const std::string& bytes) {
        return "--ALT\r\nContent-Type: text/" + std::string(subtype) + "; charset=" + c.charset +
               "\r\nContent-Transfer-Encoding: " + c.encoding + "\r\n\r\n" + Encoded(bytes, c.encoding) + "\r\n";
    };
    return "From: anna@example.com\r\nTo: bob@example.org\r\nSubject: wide\r\nMIME-Version: 1.0\r\n"
           "Content-Type: multipart/alternative; boundary=\"ALT\"\r\n\r\n" +
           part("plain", c.textBytes) + part("html", c.htmlBytes) + "--ALT--\r\n";
}

// GMime's reading of the first text/<subtype> part, as UTF-8.
std::string GMimeText(const std::string& bytes, const char* subtype)
{
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    std::string result = "(no message)";
    if (message && GMIME_IS_MULTIPART(g_mime_message_get_mime_part(message))) {
        GMimeMultipart* root = GMIME_MULTIPART(g_mime_message_get_mime_part(message));
        for (int i = 0; i < g_mime_multipart_get_count(root); ++i) {
            GMimeObject* part = g_mime_multipart_get_part(root, i);
            if (GMIME_IS_TEXT_PART(part) &&
                g_mime_content_type_is_type(g_mime_object_get_content_type(part), "text", subtype)) {
                char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
                result = text ? text : "(no text)";
                g_free(text);
                break;
            }
        }
    }
    if (message)
        g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
    return result;
}

TEST(WideBodies, FootedBodiesReadBackWholeInGMimeAndPython)
{
    const std::u16string text = u"Hello Bob,\r\n\u65E5\u672C\u8A9E\u306E\u30C6\u30AD\u30B9\u30C8 \u0142\u00F3d\u017A\r\nBye\r\n";
    const std::u16string html = u"<html><body><p>Hello Bob,</p>\r\n<p>\u65E5\u672C\u8A9E \u0142\u00F3d\u017A</p>\r\n</body></html>\r\n";
    std::vector<BodyCase> cases;
    for (const char* encoding : {"quoted-printable", "8bit"}) {
        cases.push_back({"utf16-marked", "utf-16", encoding, Wide(text, 2, true), Wide(html, 2, true)});
        cases.push_back({"utf16le", "utf-16le", encoding, Wide(text, 2, false), Wide(html, 2, false)});
        cases.push_back({"utf32-marked", "utf-32", encoding, Wide(text, 4, true), Wide(html, 4, true)});
        // Labels of UTF-16 that iconv does not know.
        cases.push_back({"unicodefffe", "unicodeFFFE", encoding, Wide(text, 2, false, true),
                         Wide(html, 2, false, true), "utf-16be"});
        cases.push_back({"unicodelittleunmarked", "UnicodeLittleUnmarked", encoding, Wide(text, 2, false),
                         Wide(html, 2, false), "utf-16le"});
        cases.push_back({"utf16le-bom", "x-UTF-16LE-BOM", encoding, Wide(text, 2, true), Wide(html, 2, true),
                         "utf-16"});
        // UCS-2 under its IANA names, in network byte order.
        cases.push_back({"ucs2-network", "ISO-10646-UCS-2", encoding, Wide(text, 2, false, true),
                         Wide(html, 2, false, true), "utf-16be"});
        cases.push_back({"csunicode", "csUnicode", encoding, Wide(text, 2, false, true), Wide(html, 2, false, true),
                         "utf-16be"});
    }
    // Bare CRs are the sender's bytes; "\r\r\n" is one line end, not two.
    const std::string bareCr = "line one\rline two\r\r\nend of text\r\n";
    const std::string bareCrHtml = "<html><body><p>one\rtwo\r\r\n</p></body></html>\r\n";
    cases.push_back({"bare-cr", "iso-8859-2", "8bit", bareCr, bareCrHtml});
    cases.push_back({"bare-cr", "iso-8859-2", "quoted-printable", bareCr, bareCrHtml});

    const std::u16string footer = u"Pozdrawiamy, zesp\u00F3\u0142 Karvelo";
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / ("kv-wide-bodies-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    std::string arguments;
    for (const BodyCase& c : cases) {
        const std::string name = c.name + "-" + c.encoding;
        SCOPED_TRACE(name);
        CdoTestMessage message(MessageOf(c));
        ASSERT_EQ(message.openResult, S_OK);
        const CRefCountPtr<CMessageAccessorCdo> accessor(new CMessageAccessorCdo(message.message));
        ASSERT_TRUE(accessor->HasTextBody() && accessor->HasHtmlBody());
        // A footer already there is searched for as the body holds it.
        EXPECT_EQ(Platform::Utf16ToUtf8(accessor->ConvertTextTemplateForSearch(CStringW(footer), nullptr).str()),
                  Platform::Utf16ToUtf8(footer));
        const std::u16string before = accessor->GetTextBody().str();
        const std::u16string beforeHtml = accessor->GetHtmlBody().str();
        const std::u16string expectedText = before + u"\r\n" + footer + u"\r\n";
        const std::u16string htmlFooter = accessor->ConvertHtmlTemplate(CStringW(u"<p>" + footer + u"</p>"), nullptr).str();
        const size_t end = beforeHtml.rfind(u"</body>");
        ASSERT_NE(end, std::u16string::npos) << Platform::Utf16ToUtf8(beforeHtml);
        const std::u16string expectedHtml = beforeHtml.substr(0, end) + htmlFooter + beforeHtml.substr(end);
        ASSERT_EQ(accessor->SetTextBody(CStringW(expectedText)), S_OK);
        ASSERT_EQ(accessor->SetHtmlBody(CStringW(expectedHtml)), S_OK);
        ASSERT_EQ(message.dataSource->Save(), S_OK);
        const std::string saved = message.Content();
        ASSERT_NE(saved, MessageOf(c)) << "left as it was";

        const std::string readable = ForReaders(saved, c);
        EXPECT_EQ(GMimeText(readable, "plain"), Platform::Utf16ToUtf8(expectedText));
        EXPECT_EQ(GMimeText(readable, "html"), Platform::Utf16ToUtf8(expectedHtml));

        const std::string path = (folder / (name + ".eml")).string();
        std::ofstream(path, std::ios::binary) << readable;
        std::ofstream(path + ".plain", std::ios::binary) << Platform::Utf16ToUtf8(expectedText);
        std::ofstream(path + ".html", std::ios::binary) << Platform::Utf16ToUtf8(expectedHtml);
        arguments += " '" + path + "'";
    }
    const std::string command = "python3 '" + std::string(KV_TEST_SOURCE_DIR) + "/check_body_text.py'" + arguments;
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "the footed messages are in " << folder;
    if (status == 0)
        std::filesystem::remove_all(folder);
}

}  // namespace
