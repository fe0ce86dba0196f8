/*
 * Tests that the sender writes a copy of a received TNEF message as a pickup file. The copy holds
 * the received header minus some fields, a fresh resubmission marker, an envelope sender and
 * recipients, and the stream byte for byte. Each test gets a private temporary folder that serves
 * as module folder, machine registry file location and pickup folder. The host name is fixed and a
 * counting GUID generator is installed. The tests parse the pickup file and read the recorded log.
 * They also check that the private Temp folder is left empty, including when CDO or the copy
 * fails.
 */
#include "message/CMailSenderEx.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>

#include "base/KvException.h"
#include "message/CResubmissionToken.h"
#include "message/tests/MessageTestSupport.h"
#include "platform/cdo/PickupFile.h"
#include "platform/com/ComApi.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/MailMsgLoader.h"
#include "platform/win32/Guid.h"
#include "platform/win32/HostName.h"
#include "platform/win32/Module.h"
#include "rules/tests/support/FakeServices.h"

namespace fs = std::filesystem;

namespace {

using MessageTest::RecordingLog;

// Reads the file in binary mode, so CR LF pairs and zero bytes are compared exactly as written.
std::string ReadAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Returns the folder's entries sorted. A missing folder gives an empty list rather than throwing,
// because the error-code overload is used.
std::vector<fs::path> FilesIn(const fs::path& folder)
{
    std::vector<fs::path> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Binary TNEF-like bytes with what dot-stuffing or line-end conversion would
// change: CR LF '.', lone CR and LF, zero bytes.
const std::string kTnef("\x78\x9f\x3e\x22\x01\x00\r\n.\r\n..\n\r\x00\xff.\r\n", 19);

// The header the sender receives. The expected copy lacks X-Receiver and this X-Kv-Internal, and
// gets its own X-Kv-Internal after the last kept field.
const char kHeader[] = "Received: from client.example.com by mail.example.com\r\n"
                       "X-Receiver: spy@example.net\r\n"
                       "From: Anna <anna@example.com>\r\n"
                       "To: Bob <bob@example.org>\r\n"
                       "Cc: carol@example.org\r\n"
                       "Subject: Offer\r\n"
                       "Message-ID: <old@example.com>\r\n"
                       "X-Kv-Internal: 1\r\n"
                       "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
                       "Content-Transfer-Encoding: binary\r\n";

class CMailSenderExTest : public testing::Test {
protected:
    void SetUp() override
    {
        // mkdtemp replaces the trailing X characters in place, so the pattern string becomes the
        // new folder's path.
        std::string pattern = (fs::temp_directory_path() / "kvsender-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        Platform::SetModuleFolderForTests(m_folder.string());
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, (m_folder / "registry.reg").string());
        Platform::SetHostNameForTests("mail.example.com");
        // The counter is shared by every copy of the lambda. Successive GUIDs therefore start
        // A0000001, A0000002 and so on, which fixes the pickup file names the tests expect.
        const auto next = std::make_shared<DWORD>(0);
        Platform::SetGuidGeneratorForTests([next]() {
            GUID guid{};
            guid.Data1 = 0xA0000000u + ++*next;
            return guid;
        });
        fs::create_directories(m_folder / "Pickup");
        m_services = new TestSupport::FakeServicesContainer();
        m_log = RecordingLog::Create();
    }
    // Each override set in SetUp is cleared before the folder is removed.
    void TearDown() override
    {
        Platform::SetGuidGeneratorForTests(nullptr);
        Platform::SetHostNameForTests("");
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
        Platform::SetModuleFolderForTests("");
        fs::remove_all(m_folder);
    }

    // Stores the header text, an empty line and the TNEF bytes as a message, then parses its
    // header as the sender will receive it.
    CRefCountPtr<CInetMailHeader> Header(const std::string& text)
    {
        const std::string content = text + "\r\n" + kTnef;
        MailMsgEnvelope envelope;
        envelope.senderSmtp = CStringA("anna@example.com");
        CComPtr<IMailMsgProperties> message;
        EXPECT_EQ(Platform::CreateMailMsg(content, envelope, &message), S_OK);
        CRefCountPtr<CInetMailHeader> header(new CInetMailHeader());
        header->LoadFromMailMsg(message);
        return header;
    }

    // The sender gets the raw stream in its own buffer. The envelope sender has blanks and
    // capitals, and the recipients include an empty one.
    void Send(const std::string& header = kHeader, CStrVector recipients = Recipients())
    {
        CRefCountPtr<KvMemoryBuffer> data(new KvMemoryBuffer());
        data->Write(kTnef.data(), static_cast<DWORD>(kTnef.size()));
        CMailSenderEx sender(Header(header), data, CComPtr<ILogFile>(m_log.p),
                             CComPtr<IServicesContainer>(m_services.p), " Anna@Example.com ", recipients);
        sender.Send();
    }

    static CStrVector Recipients()
    {
        CStrVector recipients;
        recipients.push_back(" Bob@Example.org");
        recipients.push_back("");
        recipients.push_back("dave@example.org "); // a blind copy
        return recipients;
    }

    // The configuration the sender keeps in the container.
    void Configure(LONG sendUsing, const std::string& pickupFolder)
    {
        // Registers a CDO configuration with a chosen send method and pickup folder in the
        // services container, where the sender looks for it.
        CComPtr<IConfiguration> configuration;
        ASSERT_EQ(configuration.CoCreateInstance(CLSID_Configuration), S_OK);
        CComPtr<Fields> fields;
        configuration->get_Fields(&fields);
        CComPtr<Field> method, folder;
        fields->get_Item(CComVariant(cdoSendUsingMethod), &method);
        method->put_Value(CComVariant(sendUsing));
        fields->get_Item(CComVariant(cdoSMTPServerPickupDirectory), &folder);
        folder->put_Value(CComVariant(pickupFolder.c_str()));
        fields->Update();
        m_services->AddService(IID_IConfiguration, configuration);
    }

    // True only when a whole recorded log line equals the text.
    bool Logged(const std::string& text) const
    {
        for (const auto& line : m_log->lines)
            if (line.text == text)
                return true;
        return false;
    }

    // The one pickup file, parsed.
    void ReadPickup(Platform::PickupEnvelope& envelope, std::string& message, fs::path* path = nullptr)
    {
        const std::vector<fs::path> files = FilesIn(m_folder / "Pickup");
        ASSERT_EQ(files.size(), 1u);
        ASSERT_TRUE(Platform::IsPickupFileName(files[0].filename().string())) << files[0];
        ASSERT_TRUE(Platform::ParsePickupFile(ReadAll(files[0]), envelope, message));
        if (path)
            *path = files[0];
    }

    fs::path m_folder;
    CComPtr<TestSupport::FakeServicesContainer> m_services;
    CComPtr<RecordingLog> m_log;
};

// The copy keeps the received header (To and Cc as they were, and the
// sender's Message-ID) with this installation's marker; its recipients, blind copies
// included, travel in the envelope; the stream goes out byte for byte.
TEST_F(CMailSenderExTest, TheCopyGoesToTheEnvelopeWithItsOwnMarker)
{
    Send();
    Platform::PickupEnvelope envelope;
    std::string message;
    ASSERT_NO_FATAL_FAILURE(ReadPickup(envelope, message));
    // The envelope sender is trimmed but keeps its case. Recipients are trimmed and lowered, and
    // the empty one is dropped.
    EXPECT_EQ(envelope.sender, "Anna@Example.com");
    EXPECT_EQ(envelope.recipients, (std::vector<std::string>{"bob@example.org", "dave@example.org"}));

    const std::string messageId = "<old@example.com>";
    const std::string expectedHeader = "Received: from client.example.com by mail.example.com\r\n"
                                       "From: Anna <anna@example.com>\r\n"
                                       "To: Bob <bob@example.org>\r\n"
                                       "Cc: carol@example.org\r\n"
                                       "Subject: Offer\r\n"
                                       "Message-ID: " +
                                       messageId +
                                       "\r\n"
                                       "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
                                       "Content-Transfer-Encoding: binary\r\n";
    ASSERT_EQ(message.substr(0, expectedHeader.size()), expectedHeader);
    const std::string rest = message.substr(expectedHeader.size());
    const std::string marker = "X-Kv-Internal: ";
    ASSERT_EQ(rest.substr(0, marker.size()), marker);
    const size_t end = rest.find("\r\n");
    // The marker value is verified against the copy's Message-ID, so the two must match.
    EXPECT_TRUE(
        CResubmissionToken().Verify(rest.substr(marker.size(), end - marker.size()).c_str(), messageId.c_str()));
    // The header ends right after the marker line. Then come the empty line and the TNEF stream,
    // with no dot-stuffing or line-end change.
    EXPECT_EQ(rest.substr(end), "\r\n\r\n" + kTnef);
    // The blind-copy recipient appears only in the envelope, never in the message text.
    EXPECT_EQ(message.find("dave@"), std::string::npos);

    EXPECT_TRUE(Logged("Message submitted."));
    // The private folder is left empty.
    struct stat info { };
    ASSERT_EQ(stat((m_folder / "Temp").c_str(), &info), 0);
    // The Temp folder is made with owner-only permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_TRUE(FilesIn(m_folder / "Temp").empty());
}

// Without a Message-ID (or with an empty one) the copy gets one, so that its
// marker can be checked: in the sender's domain, never the machine's name.
TEST_F(CMailSenderExTest, ACopyWithoutMessageIdGetsOneInTheSendersDomain)
{
    for (const std::string empty : {"", "Message-ID:  \r\n"}) {
        Send("From: anna@example.com\r\nSubject: x\r\n" + empty);
        Platform::PickupEnvelope envelope;
        std::string message;
        fs::path path;
        ASSERT_NO_FATAL_FAILURE(ReadPickup(envelope, message, &path));
        // Each pass removes its pickup file, so ReadPickup again finds exactly one.
        fs::remove(path);
        // The generated ID goes right after the received fields and begins with the first test
        // GUID, A0000001.
        EXPECT_EQ(message.rfind("From: anna@example.com\r\nSubject: x\r\nMessage-ID: <A000000", 0), 0u) << message;
        const size_t id = message.find("Message-ID: ");
        const std::string line = message.substr(id, message.find("\r\n", id) - id);
        // The rest of that GUID is zero, so the ID ends in its last zero group followed by the
        // sender's domain.
        EXPECT_NE(line.find("-000000000000@example.com>"), std::string::npos) << line;
        EXPECT_EQ(message.find("Message-ID:", id + 1), std::string::npos) << "one Message-ID";
    }
}

TEST_F(CMailSenderExTest, TheConfigurationIsMadeOnceForTheProcess)
{
    Send();
    Send();
    // Two sends register a configuration in the services container only once.
    EXPECT_EQ(m_services->adds, 1);
    EXPECT_EQ(FilesIn(m_folder / "Pickup").size(), 2u);
    // The log names send method 1 and the pickup folder under the module folder.
    EXPECT_TRUE(Logged("SMTP Server config: '1' - '" + (m_folder / "Pickup").string() + "'"));
}

// CDO cannot send (a send method it does not offer): the file itself goes
// into the pickup folder, under the name it had.
TEST_F(CMailSenderExTest, WhenCdoFailsTheFileGoesIntoThePickupFolder)
{
    // cdoSendUsingPort is refused, which forces the fallback file copy.
    Configure(cdoSendUsingPort, (m_folder / "Pickup").string());
    Send();
    Platform::PickupEnvelope envelope;
    std::string message;
    fs::path path;
    ASSERT_NO_FATAL_FAILURE(ReadPickup(envelope, message, &path));
    // The copied file keeps the name made from the first GUID.
    EXPECT_EQ(path.filename(), "{A0000001-0000-0000-0000-000000000000}.eml");
    // The fallback file still holds both non-empty recipients in its envelope.
    EXPECT_EQ(envelope.recipients.size(), 2u);
    EXPECT_TRUE(Logged("Error submitting message: Only sending through the pickup folder (sendusing 1) is supported. "
                       "- Not implemented"))
        << (m_log->lines.empty() ? "" : m_log->lines.back().text);
    // The file is written under Temp first and then copied, and Temp is empty afterwards.
    EXPECT_TRUE(Logged("Copying file from '" + (m_folder / "Temp" / path.filename()).string() + "' to '" +
                       path.string() + "'"));
    EXPECT_TRUE(FilesIn(m_folder / "Temp").empty());
    // Counted as this process's copy, as a file the pickup writer makes.
    const std::vector<std::string> noted = Platform::TakePickupFilesWritten();
    ASSERT_FALSE(noted.empty());
    EXPECT_EQ(fs::path(noted.back()).filename(), path.filename());
}

TEST_F(CMailSenderExTest, FailuresLeaveNoFileBehind)
{
    // Returns the error text of a failed send, or a fixed text when Send returns normally.
    const auto failure = [this]() -> std::string {
        try {
            Send();
        } catch (const Error::KvException& e) {
            return e.GetErrorText().str();
        }
        return "no failure";
    };

    // An empty pickup folder path fails with its own text.
    Configure(cdoSendUsingPort, "");
    EXPECT_EQ(failure(), "Empty pickup dir path.");
    // RemoveAll drops the first configuration so that the next one is the one used.
    m_services->RemoveAll();
    Configure(cdoSendUsingPort, (m_folder / "missing").string());
    EXPECT_NE(failure().find("Failed to copy file."), std::string::npos);
    EXPECT_TRUE(FilesIn(m_folder / "Temp").empty());

    // The private folder cannot be made: nothing is written.
    fs::remove_all(m_folder / "Temp");
    // A plain file named Temp blocks making the private folder, so writing the message file under
    // it fails.
    std::ofstream(m_folder / "Temp") << "a file";
    EXPECT_NE(failure().find("Failed to write to file '" + (m_folder / "Temp").string() + "/{"), std::string::npos);
    fs::remove(m_folder / "Temp");

    // Nobody to send to.
    CRefCountPtr<KvMemoryBuffer> data(new KvMemoryBuffer());
    // The data buffer is empty and no services container is given. An empty recipient list must
    // make the send throw and write nothing to the pickup folder.
    CMailSenderEx noRecipients(Header(kHeader), data, CComPtr<ILogFile>(m_log.p), nullptr, "a@example.com", {});
    EXPECT_THROW(noRecipients.Send(), Error::KvExceptionText);
    EXPECT_TRUE(FilesIn(m_folder / "Pickup").empty());
}

} // namespace
