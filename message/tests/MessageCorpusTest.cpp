// The fixture messages through the MIME road: opened and saved unchanged
// they keep every byte; with new bodies and a picture they re-parse, with
// GMime and with Python's email package, as intended.
#include <gtest/gtest.h>
#include <gmime/gmime.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "base/CRefCountPtr.h"
#include "message/CCodePageConverter.h"
#include "message/CMessageAccessorCdo.h"
#include "message/CodePageConversion.h"
#include "message/tests/CdoTestMessage.h"
#include "platform/win32/CodePage.h"

namespace {

using namespace MessageTest;

// Lists the .eml fixtures in the data folder. Sorting matters because directory order is
// unspecified, so without it the test names and the order of the Python arguments would change
// between runs.
std::vector<std::string> Fixtures()
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(DataPath("")))
        if (entry.path().extension() == ".eml")
            names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A null part, or one with no charset, yields an empty string.
std::string Charset(IBodyPart* part)
{
    CComBSTR charset;
    if (part)
        part->get_Charset(&charset);
    return Platform::Utf16ToUtf8(charset.View());
}

// The text as a part in `charset` holds it (unmappable characters become '?').
std::u16string AsStoredIn(const std::u16string& text, const std::string& charset)
{
    // When the charset resolves to 0 or UTF-8, the text is returned unchanged. Otherwise it is
    // encoded into the charset and decoded back, so characters the charset cannot hold are
    // replaced as they would be in storage.
    const UINT codePage = CCodePageConverter::Instance().GetCodePage(CStringW(Platform::Utf8ToUtf16(charset)));
    if (codePage == 0 || codePage == CP_UTF8)
        return text;
    return ConvertToUnicode(ConvertFromUnicode(CStringW(text), codePage), codePage).str();
}

std::u16string InsertBeforeBodyEnd(const std::u16string& html, const std::u16string& footer)
{
    // The footer goes before the last </body>; a document without one gets the footer appended at
    // the end.
    const size_t end = html.rfind(u"</body>");
    return end == std::u16string::npos ? html + footer : html.substr(0, end) + footer + html.substr(end);
}

struct Expectations {
    std::u16string text;
    std::u16string html;
    std::string textCharset;
    std::string htmlCharset;
    // The default matches the content ID that ChangeAndCheck gives the picture.
    std::string contentId = "footer-logo@kv";
};

// GMime's reading: the first inline text/plain and text/html parts (first
// child of mixed, every child of alternative and related).
GMimeObject* FindBody(GMimeObject* object, const char* subtype)
{
    // A part marked as an attachment, together with everything under it, is never taken as a body.
    if (const char* disposition = g_mime_object_get_disposition(object);
        disposition && g_ascii_strcasecmp(disposition, "attachment") == 0)
        return nullptr;
    if (GMIME_IS_MULTIPART(object)) {
        GMimeMultipart* multipart = GMIME_MULTIPART(object);
        // In multipart/mixed only the first child can hold the body; later children are
        // attachments.
        const bool mixed = g_mime_content_type_is_type(g_mime_object_get_content_type(object), "multipart", "mixed");
        const int count
            = mixed ? std::min(1, g_mime_multipart_get_count(multipart)) : g_mime_multipart_get_count(multipart);
        for (int i = 0; i < count; ++i)
            if (GMimeObject* found = FindBody(g_mime_multipart_get_part(multipart, i), subtype))
                return found;
        return nullptr;
    }
    return g_mime_content_type_is_type(g_mime_object_get_content_type(object), "text", subtype) ? object : nullptr;
}

// Searches depth first through multiparts and reports, through parent, the multipart that directly
// holds the matching part.
GMimeObject* FindContentId(GMimeObject* object, const char* id, GMimeObject** parent)
{
    if (!GMIME_IS_MULTIPART(object))
        return nullptr;
    GMimeMultipart* multipart = GMIME_MULTIPART(object);
    for (int i = 0; i < g_mime_multipart_get_count(multipart); ++i) {
        GMimeObject* child = g_mime_multipart_get_part(multipart, i);
        const char* childId = g_mime_object_get_content_id(child);
        if (childId && std::string(childId) == id) {
            *parent = object;
            return child;
        }
        if (GMimeObject* found = FindContentId(child, id, parent))
            return found;
    }
    return nullptr;
}

void CheckWithGMime(const std::string& bytes, const Expectations& expected)
{
    GMimeStream* stream = g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size());
    GMimeParser* parser = g_mime_parser_new_with_stream(stream);
    GMimeMessage* message = g_mime_parser_construct_message(parser, nullptr);
    ASSERT_TRUE(message);
    GMimeObject* root = g_mime_message_get_mime_part(message);
    const std::pair<const char*, const std::u16string*> bodies[]
        = {{"plain", &expected.text}, {"html", &expected.html}};
    for (const auto& [subtype, fragment] : bodies) {
        GMimeObject* part = FindBody(root, subtype);
        // The body must exist and be a text part before its charset and text can be read.
        ASSERT_TRUE(part && GMIME_IS_TEXT_PART(part)) << subtype;
        const std::string& charset = std::string(subtype) == "plain" ? expected.textCharset : expected.htmlCharset;
        // Charset names are compared ignoring case.
        EXPECT_EQ(g_ascii_strcasecmp(g_mime_text_part_get_charset(GMIME_TEXT_PART(part)), charset.c_str()), 0)
            << subtype;
        char* text = g_mime_text_part_get_text(GMIME_TEXT_PART(part));
        // The expected fragment only has to appear somewhere in the decoded body text.
        EXPECT_NE(std::string(text).find(Platform::Utf16ToUtf8(*fragment)), std::string::npos)
            << subtype << ": " << text;
        g_free(text);
    }
    GMimeObject* parent = nullptr;
    GMimeObject* picture = FindContentId(root, expected.contentId.c_str(), &parent);
    ASSERT_TRUE(picture);
    // The picture must sit in a multipart/related part, and that same part must also directly hold
    // the HTML body.
    EXPECT_TRUE(g_mime_content_type_is_type(g_mime_object_get_content_type(parent), "multipart", "related"));
    EXPECT_EQ(g_mime_multipart_index_of(GMIME_MULTIPART(parent), FindBody(root, "html")) >= 0, true);
    // The objects are released in the reverse order of their creation.
    g_object_unref(message);
    g_object_unref(parser);
    g_object_unref(stream);
}

std::filesystem::path PythonFolder()
{
    // One shared folder for all fixtures; a file from an earlier run with the same name is
    // overwritten.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "kv-message-corpus";
    std::filesystem::create_directories(folder);
    return folder;
}

// Writes the message and what Python must find in it; returns both paths.
std::string WriteForPython(const std::string& bytes, const Expectations& expected, const std::string& name)
{
    const std::string messagePath = (PythonFolder() / name).string();
    const std::string expectationsPath = messagePath + ".expect";
    std::ofstream(messagePath, std::ios::binary) << bytes;
    std::ofstream(expectationsPath, std::ios::binary)
        << "text=" << Platform::Utf16ToUtf8(expected.text) << "\nhtml=" << Platform::Utf16ToUtf8(expected.html)
        << "\ntext_charset=" << expected.textCharset << "\nhtml_charset=" << expected.htmlCharset
        << "\ncontent_id=" << expected.contentId << "\n";
    // Each pair of paths starts with a space and is single-quoted, so the results for all fixtures
    // can be concatenated straight onto the command line.
    return " '" + messagePath + "' '" + expectationsPath + "'";
}

class MessageCorpusTest : public testing::TestWithParam<std::string> {};

TEST_P(MessageCorpusTest, UnchangedMessageSavesByteForByte)
{
    const std::string original = ReadFile(DataPath(GetParam()));
    CdoTestMessage message(original);
    // Opening must succeed before saving means anything.
    ASSERT_EQ(message.openResult, S_OK);
    // What the executor does after the last rule: subject and From written back unchanged.
    CComBSTR subject;
    message.message->get_Subject(&subject);
    message.message->put_Subject(subject);
    ASSERT_EQ(message.dataSource->Save(), S_OK);
    // Besides the byte-for-byte match, the save must commit the message exactly once.
    EXPECT_EQ(message.Content(), original);
    EXPECT_EQ(message.object->GetCommitCount(), 1);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MessageCorpusTest, testing::ValuesIn(Fixtures()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Drops the four-character ".eml" and replaces hyphens, because test
                             // names may only hold letters, digits and underscores.
                             std::string name = info.param.substr(0, info.param.size() - 4);
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// Puts new bodies and a picture into one fixture, checks the result with
// GMime and returns the arguments for the Python check.
std::string ChangeAndCheck(const std::string& name)
{
    const std::string original = ReadFile(DataPath(name));
    CdoTestMessage message(original);
    EXPECT_EQ(message.openResult, S_OK);
    // The accessor works on the same CDO message, so saving through the data source writes what it
    // changed.
    const CRefCountPtr<CMessageAccessorCdo> accessor(new CMessageAccessorCdo(message.message));

    const std::u16string textFooter = u"Footer marker 42 \u00E9\u0142\u00DF";
    const std::u16string htmlFooter = u"<p>Footer marker 42 \u00E9\u0142\u00DF</p>";
    Expectations expected;

    // The HTML body: into the one there is, or a new one when there is none.
    if (accessor->HasHtmlBody()) {
        CComPtr<IBodyPart> part;
        message.message->get_HTMLBodyPart(&part);
        expected.htmlCharset = Charset(part);
        // The footer is first converted for the body's code page; the expected text is then what
        // the part's charset can actually hold.
        const CStringW footer = accessor->ConvertHtmlTemplate(CStringW(htmlFooter), nullptr);
        accessor->SetHtmlBody(CStringW(InsertBeforeBodyEnd(accessor->GetHtmlBody().str(), footer.str())));
        expected.html = AsStoredIn(footer.str(), expected.htmlCharset);
    } else {
        // With no HTML body, one is written directly on the message as UTF-8, and the footer is
        // expected as written.
        message.message->put_HTMLBody(CComBSTR(std::u16string_view(u"<html><body>" + htmlFooter + u"</body></html>")));
        expected.htmlCharset = "utf-8";
        expected.html = htmlFooter;
    }
    // The text body likewise (an HTML-only message offers none to the accessor).
    const std::u16string textAddition = u"\r\n-- \r\n" + textFooter + u"\r\n";
    if (accessor->HasTextBody()) {
        CComPtr<IBodyPart> textPart;
        message.message->get_TextBodyPart(&textPart);
        // A text part with no charset is expected to come out as UTF-8.
        expected.textCharset = Charset(textPart).empty() ? "utf-8" : Charset(textPart);
        accessor->SetTextBody(accessor->GetTextBody() + CStringW(textAddition));
        // Only the footer line is expected, not the separator around it.
        expected.text = AsStoredIn(textFooter, expected.textCharset);
    } else {
        message.message->put_TextBody(CComBSTR(std::u16string_view(textAddition)));
        expected.textCharset = "utf-8";
        expected.text = textFooter;
    }
    // The picture's content ID must match Expectations.contentId so CheckWithGMime can find it.
    EXPECT_EQ(accessor->AddInlineAttachment(CStringW(Platform::Utf8ToUtf16(DataPath("footer-logo.png"))),
                                            CStringW(u"footer-logo@kv")),
              0);
    EXPECT_EQ(message.dataSource->Save(), S_OK);

    const std::string saved = message.Content();
    CheckWithGMime(saved, expected);
    // Saved again unchanged, nothing moves.
    EXPECT_EQ(message.dataSource->Save(), S_OK);
    EXPECT_EQ(message.Content(), saved);
    return WriteForPython(saved, expected, name);
}

// One Python run checks every changed fixture.
TEST(MessageCorpus, NewBodiesAndPictureReparse)
{
    std::string arguments;
    for (const std::string& name : Fixtures()) {
        SCOPED_TRACE(name);
        // Each fixture is changed and checked with GMime here, and its file paths are collected
        // for the single Python run.
        arguments += ChangeAndCheck(name);
    }
    const std::string command = "python3 '" + std::string(KV_TEST_SOURCE_DIR) + "/check_message.py'" + arguments;
    // The Python script must exit with 0 for every collected message.
    EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
