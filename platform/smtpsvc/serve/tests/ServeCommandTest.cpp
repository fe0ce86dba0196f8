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
#include "platform/smtpsvc/serve/tests/ScriptedNextHop.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"

namespace {

using SmtpSvc::NextHop;
using SmtpSvcTest::RecordingServer;
using SmtpSvcTest::ScriptedNextHop;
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
                                "--local-domain=example.com", "--connections=2",
                                "--pid-file=" + installation.Path("serve.pid")});
    NextHop mailServer({"127.0.0.1", port});
    const Platform::PickupEnvelope envelope{"anna@example.com", {"bob@outside.org", "carl@example.com"}};
    std::string error;
    EXPECT_TRUE(SendWhenListening(mailServer, envelope, kMessage, error)) << error;

    nextHop.SetReply({451, "Error: queue file write error"});
    EXPECT_FALSE(mailServer.Send(envelope, kMessage, error));
    EXPECT_NE(error.find("reply 451"), std::string::npos) << error;

    // The service itself wrote its process id, where a stop script finds it.
    EXPECT_EQ(SmtpSvcTest::ReadFile(installation.Path("serve.pid")), std::to_string(service) + "\n");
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

    for (const char* wrong : {"--reply-time=0", "--command-time=", "--session-time=1h", "--error-limit=0"}) {
        result = installation.Run({"serve", wrong});
        EXPECT_EQ(result.exitCode, 64) << wrong;
        EXPECT_NE(result.err.find("cannot take"), std::string::npos) << result.err;
    }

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

// The service of an installation folder in front of `nextHop`, with `more` options.
pid_t StartServe(const TestInstallation& installation, int port, const SmtpSvc::SmtpEndpoint& nextHop,
                 const std::vector<std::string>& more = {})
{
    std::vector<std::string> args = {"serve", "--listen=127.0.0.1:" + std::to_string(port),
                                     "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop), "--connections=2"};
    args.insert(args.end(), more.begin(), more.end());
    return SmtpSvcTest::StartKvSmtpSvc(installation.Folder(), args);
}

// The mail server hears what the next hop said: a refusal for good bounces
// the message there, a passing one makes it try again; a message is taken
// for all its recipients or for none.
TEST(ServeCommandTest, TheNextHopsRefusalIsPassedBackPermanentOrTemporaryAsItCame)
{
    TestInstallation installation;
    ScriptedNextHop::Script script;
    script.recipientReplies = {{"gone@example.org", "550 5.1.1 <gone@example.org>: Recipient address rejected"},
                               {"busy@example.org", "451 4.3.0 <busy@example.org>: Temporary lookup failure"}};
    ScriptedNextHop nextHop(script);
    const int port = FreeLoopbackPort();
    const pid_t service = StartServe(installation, port, nextHop.Endpoint());
    NextHop mailServer({"127.0.0.1", port});
    std::string error;
    ASSERT_TRUE(SendWhenListening(mailServer, {"anna@example.com", {"bob@example.org"}}, kMessage, error)) << error;
    const struct {
        std::vector<std::string> recipients;
        int code;
        const char* text;
    } cases[] = {
        {{"gone@example.org"}, 550, "5.1.1 <gone@example.org>: Recipient address rejected"},
        {{"bob@example.org", "gone@example.org", "carl@example.org"}, 550,
         "5.1.1 <gone@example.org>: Recipient address rejected"},
        {{"busy@example.org"}, 451, "4.3.0 <busy@example.org>: Temporary lookup failure"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(mailServer.Send({"anna@example.com", c.recipients}, kMessage, error));
        EXPECT_EQ(mailServer.Refusal().code, c.code) << error;
        EXPECT_EQ(mailServer.Refusal().text, c.text);
    }

    // A next hop that refuses every message after DATA, and has no SMTPUTF8.
    script.dataEndReply = "554 5.7.1 Error: content rejected";
    script.offerSmtpUtf8 = false;
    ScriptedNextHop refusing(script);
    const int refusingPort = FreeLoopbackPort();
    const pid_t refusingService = StartServe(installation, refusingPort, refusing.Endpoint());
    NextHop toRefusing({"127.0.0.1", refusingPort});
    EXPECT_FALSE(SendWhenListening(toRefusing, {"anna@example.com", {"bob@example.org"}}, kMessage, error));
    EXPECT_EQ(toRefusing.Refusal().code, 554) << error;
    EXPECT_EQ(toRefusing.Refusal().text, "5.7.1 Error: content rejected");
    EXPECT_FALSE(toRefusing.Send({"j\xC3\xB3zef@example.com", {"bob@example.org"}}, kMessage, error));
    EXPECT_EQ(toRefusing.Refusal().code, 451) << error;
    EXPECT_NE(toRefusing.Refusal().text.find("does not offer SMTPUTF8"), std::string::npos);

    for (const pid_t process : {service, refusingService}) {
        ASSERT_EQ(kill(process, SIGTERM), 0);
        EXPECT_EQ(SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), process).exitCode, 0);
    }
    EXPECT_EQ(nextHop.Taken().size(), 1u);
    EXPECT_TRUE(refusing.Taken().empty());
}

// A message is handed on only while its client still waits for the answer,
// and no later than the reply time: after that the client has been told
// 451 (or has given up) and sends the message again.
TEST(ServeCommandTest, AMessagePastTheReplyTimeOrWhoseClientLeftIsNotDelivered)
{
    TestInstallation installation;  // one service at a time: they share its output files
    ScriptedNextHop::Script script;
    script.greetingDelayMs = 2500;
    ScriptedNextHop slow(script);
    int port = FreeLoopbackPort();
    pid_t service = StartServe(installation, port, slow.Endpoint(), {"--reply-time=1"});
    NextHop mailServer({"127.0.0.1", port});
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(SendWhenListening(mailServer, {"anna@example.com", {"bob@example.org"}}, kMessage, error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2400));
    EXPECT_NE(error.find("reply 451"), std::string::npos) << error;
    ASSERT_EQ(kill(service, SIGTERM), 0);
    auto result = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("was not delivered: the next hop"), std::string::npos) << result.err;
    EXPECT_TRUE(slow.MailCommands().empty());

    // A client that leaves right after the end of its message (closes its side).
    RecordingServer quick;
    port = FreeLoopbackPort();
    service = StartServe(installation, port, quick.Endpoint());
    NextHop first({"127.0.0.1", port});
    ASSERT_TRUE(SendWhenListening(first, {"anna@example.com", {"bob@example.org"}}, kMessage, error)) << error;
    const int client = SmtpSvcTest::ConnectToLoopback(port);
    const std::string session = "EHLO client\r\nMAIL FROM:<anna@example.com>\r\nRCPT TO:<bob@example.org>\r\nDATA\r\n" +
                                kMessage + ".\r\n";
    ASSERT_EQ(write(client, session.data(), session.size()), static_cast<ssize_t>(session.size()));
    shutdown(client, SHUT_WR);  // gone as far as the service can tell; the replies are read to know it is done
    std::string replies;
    char buffer[512];
    for (ssize_t n; (n = read(client, buffer, sizeof buffer)) > 0;)
        replies.append(buffer, static_cast<size_t>(n));
    close(client);
    EXPECT_NE(replies.find("\r\n451 "), std::string::npos) << replies;
    ASSERT_EQ(kill(service, SIGTERM), 0);
    result = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("was not delivered: the client went away before the message was handed on"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(quick.Received().size(), 1u);
}

}  // namespace
