/*
 * Drives CDO.Message through its COM interfaces the way a script would: binds it to a stream
 * through IDataSource.OpenObject, reads properties, changes bodies and fields, and checks what
 * Save writes back into the stream. The tests cover an unchanged round trip and a shrinking save,
 * the parts and attachments of a multipart, field changes held until Update, the HRESULTs and
 * error info of misuse, a damaged message Save refuses, and an ADO stream loaded from a file. Each
 * test builds its own message and stream.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/cdo/CdoInterfaces.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"

namespace {

// The body is 8-bit ISO-8859-2, where byte 0xF1 is U+0144; it is longer than the text put in
// later, so the second Save must shrink the stream.
const std::string kMessage =
    "From: Anna <anna@example.com>\r\nTo: bob@example.org, \"Carol C\" <carol@example.net>\r\n"
    "Cc: dave@example.org\r\nSubject: Hello\r\nMIME-Version: 1.0\r\n"
    "Content-Type: text/plain; charset=iso-8859-2\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
    "Dzie\xF1 dobry, this body is longer than the one that replaces it.\r\n";

CComPtr<IMessage> NewMessage()
{
    CComPtr<IMessage> message;
    EXPECT_EQ(message.CoCreateInstance(u"CDO.Message"), S_OK);
    return message;
}

// An ADO stream (also an IStream) holding `bytes`.
CComPtr<IStream> StreamWith(const std::string& bytes)
{
    CComPtr<IStream> stream;
    EXPECT_EQ(
        CoCreateInstance(CLSID_Stream, nullptr, CLSCTX_ALL, IID_IStream, reinterpret_cast<void**>(&stream)), S_OK);
    // Write leaves the position after the bytes; StreamBytes seeks back before reading.
    ULONG written = 0;
    stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written);
    return stream;
}

std::string StreamBytes(IStream* stream)
{
    // Seeks to the start first, since the position is wherever the last write left it; then reads
    // 4096-byte chunks until a read fails or returns nothing.
    LARGE_INTEGER start{};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    std::string bytes;
    char buffer[4096];
    ULONG read = 0;
    while (SUCCEEDED(stream->Read(buffer, sizeof buffer, &read)) && read > 0)
        bytes.append(buffer, read);
    return bytes;
}

// Calls any BSTR getter of IMessage through a member pointer, checks S_OK and returns the value as
// UTF-16.
std::u16string Get(IMessage* message, HRESULT (IMessage::*getter)(BSTR*))
{
    CComBSTR value;
    EXPECT_EQ((message->*getter)(&value), S_OK);
    return std::u16string(value.View());
}

TEST(CdoMessageTest, OpenChangeAndSaveTruncates)
{
    CComPtr<IMessage> message = NewMessage();
    CComPtr<IDataSource> dataSource;
    ASSERT_EQ(message->get_DataSource(&dataSource), S_OK);
    CComPtr<IStream> stream = StreamWith(kMessage);
    ASSERT_EQ(dataSource->OpenObject(stream, CComBSTR(u"IStream")), S_OK);

    EXPECT_EQ(Get(message, &IMessage::get_Subject), u"Hello");
    EXPECT_EQ(Get(message, &IMessage::get_From), u"Anna <anna@example.com>");
    EXPECT_EQ(Get(message, &IMessage::get_TextBody),
        u"Dzie\u0144 dobry, this body is longer than the one that replaces it.\r\n");
    EXPECT_EQ(Get(message, &IMessage::get_HTMLBody), u"");

    ASSERT_EQ(dataSource->Save(), S_OK);
    EXPECT_EQ(StreamBytes(stream), kMessage);
    // Starts as VARIANT_TRUE so the check shows get_IsDirty wrote VARIANT_FALSE after the
    // unchanged Save.
    VARIANT_BOOL dirty = VARIANT_TRUE;
    EXPECT_EQ(dataSource->get_IsDirty(&dirty), S_OK);
    EXPECT_EQ(dirty, VARIANT_FALSE);

    ASSERT_EQ(message->put_TextBody(CComBSTR(u"Kr\u00F3tko.\r\n")), S_OK);
    ASSERT_EQ(dataSource->Save(), S_OK);
    const std::string saved = StreamBytes(stream);
    // The header block is kept through its CRLF CRLF (find + 4), and the new body is written in
    // the part's ISO-8859-2, with ó as 0xF3.
    EXPECT_EQ(saved, kMessage.substr(0, kMessage.find("\r\n\r\n") + 4) + "Kr\xF3tko.\r\n");
    STATSTG statistics{};
    stream->Stat(&statistics, STATFLAG_NONAME);
    // The stream's size equals the saved bytes, so the tail of the longer old body was cut off
    // rather than left after the new one.
    EXPECT_EQ(statistics.cbSize.QuadPart, saved.size());
}

TEST(CdoMessageTest, PartsAndAttachments)
{
    CComPtr<IMessage> message = NewMessage();
    CComPtr<IDataSource> dataSource;
    message->get_DataSource(&dataSource);
    const std::string multipart =
        "Subject: x\r\nMIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=\"M\"\r\n\r\n"
        "--M\r\nContent-Type: text/html; charset=windows-1250\r\n\r\n<p>x</p>\r\n"
        "--M\r\nContent-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"a b.pdf\"\r\n\r\n%PDF\r\n"
        "--M--\r\n";
    // OpenObject takes the type name "_Stream" as well as "IStream".
    ASSERT_EQ(dataSource->OpenObject(StreamWith(multipart), CComBSTR(u"_Stream")), S_OK);

    CComPtr<IBodyPart> root;
    ASSERT_EQ(message->get_BodyPart(&root), S_OK);
    CComBSTR type;
    root->get_ContentMediaType(&type);
    EXPECT_EQ(type.View(), u"multipart/mixed");
    CComPtr<IBodyParts> children;
    ASSERT_EQ(root->get_BodyParts(&children), S_OK);
    LONG count = 0;
    children->get_Count(&count);
    EXPECT_EQ(count, 2);
    CComPtr<IBodyPart> none;
    // Items count from 1: with 2 children, index 3 is out of range.
    EXPECT_EQ(children->get_Item(3, &none), E_INVALIDARG);

    CComPtr<IBodyPart> html;
    ASSERT_EQ(message->get_HTMLBodyPart(&html), S_OK);
    ASSERT_TRUE(html);
    CComBSTR charset;
    html->get_Charset(&charset);
    EXPECT_EQ(charset.View(), u"windows-1250");
    CComPtr<IBodyPart> text;
    // With no text/plain part the call still succeeds and gives a null part.
    EXPECT_EQ(message->get_TextBodyPart(&text), S_OK);
    EXPECT_FALSE(text);

    CComPtr<IBodyParts> attachments;
    // Only the PDF is an attachment; the HTML part is the message's HTML body.
    ASSERT_EQ(message->get_Attachments(&attachments), S_OK);
    attachments->get_Count(&count);
    ASSERT_EQ(count, 1);
    CComPtr<IBodyPart> pdf;
    attachments->get_Item(1, &pdf);
    CComBSTR fileName;
    pdf->get_FileName(&fileName);
    EXPECT_EQ(fileName.View(), u"a b.pdf");
}

TEST(CdoMessageTest, FieldsOfAPart)
{
    CComPtr<IMessage> message = NewMessage();
    message->put_HTMLBody(CComBSTR(u"<p>x</p>"));
    CComPtr<IBodyPart> html;
    message->get_HTMLBodyPart(&html);
    CComPtr<Fields> fields;
    ASSERT_EQ(html->get_Fields(&fields), S_OK);
    CComPtr<Field> field;
    ASSERT_EQ(fields->get_Item(CComVariant(u"urn:schemas:mailheader:Content-Disposition"), &field), S_OK);
    EXPECT_EQ(field->put_Value(CComVariant(u"inline")), S_OK);
    // Read back before Update: the value put; the part itself is unchanged until then.
    CComVariant value;
    field->get_Value(&value);
    EXPECT_EQ(std::u16string_view(value.bstrVal), u"inline");
    CComPtr<Fields> other;
    html->get_Fields(&other);
    CComPtr<Field> same;
    // The same field, found through a second Fields collection by the named constant, shows no
    // value until the first collection's Update.
    other->get_Item(CComVariant(cdoContentDisposition), &same);
    CComVariant before;
    same->get_Value(&before);
    EXPECT_EQ(before.vt, VT_EMPTY);
    ASSERT_EQ(fields->Update(), S_OK);
    CComVariant after;
    same->get_Value(&after);
    EXPECT_EQ(std::u16string_view(after.bstrVal), u"inline");

    // Names outside the mail header space are refused at Update.
    CComPtr<Field> bad;
    fields->get_Item(CComVariant(u"urn:schemas:other:x"), &bad);
    bad->put_Value(CComVariant(u"1"));
    EXPECT_EQ(fields->Update(), E_INVALIDARG);
}

TEST(CdoMessageTest, Errors)
{
    CComPtr<IMessage> message = NewMessage();
    CComPtr<IDataSource> dataSource;
    message->get_DataSource(&dataSource);
    // Save on a message never opened on a stream fails with E_UNEXPECTED; ThrowIfFailed then
    // builds a _com_error whose description and source come from the error info that call set.
    EXPECT_EQ(dataSource->Save(), E_UNEXPECTED);
    try {
        Com::ThrowIfFailed(dataSource->Save(), dataSource, IID_IDataSource);
        FAIL() << "no exception";
    } catch (const _com_error& e) {
        EXPECT_EQ(e.Description(), CStringW(u"The message is not bound to a stream."));
        EXPECT_EQ(e.Source(), CStringW(u"CDO.Message"));
    }
    // A null stream is an invalid argument, an object that is not a stream gives E_NOINTERFACE,
    // and a type name other than a stream's is refused as invalid.
    EXPECT_EQ(dataSource->OpenObject(nullptr, CComBSTR(u"IStream")), E_INVALIDARG);
    EXPECT_EQ(dataSource->OpenObject(message, CComBSTR(u"IStream")), E_NOINTERFACE);
    EXPECT_EQ(dataSource->OpenObject(StreamWith(kMessage), CComBSTR(u"IMessage")), E_INVALIDARG);

    CComPtr<IBodyPart> part;
    // A missing file comes back as its Win32 error turned into an HRESULT.
    EXPECT_EQ(message->AddAttachment(CComBSTR(u"/no/such/file.pdf"), nullptr, nullptr, &part),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
}

// Damaged MIME whose parts would read differently once changed is refused
// by Save with an error, and the stream keeps the message as it was.
TEST(CdoMessageTest, DamagedStructureIsLeftAsItWas)
{
    // The input is a stored fuzz finding, read as raw bytes from the test source folder.
    std::ifstream file(std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz/finding-8.eml", std::ios::binary);
    const std::string original{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    CComPtr<IMessage> message = NewMessage();
    CComPtr<IDataSource> dataSource;
    message->get_DataSource(&dataSource);
    CComPtr<IStream> stream = StreamWith(original);
    ASSERT_EQ(dataSource->OpenObject(stream, CComBSTR(u"IStream")), S_OK);
    // Both bodies change, as MimeDocumentSurvives changes them, before Save refuses with
    // HRESULT_FROM_WIN32(ERROR_INVALID_DATA).
    message->put_TextBody(CComBSTR(u"footer"));
    message->put_HTMLBody(CComBSTR(u"<p>footer</p>"));
    EXPECT_EQ(dataSource->Save(), HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    EXPECT_EQ(StreamBytes(stream), original);
}

TEST(CdoMessageTest, AdoStreamLoadsAFile)
{
    // A real file in the temp folder, written in binary so its CRLFs stay as they are.
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "kv-cdo-ado-stream.eml";
    std::ofstream(path, std::ios::binary) << kMessage;
    CComPtr<_Stream> ado;
    ASSERT_EQ(ado.CoCreateInstance(u"ADODB.Stream"), S_OK);
    CComVariant noSource;
    // Opened with no source the ADO stream starts empty; LoadFromFile then fills it with the
    // file's bytes, checked by size.
    ASSERT_EQ(ado->Open(noSource, 0, -1, CComBSTR(u""), CComBSTR(u"")), S_OK);
    ASSERT_EQ(ado->LoadFromFile(CComBSTR(std::u16string_view(path.u16string()))), S_OK);
    LONG size = 0;
    ado->get_Size(&size);
    EXPECT_EQ(size, static_cast<LONG>(kMessage.size()));

    CComPtr<IMessage> message = NewMessage();
    CComPtr<IDataSource> dataSource;
    message->get_DataSource(&dataSource);
    ASSERT_EQ(dataSource->OpenObject(ado, CComBSTR(u"_Stream")), S_OK);
    EXPECT_EQ(Get(message, &IMessage::get_Subject), u"Hello");
    std::filesystem::remove(path);
}

}  // namespace
