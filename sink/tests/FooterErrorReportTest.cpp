// What an administrator sees of an error that costs a message its footer:
// KvSmtpSvc with the registered sink and the real processing library, run
// in this process on a sample installation so that the system log can be
// watched. The message still goes out once; the cause is in the system log
// once, in its own words.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/eventlog/EventLog.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/DeliverCommand.h"
#include "platform/win32/Module.h"
#include "sink/tests/support/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using SinkTest::SampleMessage;
using SmtpSvcTest::ReadFile;
using SmtpSvcTest::WriteFile;

const std::string kSampleFile = KV_SOURCE_DIR "/scripts/sample/message.eml";

class FooterErrorReportTest : public testing::Test {
protected:
    void SetUp() override
    {
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_installation.Path("registry.reg"));
        Platform::SetModuleFolderForTests(m_installation.Folder());
        m_previousHook = Platform::SetEventReportHookForTests(
            [this](const Platform::ReportedEvent& event) { m_events.push_back(event.message); });
    }
    void TearDown() override
    {
        Platform::SetEventReportHookForTests(m_previousHook);
        Platform::SetModuleFolderForTests("");
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
    }

    // The sample message (or `file`) from Anna to Bob; the exit code,
    // standard error in m_err.
    int Deliver(const std::string& file = kSampleFile)
    {
        std::vector<std::string> args = SinkTest::SampleSenderOptions();
        args.insert(args.end(), {"--recipient=bob@example.org", "--output=" + m_installation.Path("Output"), file});
        std::ostringstream out;
        m_err.str("");
        return SmtpSvc::RunDeliver(args, out, m_err);
    }

    // The system-log lines that say `text`.
    size_t EventsWith(const std::string& text) const
    {
        size_t count = 0;
        for (const std::string& event : m_events)
            count += event.find(text) != std::string::npos;
        return count;
    }

    SinkTest::SampleInstallation m_installation;
    std::vector<std::string> m_events;
    std::ostringstream m_err;
    Platform::EventReportHook m_previousHook;
};

TEST_F(FooterErrorReportTest, ADamagedSettingsFileIsReportedOnceAndTheMessageGoesOutOnceUnchanged)
{
    // As set up, the message gets its footer and nothing is reported.
    EXPECT_EQ(Deliver(), 0) << m_err.str();
    std::vector<std::string> delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0].find("Sales Manager"), std::string::npos);
    EXPECT_TRUE(m_events.empty()) << m_events.front();

    const std::string settings = m_installation.Path("settings.dat");
    WriteFile(settings, ReadFile(settings).substr(0, 100));
    const std::string cause = "footer processing met an error: The settings file '" + settings + "' is damaged";
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(Deliver(), 0) << m_err.str();
        delivered = m_installation.TakeDelivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_TRUE(delivered[0] == SampleMessage()) << delivered[0];
        EXPECT_NE(m_err.str().find(cause), std::string::npos) << m_err.str();
    }
    EXPECT_EQ(EventsWith(cause), 1u);
    EXPECT_EQ(m_events.size(), 1u) << m_events.back();
}

TEST_F(FooterErrorReportTest, AMissingSettingsFileIsReported)
{
    std::filesystem::remove(m_installation.Path("settings.dat"));
    EXPECT_EQ(Deliver(), 0) << m_err.str();
    const std::vector<std::string> delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0] == SampleMessage()) << delivered[0];
    const std::string cause = "footer processing met an error: There is no settings file '" +
                              m_installation.Path("settings.dat") + "'";
    EXPECT_NE(m_err.str().find(cause), std::string::npos) << m_err.str();
    EXPECT_EQ(EventsWith(cause), 1u);
}

// A directory file that holds no entry (emptied, or cut short) is damaged,
// not a directory without users: the rule for Anna cannot be decided, so no
// other rule takes its place, and the message goes out as it came.
TEST_F(FooterErrorReportTest, AnEmptyEmbeddedDirectoryIsReportedAndNoOtherRuleTakesItsPlace)
{
    ASSERT_EQ(m_installation.Settings({"enable", "3"}).exitCode, 0);
    const std::string directory = m_installation.Path("Data/directory.ldif");
    for (const char* empty : {"", "version: 1\n", "# moved to the server\n"}) {
        SCOPED_TRACE(empty);
        WriteFile(directory, empty);
        EXPECT_EQ(Deliver(), 0) << m_err.str();
        const std::vector<std::string> delivered = m_installation.TakeDelivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_TRUE(delivered[0] == ReadFile(kSampleFile)) << delivered[0];
        EXPECT_NE(m_err.str().find("Directory file '" + directory + "': holds no entry"), std::string::npos)
            << m_err.str();
    }
}

// The rule asks whether Anna is one of ours, which a directory that cannot
// be read cannot say: the message goes out as it came, with the cause.
TEST_F(FooterErrorReportTest, AnUnusableEmbeddedDirectoryIsReportedByItsFileAndLine)
{
    const std::string directory = m_installation.Path("Data/directory.ldif");
    WriteFile(directory, ReadFile(directory) + "\ndn: CN=Broken,DC=example,DC=com\nno colon here\n");
    EXPECT_EQ(Deliver(), 0) << m_err.str();
    const std::vector<std::string> delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(delivered[0] == ReadFile(kSampleFile)) << delivered[0];
    EXPECT_EQ(EventsWith("Directory file '" + directory + "': line "), 1u) << m_err.str();
    EXPECT_EQ(EventsWith("processing failed; the message goes out unchanged"), 1u) << m_err.str();
    EXPECT_EQ(EventsWith("LDAP server"), 0u) << m_err.str();
    EXPECT_EQ(m_events.size(), 2u) << m_err.str();
}

// A charset's name is the sender's text: in the system log, as on standard
// error, its controls (OSC, CSI, C1 as UTF-8 and as a bare byte) are
// escaped.
TEST_F(FooterErrorReportTest, AMessagesCharsetReachesTheSystemLogEscaped)
{
    const std::string message = m_installation.Path("charset.eml");
    WriteFile(message, "From: anna@example.com\r\nTo: bob@example.org\r\nSubject: Hi\r\nMIME-Version: 1.0\r\n"
                       "Content-Type: text/plain; charset=\"x\x1b]0;owned\x07\x1b[2J\xc2\x9b" "6n\x9b" "c\"\r\n\r\n"
                       "Hi Bob.\r\n");
    EXPECT_EQ(Deliver(message), 0) << m_err.str();
    EXPECT_EQ(m_installation.TakeDelivered().size(), 1u);
    EXPECT_EQ(EventsWith("charset 'x\\x1b]0;owned\\x07\\x1b[2J"), 1u) << m_err.str();
    std::vector<std::string> texts = m_events;
    texts.push_back(m_err.str());
    for (const std::string& text : texts)
        for (const char* control : {"\x1b", "\x07", "\xc2\x9b", "\x9b"})
            EXPECT_EQ(text.find(control), std::string::npos) << text;
}

// A lookup that failed is not remembered: once the directory is mended, the
// next message from the same sender gets its footer. The resident service
// keeps the sink and its directory cache loaded; so does this test.
TEST_F(FooterErrorReportTest, AfterTheDirectoryIsMendedTheNextMessageIsFooted)
{
    const HMODULE sink = LoadLibraryA(m_installation.Path("KvOrdzSink.so").c_str());
    ASSERT_NE(sink, nullptr);
    const std::string directory = m_installation.Path("Data/directory.ldif");
    const std::string sound = ReadFile(directory);
    WriteFile(directory, sound + "\ndn: CN=Broken,DC=example,DC=com\nno colon here\n");
    EXPECT_EQ(Deliver(), 0) << m_err.str();
    std::vector<std::string> delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].find("Sales Manager"), std::string::npos);

    WriteFile(directory, sound);
    EXPECT_EQ(Deliver(), 0) << m_err.str();
    delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0].find("Sales Manager"), std::string::npos) << m_err.str();
    FreeLibrary(sink);
}

TEST_F(FooterErrorReportTest, ALogThatCannotBeWrittenIsReported)
{
    fs::remove_all(m_installation.Path("Logs"));
    WriteFile(m_installation.Path("Logs"), "a file where the folder should be");
    EXPECT_EQ(Deliver(), 0) << m_err.str();
    const std::vector<std::string> delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0].find("Sales Manager"), std::string::npos);
    EXPECT_EQ(EventsWith("The log file '" + m_installation.Path("Logs/")), 1u) << m_err.str();
}

// A full disk: the log file opens, but its lines are lost. A file-size
// limit below the log's size fails its writes as a full disk does, while the
// delivered message (a new, small file) is still written.
TEST_F(FooterErrorReportTest, ALogWhoseWritesFailIsReported)
{
    EXPECT_EQ(Deliver(), 0) << m_err.str();
    m_installation.TakeDelivered();
    int exitCode = -1;
    SinkTest::WithLogWritesFailing(m_installation, [&] { exitCode = Deliver(); });
    EXPECT_EQ(exitCode, 0) << m_err.str();
    const std::vector<std::string> delivered = m_installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0].find("Sales Manager"), std::string::npos);
    EXPECT_EQ(EventsWith("The log file '" + m_installation.Path("Logs/")), 1u) << m_err.str();
    EXPECT_NE(m_err.str().find("cannot be written: "), std::string::npos) << m_err.str();
}

}  // namespace
