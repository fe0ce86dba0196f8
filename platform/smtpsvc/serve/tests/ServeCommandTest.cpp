#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pwd.h>

#include <csignal>
#include <fstream>

#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"

namespace {

using SmtpSvc::NextHop;
using SmtpSvcTest::RecordingServer;
using SmtpSvcTest::TestInstallation;

int FreeLoopbackPort()
{
    const int probe = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    return ntohs(address.sin_port);
}

// Sends as the mail server would once the service listens (it is looked at
// every 20 ms for at most 30 s while it starts).
bool SendWhenListening(NextHop& client, const Platform::PickupEnvelope& envelope, const std::string& message,
                       std::string& error)
{
    for (int tries = 0; tries < 1500; ++tries) {
        error.clear();
        if (client.Send(envelope, message, error))
            return true;
        if (error.find("Couldn't connect") == std::string::npos)
            return false;
        poll(nullptr, 0, 20);
    }
    return false;
}

const std::string kMessage = "From: anna@example.com\r\nTo: bob@outside.org\r\nSubject: Hello\r\n\r\nHi Bob.\r\n";

TEST(ServeCommandTest, AMessageIsAcceptedOnlyOnceTheNextHopTookItAndSigtermEndsTheService)
{
    TestInstallation installation;
    RecordingServer nextHop;
    const int port = FreeLoopbackPort();
    const pid_t service = SmtpSvcTest::StartKvSmtpSvc(
        installation.Folder(), {"serve", "--listen=127.0.0.1:" + std::to_string(port),
                                "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint()),
                                "--local-domain=example.com", "--connections=2"});
    NextHop mailServer({"127.0.0.1", port});
    const Platform::PickupEnvelope envelope{"anna@example.com", {"bob@outside.org", "carl@example.com"}};
    std::string error;
    EXPECT_TRUE(SendWhenListening(mailServer, envelope, kMessage, error)) << error;

    nextHop.SetReply({451, "Error: queue file write error"});
    EXPECT_FALSE(mailServer.Send(envelope, kMessage, error));
    EXPECT_NE(error.find("reply 451"), std::string::npos) << error;

    ASSERT_EQ(kill(service, SIGTERM), 0);
    const auto result = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.out.find("KvSmtpSvc: stopping"), std::string::npos) << result.out;
    // Nothing is bound: the message goes on as it came, once.
    const auto received = nextHop.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].sender, envelope.sender);
    EXPECT_EQ(received[0].recipients, envelope.recipients);
    EXPECT_EQ(received[0].data, kMessage);
    EXPECT_NE(result.err.find("was not delivered: the next hop"), std::string::npos) << result.err;
}

TEST(ServeCommandTest, AWrongCommandLineANextHopThatLoopsBackOrAnAddressInUseEndsAtOnce)
{
    TestInstallation installation;
    auto result = installation.Run({"serve", "--listen=localhost:25"});
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("--listen: \"localhost:25\" is no ADDRESS:PORT"), std::string::npos) << result.err;

    result = installation.Run({"serve", "--listen=127.0.0.1:10025", "--next-hop=127.0.0.1:10025"});
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("is where this service listens"), std::string::npos) << result.err;

    RecordingServer taken;
    result = installation.Run({"serve", "--listen=" + SmtpSvc::FormatSmtpEndpoint(taken.Endpoint())});
    EXPECT_EQ(result.exitCode, 69);
    EXPECT_NE(result.err.find("cannot listen on"), std::string::npos) << result.err;
}

// The lines of /proc/PID/status that say who a process is.
std::string Identity(pid_t process)
{
    std::ifstream status("/proc/" + std::to_string(process) + "/status");
    std::string line, identity;
    while (std::getline(status, line))
        if (line.rfind("Uid:", 0) == 0 || line.rfind("Gid:", 0) == 0 || line.rfind("Groups:", 0) == 0 ||
            line.rfind("CapEff:", 0) == 0 || line.rfind("CapPrm:", 0) == 0)
            identity += line + "\n";
    return identity;
}

TEST(ServeCommandTest, StartedAsRootItRefusesToRunWithoutAUserAndOtherwiseRunsAsThatUserOnly)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    TestInstallation installation;
    const int port = FreeLoopbackPort();
    const std::string listen = "--listen=127.0.0.1:" + std::to_string(port);

    auto refused = SmtpSvcTest::RunInstalledProgram(installation.Folder(), "KvSmtpSvc", {"serve", listen});
    EXPECT_EQ(refused.exitCode, 77);
    EXPECT_NE(refused.err.find("started as root; name the user to run as with --user=NAME"), std::string::npos)
        << refused.err;
    refused = SmtpSvcTest::RunInstalledProgram(installation.Folder(), "KvSmtpSvc", {"serve", listen, "--user=root"});
    EXPECT_EQ(refused.exitCode, 77);
    EXPECT_NE(refused.err.find("is root"), std::string::npos) << refused.err;

    RecordingServer nextHop;
    const pid_t service = SmtpSvcTest::StartKvSmtpSvc(
        installation.Folder(),
        {"serve", listen, "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint()),
         std::string("--user=") + SmtpSvcTest::kServeTestUser});
    NextHop mailServer({"127.0.0.1", port});
    std::string error;
    EXPECT_TRUE(SendWhenListening(mailServer, {"anna@example.com", {"bob@outside.org"}}, kMessage, error)) << error;
    const struct passwd* user = getpwnam(SmtpSvcTest::kServeTestUser);
    ASSERT_NE(user, nullptr);
    const std::string uid = std::to_string(user->pw_uid), gid = std::to_string(user->pw_gid);
    const std::string identity = Identity(service);
    EXPECT_NE(identity.find("Uid:\t" + uid + "\t" + uid + "\t" + uid + "\t" + uid + "\n"), std::string::npos)
        << identity;
    EXPECT_NE(identity.find("Gid:\t" + gid + "\t" + gid + "\t" + gid + "\t" + gid + "\n"), std::string::npos)
        << identity;
    EXPECT_EQ(identity.find("Groups:\t0"), std::string::npos) << identity;  // root's groups are gone
    EXPECT_NE(identity.find("CapEff:\t0000000000000000"), std::string::npos) << identity;
    EXPECT_NE(identity.find("CapPrm:\t0000000000000000"), std::string::npos) << identity;

    ASSERT_EQ(kill(service, SIGTERM), 0);
    const auto result = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nextHop.Received().size(), 1u);
}

}  // namespace
