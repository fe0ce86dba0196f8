/*
 * Tests the pickup-folder route of a CDO message. Most tests write raw message bytes into a
 * stream, open the message on it, point a configuration at a fresh temporary folder, call Send and
 * read the files left there. The fixture's SetUp makes a unique folder and TearDown deletes it
 * with its contents, so each test sees only its own files. A written file starts with lowercase
 * x-sender and x-receiver lines, each address in angle brackets, followed by the message with its
 * Bcc fields taken out. ParsePickupFile and FormatPickupFile are checked to read and write that
 * form both ways.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/cdo/CdoInterfaces.h"
#include "platform/cdo/PickupFile.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Stream.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Module.h"

namespace {

class PickupTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing XXXXXX in place, which is why a mutable string's data() is
        // passed; it returns null on failure, and the test then stops.
        std::string pattern = (std::filesystem::temp_directory_path() / "kvpickup.XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
    }
    // remove_all also deletes any pickup files a test left in the folder.
    void TearDown() override { std::filesystem::remove_all(m_folder); }

    // Directory order is unspecified, so tests index into this list only when they expect exactly
    // one file.
    std::vector<std::filesystem::path> Files() const
    {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(m_folder))
            files.push_back(entry.path());
        return files;
    }

    // A message opened on `content`, configured to send into the test folder.
    CComPtr<IMessage> Message(const std::string& content, LONG sendUsing = cdoSendUsingPickup)
    {
        CComPtr<IMessage> message;
        EXPECT_EQ(message.CoCreateInstance(CLSID_Message), S_OK);
        CComPtr<IStream> stream;
        CoCreateInstance(CLSID_Stream, nullptr, CLSCTX_ALL, IID_IStream, reinterpret_cast<void**>(&stream));
        ULONG written = 0;
        // The bytes go into the stream unchanged; OpenObject then parses headers and body from it
        // under the "IStream" type name.
        stream->Write(content.data(), static_cast<ULONG>(content.size()), &written);
        CComPtr<IDataSource> dataSource;
        message->get_DataSource(&dataSource);
        EXPECT_EQ(dataSource->OpenObject(stream, CComBSTR(u"IStream")), S_OK);

        CComPtr<IConfiguration> configuration;
        // The configuration is created by its ProgID, which goes through CLSIDFromProgID rather
        // than a CLSID constant.
        EXPECT_EQ(configuration.CoCreateInstance(u"CDO.Configuration"), S_OK);
        CComPtr<Fields> fields;
        configuration->get_Fields(&fields);
        CComPtr<Field> method;
        fields->get_Item(CComVariant(cdoSendUsingMethod), &method);
        method->put_Value(CComVariant(sendUsing));
        CComPtr<Field> folder;
        fields->get_Item(CComVariant(cdoSMTPServerPickupDirectory), &folder);
        // m_folder is read when Message runs, so a test that changes m_folder first, as
        // RefusedSends does, configures the changed path.
        folder->put_Value(CComVariant(m_folder.c_str()));
        // Update commits both field values before the configuration is attached to the message.
        fields->Update();
        EXPECT_EQ(message->putref_Configuration(configuration), S_OK);
        return message;
    }

    std::string m_folder;
};

// kMessage has three header recipients, one Bcc, and a body whose first line is a lone ".", which
// the file must carry byte for byte.
const std::string kMessage = "From: \"Anna\" <anna@example.com>\r\nTo: bob@example.org, Carol <carol@example.net>\r\n"
                             "Cc: dave@example.org\r\nBcc: eve@example.org\r\nSubject: Hi\r\n\r\n.\r\nbody\r\n";

TEST_F(PickupTest, SendLeavesOneCompleteFile)
{
    CComPtr<IMessage> message = Message(kMessage);
    ASSERT_EQ(message->Send(), S_OK);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    // A name starting with a dot is rejected whatever its extension (see the Format test), so a
    // finished file must not have one.
    EXPECT_TRUE(Platform::IsPickupFileName(files[0].filename().string())) << files[0];

    std::ifstream file(files[0], std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    // The Bcc field is not written; its address is an envelope recipient.
    std::string delivered = kMessage;
    // Finds "Bcc: " and erases that one line, CR LF included, giving what a recipient should see.
    delivered.erase(delivered.find("Bcc: "), std::string("Bcc: eve@example.org\r\n").size());
    // The sender is From without its display name; the receivers are the To, Cc and Bcc addresses
    // in that order, each in brackets.
    EXPECT_EQ(bytes.str(),
        "x-sender: <anna@example.com>\r\nx-receiver: <bob@example.org>\r\nx-receiver: <carol@example.net>\r\n"
        "x-receiver: <dave@example.org>\r\nx-receiver: <eve@example.org>\r\n"
            + delivered);
    Platform::PickupEnvelope envelope;
    std::string content;
    // Reading the file back gives the bare addresses and exactly the delivered bytes.
    ASSERT_TRUE(Platform::ParsePickupFile(bytes.str(), envelope, content));
    EXPECT_EQ(envelope.sender, "anna@example.com");
    EXPECT_EQ(envelope.recipients.size(), 4u);
    EXPECT_EQ(content, delivered);

    // A second Send writes a second file instead of overwriting the first, so each send gets its
    // own name.
    ASSERT_EQ(message->Send(), S_OK);
    EXPECT_EQ(Files().size(), 2u);
}

TEST_F(PickupTest, NoBlindCopyFieldAndNoLineBreakInTheEnvelope)
{
    // Two Bcc fields, and a quoted local part folded inside its quotes.
    CComPtr<IMessage> message = Message("From: anna@example.com\r\nTo: \"q\r\n x\"@example.org\r\n"
                                        "Bcc: eve@example.org\r\nBcc: dan@example.org\r\nSubject: Hi\r\n\r\nbody\r\n");
    ASSERT_EQ(message->Send(), S_OK);
    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    std::ifstream file(files[0], std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    Platform::PickupEnvelope envelope;
    std::string content;
    ASSERT_TRUE(Platform::ParsePickupFile(bytes.str(), envelope, content)) << bytes.str();
    EXPECT_EQ(content.find("Bcc"), std::string::npos) << content;
    // The fold inside the quotes loses its CR LF but keeps the blank, giving "q x"; both Bcc
    // addresses follow the To address.
    EXPECT_EQ(envelope.recipients,
              (std::vector<std::string>{"\"q x\"@example.org", "eve@example.org", "dan@example.org"}));
}

TEST_F(PickupTest, RefusedSends)
{
    // Sending through a port is refused with E_NOTIMPL.
    EXPECT_EQ(Message(kMessage, cdoSendUsingPort)->Send(), E_NOTIMPL);
    // A message with no recipient at all fails with E_FAIL.
    EXPECT_EQ(Message("From: a@example.com\r\nSubject: nobody\r\n\r\nx\r\n")->Send(), E_FAIL);
    // A Bcc field that cannot be taken out (its header block holds a line
    // that is no field) would name the blind copy to every recipient.
    EXPECT_EQ(Message("From: a@example.com\r\nBcc: eve@example.org\r\nnot a field\r\nSubject: Hi\r\n\r\nx\r\n")->Send(),
              HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
    // "/missing" is 8 characters, which the resize below takes off again so TearDown removes the
    // real folder.
    m_folder += "/missing";
    // A pickup folder that does not exist is reported, not created.
    EXPECT_EQ(Message(kMessage)->Send(), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    m_folder.resize(m_folder.size() - 8);
    // None of the refused sends left a file in the folder.
    EXPECT_TRUE(Files().empty());
}

TEST_F(PickupTest, DefaultConfiguration)
{
    // With the module folder set to m_folder, a new message's default configuration points at its
    // Pickup subfolder.
    Platform::SetModuleFolderForTests(m_folder);
    CComPtr<IMessage> message;
    ASSERT_EQ(message.CoCreateInstance(CLSID_Message), S_OK);
    CComPtr<IConfiguration> configuration;
    ASSERT_EQ(message->get_Configuration(&configuration), S_OK);
    CComPtr<Fields> fields;
    configuration->get_Fields(&fields);
    LONG count = 0;
    fields->get_Count(&count);
    // The default configuration has two fields: the send method at index 0 and the pickup folder.
    EXPECT_EQ(count, 2);
    CComPtr<Field> method;
    fields->get_Item(CComVariant(static_cast<LONG>(0)), &method);
    CComVariant value;
    method->get_Value(&value);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, cdoSendUsingPickup);
    CComPtr<Field> folder;
    fields->get_Item(CComVariant(u"URN:SCHEMAS:CONFIGURATION:SMTPSERVERPICKUPDIRECTORY"), &folder);
    CComVariant path;
    folder->get_Value(&path);
    EXPECT_EQ(Platform::Utf16ToUtf8(path.bstrVal), m_folder + "/Pickup");
    // Resets the module folder so later tests get the default again.
    Platform::SetModuleFolderForTests("");
}

TEST(PickupFileTest, Format)
{
    Platform::PickupEnvelope envelope;
    std::string message;
    // Reading accepts either case of the field names, blanks around a bare address, and "<>" as an
    // empty sender; a field that only starts with X-Receiver stays in the message.
    EXPECT_TRUE(Platform::ParsePickupFile(
        "X-Sender: <>\r\nX-Receiver:  a@b.c \r\nx-receiver: d@e.f\r\nX-Receiver-Note: 1\r\n\r\nbody", envelope,
        message));
    EXPECT_EQ(envelope.sender, "");
    EXPECT_EQ(envelope.recipients, (std::vector<std::string>{"a@b.c", "d@e.f"}));
    EXPECT_EQ(message, "X-Receiver-Note: 1\r\n\r\nbody");
    // Writing uses lowercase names and angle brackets, so these bytes differ from the ones read.
    EXPECT_EQ(Platform::FormatPickupFile(envelope, message),
              "x-sender: <>\r\nx-receiver: <a@b.c>\r\nx-receiver: <d@e.f>\r\nX-Receiver-Note: 1\r\n\r\nbody");

    // Every address is written in angle brackets and read back as it was:
    // a quoted local part with blanks (or a '>') stays whole.
    for (const std::string address : {"anna@example.com", "\"bob smith\"@example.org", "\"a>b\"@example.org",
                                      "j\xC3\xB3zef@example.pl", "<bob@example.org>"}) {
        SCOPED_TRACE(address);
        // The address is used both as the sender and as the first receiver.
        const std::string bytes = Platform::FormatPickupFile({address, {address, "x@y.z"}}, "Subject: s\r\n\r\nb");
        ASSERT_TRUE(Platform::ParsePickupFile(bytes, envelope, message)) << bytes;
        // An address given already in brackets is expected back without them; every other address
        // comes back unchanged.
        const std::string bare = address.front() == '<' ? address.substr(1, address.size() - 2) : address;
        EXPECT_EQ(envelope.sender, bare);
        EXPECT_EQ(envelope.recipients, (std::vector<std::string>{bare, "x@y.z"}));
        EXPECT_EQ(message, "Subject: s\r\n\r\nb");
        // Formatting what was parsed gives the same bytes again, so the written form is stable
        // over a round trip.
        EXPECT_EQ(Platform::FormatPickupFile(envelope, message), bytes);
    }

    // A file with a sender but no receiver is rejected, and so is one with no envelope lines at
    // all.
    EXPECT_FALSE(Platform::ParsePickupFile("x-sender: a@b.c\r\nSubject: no receiver\r\n\r\n", envelope, message));
    EXPECT_FALSE(Platform::ParsePickupFile("Subject: x\r\n\r\n", envelope, message));
    EXPECT_TRUE(Platform::IsPickupFileName("0F2E.eml"));
    EXPECT_FALSE(Platform::IsPickupFileName(".0F2E.tmp"));
    EXPECT_FALSE(Platform::IsPickupFileName(".0F2E.eml"));
}

// A pickup file loaded through an ADO stream (as a resubmission does) is sent
// to its own envelope, not to the addresses of its header; opened as a plain
// IStream, the same bytes are all message.
TEST_F(PickupTest, APickupFileThroughAnAdoStreamKeepsItsEnvelope)
{
    // Bare addresses, and only zoe as receiver, unlike the header's recipients.
    const std::string envelope = "x-sender: anna@example.com\r\nx-receiver: zoe@example.org\r\n";
    const std::string file = m_folder + "/resubmit.eml";
    // The temporary ofstream is closed at the end of this statement, before LoadFromFile reads the
    // file.
    std::ofstream(file, std::ios::binary) << envelope + kMessage;

    // The message starts with other content, which OpenObject below replaces.
    CComPtr<IMessage> message = Message("Subject: replaced\r\n\r\nx\r\n");
    CComPtr<_Stream> stream;
    ASSERT_EQ(CoCreateInstance(CLSID_Stream, nullptr, CLSCTX_ALL, IID__Stream, reinterpret_cast<void**>(&stream)),
              S_OK);
    ASSERT_EQ(stream->LoadFromFile(CComBSTR(Platform::Utf8ToUtf16(file))), S_OK);
    CComPtr<IDataSource> dataSource;
    message->get_DataSource(&dataSource);
    // Opened under "_Stream", the x-sender and x-receiver lines are read as the envelope instead
    // of as header fields.
    ASSERT_EQ(dataSource->OpenObject(stream, CComBSTR(u"_Stream")), S_OK);
    // The source file is removed before Send, so Files() below sees only the file that Send wrote.
    std::filesystem::remove(file);
    ASSERT_EQ(message->Send(), S_OK);

    const auto files = Files();
    ASSERT_EQ(files.size(), 1u);
    std::ifstream sent(files[0], std::ios::binary);
    std::stringstream bytes;
    bytes << sent.rdbuf();
    std::string delivered = kMessage;
    delivered.erase(delivered.find("Bcc: "), std::string("Bcc: eve@example.org\r\n").size());
    // Written back in the one form: the addresses in angle brackets.
    EXPECT_EQ(bytes.str(), "x-sender: <anna@example.com>\r\nx-receiver: <zoe@example.org>\r\n" + delivered);

    // The same bytes through IStream: the envelope lines are header fields.
    std::filesystem::remove(files[0]);
    // Through IStream the envelope lines become header fields and the envelope is built from the
    // header, so the file starts with a new bracketed envelope naming bob.
    ASSERT_EQ(Message(envelope + kMessage)->Send(), S_OK);
    std::ifstream again(Files().at(0), std::ios::binary);
    std::stringstream plain;
    plain << again.rdbuf();
    EXPECT_EQ(plain.str().find("x-sender: <anna@example.com>\r\nx-receiver: <bob@example.org>\r\n"), 0u)
        << plain.str();
}

}  // namespace

namespace {

// The SMTP service delivers messages on several threads at once: each one
// is told only the copies its own sinks wrote.
TEST_F(PickupTest, EachThreadIsToldTheFilesItWroteItself)
{
    // Clears whatever this thread's list still held from earlier tests.
    Platform::TakePickupFilesWritten();
    std::string mine, theirs;
    // WritePickupFile returns 0 on success and gives the written file's name through its last
    // argument.
    ASSERT_EQ(Platform::WritePickupFile(m_folder, {"a@example.com", {"b@example.org"}}, "x\r\n", &mine), 0u);
    // The other thread's write is recorded in that thread's own list, which it takes itself.
    std::thread([&] {
        Platform::WritePickupFile(m_folder, {"c@example.com", {"d@example.org"}}, "y\r\n", &theirs);
        EXPECT_EQ(Platform::TakePickupFilesWritten(), std::vector<std::string>{theirs});
    }).join();
    // This thread is told only about its own file.
    EXPECT_EQ(Platform::TakePickupFilesWritten(), std::vector<std::string>{mine});
}

}  // namespace
