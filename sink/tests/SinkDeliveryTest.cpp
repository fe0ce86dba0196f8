// The whole road through the programs: KvSmtpSvc registers the built sink
// module of an installation folder and delivers messages through it, with a
// stand-in for the processing library.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>

#include "platform/smtpsvc/tests/support/TestInstallation.h"

namespace {

using SmtpSvcTest::FinishKvSmtpSvc;
using SmtpSvcTest::ListFolder;
using SmtpSvcTest::ReadFile;
using SmtpSvcTest::ReadOnlyFile;
using SmtpSvcTest::StartKvSmtpSvc;
using SmtpSvcTest::TestInstallation;
using SmtpSvcTest::WriteFile;

const std::string kEnvelope = "x-sender: <anna@example.com>\r\nx-receiver: <bob@outside.org>\r\n";
const std::vector<std::string> kDeliver = {"deliver", "--sender=anna@example.com", "--recipient=bob@outside.org",
                                           "--local-domain=example.com", "--sender-dn=cn=Anna,dc=example,dc=com"};

std::string Message(const std::string& extraHeader = std::string())
{
    return "From: anna@example.com\nTo: bob@outside.org\nSubject: Hello\n" + extraHeader + "\nHi Bob.\n";
}

std::string AsCrLf(const std::string& text)
{
    std::string converted;
    for (const char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

class SinkDeliveryTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_installation.Install(STUB_PROCESSOR, "KvOrdzProc.so");
        const auto result = m_installation.Run({"register", "KvOrdzSink.so"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    TestInstallation::Result Deliver(const std::string& message, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = kDeliver;
        args.insert(args.end(), more.begin(), more.end());
        return m_installation.Run(args, message);
    }

    TestInstallation m_installation;
};

TEST_F(SinkDeliveryTest, AProcessedMessageGoesOutWithItsFooter)
{
    const auto result = Deliver(Message());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + AsCrLf(Message()) + "-- stub footer\r\n");
    const std::string log = ReadOnlyFile(m_installation.Path("Logs"));
    EXPECT_NE(log.find(" Instantiating event sink object.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Stub processor: ok\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Shutting down global objects container.\r\n"), std::string::npos) << log;
}

TEST_F(SinkDeliveryTest, AProgramGetsWhatTheFolderGets)
{
    const std::string recorded = m_installation.Path("recorded");
    WriteFile(recorded + "/.keep", "");
    const auto result = Deliver(Message(), {"--", "/bin/sh", KV_RECORD_DELIVERY_SCRIPT, recorded, "-G", "-i", "-f",
                                            "%sender%", "--", "%recipients%"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(recorded + "/message.eml"), AsCrLf(Message()) + "-- stub footer\r\n");
    EXPECT_EQ(ReadFile(recorded + "/args.txt"), "-G\n-i\n-f\nanna@example.com\n--\nbob@outside.org\n");
}

TEST_F(SinkDeliveryTest, WhenProcessingFailsTheMessageGoesOutUnchanged)
{
    // The stand-in changes the content before it reports the failure.
    const std::string message = Message("X-Stub: fail\n");
    auto result = Deliver(message);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("processing failed; the message goes out unchanged"), std::string::npos) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + message);

    // Without the processing library: the same.
    std::remove(m_installation.Path("Output/" + ListFolder(m_installation.Path("Output"))[0]).c_str());
    std::remove(m_installation.Path("KvOrdzProc.so").c_str());
    result = Deliver(Message());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + Message());
    EXPECT_NE(ReadOnlyFile(m_installation.Path("Logs")).find("Error: Error in post categorize event. Failed to load "),
              std::string::npos);
}

TEST_F(SinkDeliveryTest, AReplacedMessageIsDeliveredAsItsCopyFromThePickupFolder)
{
    auto result = Deliver(Message("X-Stub: replace\n"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(ListFolder(m_installation.Path("Pickup")).empty());
    const std::string delivered = ReadOnlyFile(m_installation.Path("Output"));
    EXPECT_NE(delivered.find("X-Kv-Internal: stub\r\n"), std::string::npos) << delivered;
    EXPECT_EQ(delivered.substr(delivered.size() - 16), "-- stub footer\r\n");
    EXPECT_EQ(delivered.rfind(kEnvelope, 0), 0u);

    // Aborted without a copy: the message is not lost.
    std::remove(m_installation.Path("Output/" + ListFolder(m_installation.Path("Output"))[0]).c_str());
    result = Deliver(Message("X-Stub: abort-only\n"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + Message("X-Stub: abort-only\n"));
}

TEST_F(SinkDeliveryTest, AReplacedMessageWhoseCopyCannotGoOutIsLeftToTheMailServer)
{
    // The mail server retries the message itself, so its copy must not stay
    // behind to go out a second time; another waiting file stays.
    WriteFile(m_installation.Path("Pickup/waiting.eml"), kEnvelope + AsCrLf(Message()));
    const auto result = Deliver(Message("X-Stub: replace\n"), {"--", "/bin/false"});
    EXPECT_EQ(result.exitCode, 75) << result.err;
    EXPECT_NE(result.err.find("its processed copy could not be delivered"), std::string::npos) << result.err;
    EXPECT_EQ(ListFolder(m_installation.Path("Pickup")), std::vector<std::string>{"waiting.eml"});
}

// A process killed after a sink dropped the copy that replaces the message:
// the mail server tries the message again, so the copy it left must not go
// out as well.
TEST_F(SinkDeliveryTest, ACopyLeftByAProcessThatDiedIsSetAsideAndTheRetriedMessageGoesOutOnce)
{
    ASSERT_EQ(mkfifo(m_installation.Path("gate").c_str(), 0600), 0);
    const pid_t delivering = StartKvSmtpSvc(m_installation.Folder(), kDeliver, Message("X-Stub: replace-and-hang\n"));
    EXPECT_EQ(ReadFile(m_installation.Path("gate")), "copied\n");
    ASSERT_EQ(kill(delivering, SIGKILL), 0);
    FinishKvSmtpSvc(m_installation.Folder(), delivering);
    const std::vector<std::string> left = ListFolder(m_installation.Path("Pickup"));
    ASSERT_EQ(left.size(), 1u);
    const std::string copy = left[0].substr(1, left[0].find(".eml.") + 3);

    const auto result = Deliver(Message("X-Stub: replace\n"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("pickup file " + copy + ".orphaned: a copy held by process " +
                              std::to_string(delivering) + ", which ended before it delivered it"),
              std::string::npos)
        << result.err;
    const std::string delivered = ReadOnlyFile(m_installation.Path("Output"));
    EXPECT_NE(delivered.find("X-Stub: replace\r\n"), std::string::npos) << delivered;
    EXPECT_EQ(ListFolder(m_installation.Path("Pickup")), std::vector<std::string>{copy + ".orphaned"});
}

TEST_F(SinkDeliveryTest, AfterUnregisteringNoSinkRuns)
{
    const auto unregistered = m_installation.Run({"unregister", "KvOrdzSink.so"});
    ASSERT_EQ(unregistered.exitCode, 0) << unregistered.err;
    EXPECT_NE(ReadFile(m_installation.Path("register.log")).find("KvOrdanza Unregistration\r\n"), std::string::npos);
    const auto result = Deliver(Message());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("no sink is bound"), std::string::npos) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + Message());
}

TEST(SinkRegistrationCommandTest, FailuresHaveTheirExitCodes)
{
    TestInstallation installation;
    EXPECT_EQ(installation.Run({"register"}).exitCode, 64);
    EXPECT_EQ(installation.Run({"register", "Missing.so"}).exitCode, 66);
    EXPECT_EQ(installation.Run({"register", "libKvOrdzReg.so"}).exitCode, 70);  // no DllRegisterServer
    // One source of another number: the binding fails, and so does the command.
    WriteFile(installation.Path("registry.reg"),
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza\\SmtpSvc]\n\"VirtualServers\"=\"2\"\n");
    const auto result = installation.Run({"register", "KvOrdzSink.so"});
    EXPECT_EQ(result.exitCode, 70);
    EXPECT_NE(result.err.find("SMTP Virtual Service # 1 Source not present...exiting."), std::string::npos)
        << result.err;
}

}  // namespace
