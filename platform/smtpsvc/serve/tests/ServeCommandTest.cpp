#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pwd.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/SmtpClient.h"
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
        if (error.find("cannot be reached") == std::string::npos)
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
    // In a folder the service's user may write, as the README says; named
    // relative to the folder it is started in.
    std::filesystem::create_directories(installation.Path("Temp"));
    const std::string pidFile = installation.Path("Temp/serve.pid");
    const pid_t service = SmtpSvcTest::StartKvSmtpSvc(
        installation.Folder(), {"serve", "--listen=127.0.0.1:" + std::to_string(port),
                                "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint()),
                                "--local-domain=example.com", "--connections=2", "--pid-file=Temp/serve.pid"});
    NextHop mailServer({"127.0.0.1", port});
    const Platform::PickupEnvelope envelope{"anna@example.com", {"bob@outside.org", "carl@example.com"}};
    std::string error;
    EXPECT_TRUE(SendWhenListening(mailServer, envelope, kMessage, error)) << error;
    // Started by root, it left root's working folder when it became its user.
    if (geteuid() == 0) {
        std::error_code unread;
        EXPECT_EQ(std::filesystem::read_symlink("/proc/" + std::to_string(service) + "/cwd", unread), "/");
    }

    nextHop.SetReply({451, "Error: queue file write error"});
    EXPECT_FALSE(mailServer.Send(envelope, kMessage, error));
    EXPECT_NE(error.find("\"451 Error: queue file write error\""), std::string::npos) << error;

    // The service itself wrote its process id, where a stop script finds it.
    EXPECT_EQ(SmtpSvcTest::ReadFile(pidFile), std::to_string(service) + "\n");
    ASSERT_EQ(kill(service, SIGTERM), 0);
    const auto result = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_FALSE(std::filesystem::exists(pidFile)) << "the number may be another process's by now";
    EXPECT_NE(result.out.find("KvSmtpSvc: stopping"), std::string::npos) << result.out;
    // Nothing is bound: the message goes on as it came, once.
    const auto received = nextHop.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].sender, envelope.sender);
    EXPECT_EQ(received[0].recipients, envelope.recipients);
    EXPECT_EQ(received[0].data, kMessage);
    EXPECT_NE(result.err.find("was not delivered: the next hop"), std::string::npos) << result.err;
}

// Without registry.reg nothing is bound: the service does not start, says
// why, and leaves no process id file behind.
TEST(ServeCommandTest, WithoutARegistryFileItDoesNotStartAndLeavesNoProcessIdFile)
{
    TestInstallation installation;
    std::filesystem::remove(installation.Path("registry.reg"));
    std::filesystem::create_directories(installation.Path("Temp"));
    const std::string pidFile = installation.Path("Temp/serve.pid");
    const auto result = SmtpSvcTest::RunKvSmtpSvc(
        installation.Folder(), {"serve", "--listen=127.0.0.1:0", "--next-hop=127.0.0.1:1", "--pid-file=" + pidFile});
    EXPECT_EQ(result.exitCode, 78) << result.err;
    EXPECT_NE(result.err.find("the registry file " + installation.Path("registry.reg") + " is missing"),
              std::string::npos)
        << result.err;
    EXPECT_FALSE(std::filesystem::exists(pidFile));
}

TEST(ServeCommandTest, AWrongCommandLineANextHopThatLoopsBackOrAnAddressInUseEndsAtOnce)
{
    TestInstallation installation;
    auto result = installation.Run({"serve", "--listen=localhost:25"});
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("--listen: \"localhost:25\" is no ADDRESS:PORT"), std::string::npos) << result.err;

    for (const char* wrong : {"--reply-time=0", "--idle-time=0", "--command-time=", "--session-time=1h", "--error-limit=0"}) {
        result = installation.Run({"serve", wrong});
        EXPECT_EQ(result.exitCode, 64) << wrong;
        EXPECT_NE(result.err.find("cannot take"), std::string::npos) << result.err;
    }

    for (const char* loop : {"127.0.0.1:10025", "0.0.0.0:10025", "[::ffff:127.0.0.1]:10025", "[::]:10025"}) {
        result = installation.Run({"serve", "--listen=127.0.0.1:10025", std::string("--next-hop=") + loop});
        EXPECT_EQ(result.exitCode, 64) << loop;
        EXPECT_NE(result.err.find("is where this service listens"), std::string::npos) << result.err;
    }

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

// The mail server's side of one transaction with the service, as its
// replies: "CODE TEXT" each (the lines of a reply separated by LF).
std::vector<std::string> Transaction(int port, const std::string& mail, const std::vector<std::string>& recipients,
                                     const std::string& message = kMessage)
{
    SmtpSvc::SmtpClient client({"127.0.0.1", port});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    std::vector<std::string> replies;
    std::string error;
    SmtpSvc::SmtpReply reply{0, {}};
    const auto note = [&](bool answered) {
        replies.push_back(answered ? std::to_string(reply.code) + " " + reply.text : "no reply: " + error);
        return answered;
    };
    // While the service starts.
    for (int tries = 0; !client.Open(deadline, error) && tries < 1500; ++tries)
        poll(nullptr, 0, 20);
    if (!client.IsOpen() || !note(client.Command("MAIL FROM:" + mail, reply, deadline, error)))
        return replies;
    for (const std::string& recipient : recipients)
        note(client.Command("RCPT TO:<" + recipient + ">", reply, deadline, error));
    if (note(client.Command("DATA", reply, deadline, error)) && reply.code == 354)
        note(client.SendMessage(message, deadline, error) && client.ReadReply(reply, deadline, error));
    client.Quit();
    return replies;
}

void StopServe(const TestInstallation& installation, pid_t service)
{
    ASSERT_EQ(kill(service, SIGTERM), 0);
    EXPECT_EQ(SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service).exitCode, 0);
}

// The transaction at the next hop is the client's: each RCPT is answered
// with the next hop's own reply for that recipient (all its lines), the
// message goes to the recipients it accepted, and only its answer to the
// end of DATA speaks for the message after that.
TEST(ServeCommandTest, EachRecipientIsAnsweredByTheNextHopAndTheMessageGoesToThoseItAccepted)
{
    TestInstallation installation;
    ScriptedNextHop::Script script;
    script.recipientReplies = {
        {"gone@example.org", "550 5.1.1 <gone@example.org>: Recipient address rejected"},
        {"busy@example.org", "451 4.3.0 <busy@example.org>: Temporary lookup failure"},
        {"long@example.org", "550-5.1.1 <long@example.org>: Recipient address rejected:\r\n550 5.1.1 User unknown"}};
    ScriptedNextHop nextHop(script);
    const int port = FreeLoopbackPort();
    const pid_t service = StartServe(installation, port, nextHop.Endpoint());
    EXPECT_EQ(Transaction(port, "<anna@example.com> BODY=8BITMIME SIZE=100",
                          {"bob@example.org", "gone@example.org", "busy@example.org", "long@example.org",
                           "carl@example.org"}),
              (std::vector<std::string>{
                  "250 2.1.0 Ok", "250 2.1.5 Ok", "550 5.1.1 <gone@example.org>: Recipient address rejected",
                  "451 4.3.0 <busy@example.org>: Temporary lookup failure",
                  "550 5.1.1 <long@example.org>: Recipient address rejected:\n5.1.1 User unknown", "250 2.1.5 Ok",
                  "354 End data with <CR><LF>.<CR><LF>", "250 2.0.0 Ok: queued"}));
    EXPECT_EQ(nextHop.TakenRecipients(),
              (std::vector<std::vector<std::string>>{{"bob@example.org", "carl@example.org"}}));
    EXPECT_EQ(nextHop.MailCommands(),
              std::vector<std::string>{"MAIL FROM:<anna@example.com> BODY=8BITMIME SIZE=100"});
    StopServe(installation, service);

    // A next hop that refuses every message after DATA, and has no SMTPUTF8.
    script.dataEndReply = "554 5.7.1 Error: content rejected";
    script.offerSmtpUtf8 = false;
    ScriptedNextHop refusing(script);
    const pid_t refusingService = StartServe(installation, port, refusing.Endpoint());
    auto replies = Transaction(port, "<anna@example.com>", {"bob@example.org"});
    EXPECT_EQ(replies.back(), "554 5.7.1 Error: content rejected");
    replies = Transaction(port, "<j\xC3\xB3zef@example.com> SMTPUTF8", {"bob@example.org"});
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies[0].substr(0, 4), "451 ");
    EXPECT_NE(replies[0].find("does not offer SMTPUTF8"), std::string::npos) << replies[0];
    StopServe(installation, refusingService);
    EXPECT_TRUE(refusing.Taken().empty());
}

// A next hop that cannot be reached, greets with a refusal, or refuses
// EHLO and drops the connection, refuses no message: the client is told
// to try again.
TEST(ServeCommandTest, AFaultOfTheNextHopIsATemporaryRefusal)
{
    TestInstallation installation;
    ScriptedNextHop::Script refusingGreeting;
    refusingGreeting.greeting = "554 5.3.2 next.example Service not available";
    ScriptedNextHop::Script refusingEhlo;
    refusingEhlo.ehloReply = "550 5.5.1 EHLO refused";
    refusingEhlo.dropAfterEhlo = true;
    const int port = FreeLoopbackPort();
    for (const auto& script : {refusingGreeting, refusingEhlo}) {
        ScriptedNextHop nextHop(script);
        const pid_t service = StartServe(installation, port, nextHop.Endpoint());
        const auto replies = Transaction(port, "<anna@example.com>", {"bob@example.org"});
        ASSERT_FALSE(replies.empty());
        EXPECT_EQ(replies[0].substr(0, 10), "451 4.4.2 ") << replies[0];
        StopServe(installation, service);
        EXPECT_TRUE(nextHop.Taken().empty());
    }
    const pid_t service = StartServe(installation, port, {"127.0.0.1", FreeLoopbackPort()});
    const auto replies = Transaction(port, "<anna@example.com>", {"bob@example.org"});
    ASSERT_FALSE(replies.empty());
    EXPECT_EQ(replies[0].substr(0, 10), "451 4.4.2 ") << replies[0];
    StopServe(installation, service);
}

// Waits until the service listens on `port` (it is looked at every 20 ms
// for at most 30 s while it starts), so that what a test times is the
// service's answer, not its start.
void WaitUntilListening(int port)
{
    SmtpSvc::SmtpClient client({"127.0.0.1", port});
    std::string error;
    for (int tries = 0; tries < 1500; ++tries) {
        if (client.Open(std::chrono::steady_clock::now() + std::chrono::seconds(30), error))
            return;
        poll(nullptr, 0, 20);
    }
    FAIL() << error;
}

// The final dot goes to the next hop only within the reply time: a message
// not sent whole by then is answered 451 and left nowhere, so the client's
// retry makes one copy. Once the dot went, the next hop's answer is waited
// for and passed on, even after the reply time.
TEST(ServeCommandTest, TheFinalDotGoesOnlyWithinTheReplyTimeAndTheAnswerToItIsWaitedFor)
{
    TestInstallation installation;
    ScriptedNextHop::Script script;
    script.dataDelayMs = 60000;  // the first time, until the service gives the connection up
    script.delayOnce = true;
    ScriptedNextHop slowOnce(script);
    const int port = FreeLoopbackPort();
    pid_t service = StartServe(installation, port, slowOnce.Endpoint(), {"--reply-time=1"});
    ASSERT_NO_FATAL_FAILURE(WaitUntilListening(port));
    auto start = std::chrono::steady_clock::now();
    auto replies = Transaction(port, "<anna@example.com>", {"bob@example.org"});
    // Answered by the reply time, long before the next hop would answer DATA.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    EXPECT_EQ(replies.back().substr(0, 4), "451 ") << replies.back();
    ASSERT_TRUE(slowOnce.WaitForConnectionsEnded(1));  // the one given up
    EXPECT_TRUE(slowOnce.Taken().empty());
    replies = Transaction(port, "<anna@example.com>", {"bob@example.org"});
    EXPECT_EQ(replies.back(), "250 2.0.0 Ok: queued");
    EXPECT_EQ(slowOnce.Taken().size(), 1u);
    StopServe(installation, service);

    script = ScriptedNextHop::Script{};
    script.dataEndDelayMs = 2000;
    script.dataEndReply = "250 2.0.0 Ok: queued as 4XyZ";
    ScriptedNextHop slowAnswer(script);
    service = StartServe(installation, port, slowAnswer.Endpoint(), {"--reply-time=1"});
    start = std::chrono::steady_clock::now();
    replies = Transaction(port, "<anna@example.com>", {"bob@example.org"});
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(replies.back(), "250 2.0.0 Ok: queued as 4XyZ");
    EXPECT_EQ(slowAnswer.Taken().size(), 1u);
    StopServe(installation, service);
}

// A next hop that drops the connection after the first line of its answer
// to the message (or mixes codes in it) has refused nothing: the client is
// told 451, never the 550 of that first line, and nothing is delivered.
TEST(ServeCommandTest, AnAnswerCutOffOrMixedIsATemporaryRefusal)
{
    TestInstallation installation;
    ScriptedNextHop::Script cutOff;
    cutOff.dataEndReply = "550-5.7.1 first line";
    cutOff.dropAfter = ".";
    ScriptedNextHop::Script mixed;
    mixed.dataEndReply = "550-5.7.1 a\r\n250 2.0.0 b";
    const int port = FreeLoopbackPort();
    for (const auto& script : {cutOff, mixed}) {
        ScriptedNextHop nextHop(script);
        const pid_t service = StartServe(installation, port, nextHop.Endpoint());
        const auto replies = Transaction(port, "<anna@example.com>", {"bob@example.org"});
        EXPECT_EQ(replies.back().substr(0, 4), "451 ") << replies.back();
        StopServe(installation, service);
        EXPECT_TRUE(nextHop.Taken().empty());
    }
}

// A message is handed on only while its client still waits for the answer:
// one whose client left is not delivered.
TEST(ServeCommandTest, AMessageWhoseClientLeftIsNotDelivered)
{
    TestInstallation installation;
    RecordingServer quick;
    const int port = FreeLoopbackPort();
    const pid_t service = StartServe(installation, port, quick.Endpoint());
    NextHop first({"127.0.0.1", port});
    std::string error;
    ASSERT_TRUE(SendWhenListening(first, {"anna@example.com", {"bob@example.org"}}, kMessage, error)) << error;
    const int client = SmtpSvcTest::ConnectToLoopback(port);
    // It leaves right after the end of its message (closes its side).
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
    const auto result = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_NE(result.err.find("was not delivered: the client went away before the message was handed on"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(quick.Received().size(), 1u);
}

}  // namespace
