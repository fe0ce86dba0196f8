// "KvSmtpSvc serve" and its pickup folder: drained apart from the sessions,
// files the next hop refuses for good set aside, files it cannot take for
// now tried again later; and what its command line and start say.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <future>
#include <map>
#include <mutex>
#include <thread>

#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/ScriptedNextHop.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"

namespace {

using SmtpSvcTest::ListFolder;
using SmtpSvcTest::ScriptedNextHop;
using SmtpSvcTest::ReadFile;
using SmtpSvcTest::TestInstallation;
using SmtpSvcTest::WriteFile;
using namespace std::chrono_literals;

// A next hop that takes several clients at once and answers by the first
// recipient: "slow@" after a pause, "held" ones once Release() was called,
// "nobody@" 550, "later@" 451, anyone else at once; it counts the tries per
// recipient.
class NextHopByRecipient {
public:
    NextHopByRecipient()
        : m_server(Settings(), [this](const std::string&) {
              return [this](SmtpSvc::SmtpTransaction& transaction) { return Answer(transaction); };
          })
    {
        std::string error;
        EXPECT_TRUE(m_server.Listen(error)) << error;
        m_thread = std::thread([this] { m_server.Run(); });
    }
    ~NextHopByRecipient()
    {
        Release();
        m_server.Stop();
        m_thread.join();
    }

    SmtpSvc::SmtpEndpoint Endpoint() const { return {"127.0.0.1", m_server.Port()}; }
    int Tries(const std::string& recipient)
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_tries[recipient];
    }
    // Messages to "held" recipients that wait for their answer.
    int Held()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_held;
    }
    void Release()
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_released = true;
        }
        m_changed.notify_all();
    }

private:
    static SmtpSvc::SmtpServer::Settings Settings()
    {
        SmtpSvc::SmtpServer::Settings settings;
        settings.listen = {"127.0.0.1", 0};
        settings.connections = 8;
        return settings;
    }

    SmtpSvc::SmtpReply Answer(const SmtpSvc::SmtpTransaction& transaction)
    {
        const std::string& recipient = transaction.recipients.front();
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            ++m_tries[recipient];
        }
        if (recipient.rfind("slow@", 0) == 0)
            std::this_thread::sleep_for(300ms);
        if (recipient.rfind("held", 0) == 0) {
            std::unique_lock<std::mutex> lock(m_lock);
            ++m_held;
            m_changed.wait(lock, [this] { return m_released; });
            --m_held;
        }
        if (recipient.rfind("nobody@", 0) == 0)
            return {550, "5.1.1 <" + recipient + ">: Recipient address rejected: User unknown"};
        if (recipient.rfind("later@", 0) == 0)
            return {451, "4.3.0 Error: queue file write error"};
        return {250, "2.0.0 Ok: queued"};
    }

    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_released = false;
    int m_held = 0;
    std::map<std::string, int> m_tries;
    SmtpSvc::SmtpServer m_server;
    std::thread m_thread;
};

// Waits up to `limit` for `done`, looking every 20 ms.
template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = 30s)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        poll(nullptr, 0, 20);
    }
    return done();
}

// "serve" on a port the system chooses; the port it says it listens on.
class Service {
public:
    Service(const TestInstallation& installation, const SmtpSvc::SmtpEndpoint& nextHop,
            const std::vector<std::string>& more = {})
        : m_installation(installation),
          m_process(SmtpSvcTest::StartKvSmtpSvc(installation.Folder(), Arguments(nextHop, more)))
    {
        const std::string said = "KvSmtpSvc: serving on 127.0.0.1:";
        WaitFor([&] { return Out().find(said) != std::string::npos; });
        const std::string out = Out();
        const size_t at = out.find(said);
        EXPECT_NE(at, std::string::npos) << out << ReadFile(installation.Path(".test-stderr"));
        if (at != std::string::npos)
            m_port = std::atoi(out.c_str() + at + said.size());
    }
    ~Service()
    {
        if (m_process > 0)
            Stop();
    }

    int Port() const { return m_port; }
    void Signal(int number) const { kill(m_process, number); }
    std::string Out() const { return ReadFile(m_installation.Path(".test-stdout")); }
    SmtpSvcTest::RunResult Stop()
    {
        kill(m_process, SIGTERM);
        const pid_t process = m_process;
        m_process = -1;
        return SmtpSvcTest::FinishKvSmtpSvcWithin(m_installation.Folder(), process, 120s);
    }

private:
    static std::vector<std::string> Arguments(const SmtpSvc::SmtpEndpoint& nextHop, const std::vector<std::string>& more)
    {
        std::vector<std::string> args = {"serve", "--listen=127.0.0.1:0",
                                         "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop),
                                         "--local-domain=example.com", "--connections=2"};
        args.insert(args.end(), more.begin(), more.end());
        return args;
    }

    const TestInstallation& m_installation;
    pid_t m_process;
    int m_port = 0;
};

std::string Queued(const std::string& recipient)
{
    return "x-sender: anna@example.com\r\nx-receiver: " + recipient + "\r\nSubject: queued\r\n\r\nBody\r\n";
}

std::string PickupName(int number)
{
    char name[64];
    std::snprintf(name, sizeof name, "%08d-1111-1111-1111-111111111111.eml", number);
    return name;
}

const Platform::PickupEnvelope kEnvelope{"anna@example.com", {"bob@outside.org"}};
const std::string kMessage = "From: anna@example.com\r\nTo: bob@outside.org\r\nSubject: Hello\r\n\r\nHi Bob.\r\n";

// Port 0 lets the system choose, and the service says which port it got.
TEST(ServePickupTest, ABacklogInThePickupFolderDoesNotDelayTheReply)
{
    TestInstallation installation;
    NextHopByRecipient nextHop;
    constexpr int kBacklog = 30;  // 9 seconds of the next hop's time
    for (int i = 0; i < kBacklog; ++i)
        WriteFile(installation.Path("Pickup/" + PickupName(i)), Queued("slow@example.org"));
    Service service(installation, nextHop.Endpoint());
    ASSERT_GT(service.Port(), 0);

    SmtpSvc::NextHop client({"127.0.0.1", service.Port()});
    std::string error;
    for (int message = 0; message < 2; ++message) {
        EXPECT_TRUE(client.Send(kEnvelope, kMessage, error)) << error;
        EXPECT_LT(nextHop.Tries("slow@example.org"), kBacklog) << "the reply waited for the pickup folder";
    }
    EXPECT_TRUE(WaitFor([&] { return ListFolder(installation.Path("Pickup")).empty(); }, 120s));
    const auto result = service.Stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nextHop.Tries("slow@example.org"), kBacklog);
    EXPECT_EQ(nextHop.Tries("bob@outside.org"), 2);
}

// A file the next hop refuses for good is set aside once, with the next
// hop's words in the log; one it cannot take for now stays and is not sent
// again with every message.
TEST(ServePickupTest, APickupFileRefusedForGoodIsSetAsideOnceAndOneRefusedForNowWaits)
{
    TestInstallation installation;
    NextHopByRecipient nextHop;
    const std::string refused = PickupName(1), later = PickupName(2);
    WriteFile(installation.Path("Pickup/" + refused), Queued("nobody@example.org"));
    WriteFile(installation.Path("Pickup/" + later), Queued("later@example.org"));
    // A file of the same name set aside before stays as it was.
    const std::string keptBefore = refused + ".refused";
    const std::string keptNow = refused.substr(0, refused.size() - 4) + ".2.eml.refused";
    WriteFile(installation.Path("Pickup/" + keptBefore), "kept before");
    Service service(installation, nextHop.Endpoint());
    ASSERT_GT(service.Port(), 0);
    EXPECT_TRUE(WaitFor([&] { return nextHop.Tries("later@example.org") == 1; }));

    SmtpSvc::NextHop client({"127.0.0.1", service.Port()});
    std::string error;
    for (int message = 0; message < 3; ++message)
        EXPECT_TRUE(client.Send(kEnvelope, kMessage, error)) << error;
    // A file that comes now is taken by the next drain a message wakes: once
    // it went, that drain passed the waiting files too.
    const std::string marker = PickupName(3);
    WriteFile(installation.Path("Pickup/." + marker), Queued("marker@example.org"));
    std::filesystem::rename(installation.Path("Pickup/." + marker), installation.Path("Pickup/" + marker));
    EXPECT_TRUE(client.Send(kEnvelope, kMessage, error)) << error;
    EXPECT_TRUE(WaitFor([&] { return nextHop.Tries("marker@example.org") == 1; }, 120s));
    const auto result = service.Stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nextHop.Tries("nobody@example.org"), 1);
    EXPECT_EQ(nextHop.Tries("later@example.org"), 1);
    EXPECT_EQ(ListFolder(installation.Path("Pickup")), (std::vector<std::string>{keptNow, keptBefore, later}));
    EXPECT_EQ(ReadFile(installation.Path("Pickup/" + keptBefore)), "kept before");
    EXPECT_NE(result.err.find("Recipient address rejected: User unknown"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("pickup file " + refused + " was refused for good; kept as " + keptNow),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("pickup file " + later + " is tried again in 60 seconds"), std::string::npos)
        << result.err;
}

// A process of the service that hangs holding the notes' locks (the retry
// note's, the reported problems') costs a client's message and a pass
// through the folder at most their bound: the client gets its reply, the
// file that failed for now waits, and the service stops when asked.
TEST(ServePickupTest, HeldNoteLocksCostAMessageAndAPassAtMostTheirBound)
{
    TestInstallation installation;
    NextHopByRecipient nextHop;
    const std::string later = PickupName(1);
    WriteFile(installation.Path("Pickup/" + later), Queued("later@example.org"));
    std::vector<int> held;
    for (const char* lock : {"Pickup/.reported-problems", "Pickup/.deferred.lock"}) {
        WriteFile(installation.Path(lock), "");
        held.push_back(open(installation.Path(lock).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(held.back(), 0);
        ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
    }
    Service service(installation, nextHop.Endpoint());
    ASSERT_GT(service.Port(), 0);
    // Far past the bound, even on a loaded machine; a wait with no bound
    // would go on until the locks are let go.
    auto sent = std::async(std::launch::async, [&] {
        SmtpSvc::NextHop client({"127.0.0.1", service.Port()});
        std::string error;
        return client.Send(kEnvelope, kMessage, error) ? std::string() : "not taken: " + error;
    });
    const bool answered = sent.wait_for(120s) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the client's message waited for a lock";
    EXPECT_TRUE(WaitFor([&] { return nextHop.Tries("later@example.org") == 1; }, 120s));
    const auto result = service.Stop();  // within its own bound, or the test fails
    for (const int fd : held)
        close(fd);
    if (answered) {
        EXPECT_EQ(sent.get(), "");
    }
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nextHop.Tries("bob@outside.org"), 1);
    EXPECT_NE(result.err.find("pickup file " + later + " is tried again in 60 seconds"), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("in all; it is waited for no longer"), std::string::npos) << result.err;
}

// A pickup folder reached through a link, moved away and made anew while
// the service runs: the next pass (a message wakes it) takes the files of
// the new folder.
TEST(ServePickupTest, APickupFolderBehindALinkMovedAndMadeAnewIsFoundAtTheNextPass)
{
    TestInstallation installation;
    NextHopByRecipient nextHop;
    const std::string spool = installation.Path("spool");
    std::filesystem::create_directories(spool + "/Pickup");
    ASSERT_EQ(symlink((spool + "/Pickup").c_str(), installation.Path("Pickup").c_str()), 0);
    WriteFile(spool + "/Pickup/" + PickupName(1), Queued("first@example.org"));
    Service service(installation, nextHop.Endpoint());
    ASSERT_GT(service.Port(), 0);
    ASSERT_TRUE(WaitFor([&] { return nextHop.Tries("first@example.org") == 1; }, 120s));

    std::filesystem::rename(spool + "/Pickup", spool + "/Pickup.old");
    std::filesystem::create_directories(spool + "/Pickup");
    struct stat old {};
    ASSERT_EQ(stat((spool + "/Pickup.old").c_str(), &old), 0);
    ASSERT_EQ(chown((spool + "/Pickup").c_str(), old.st_uid, old.st_gid), 0);
    ASSERT_EQ(chmod((spool + "/Pickup").c_str(), old.st_mode & 07777), 0);
    WriteFile(spool + "/Pickup/." + PickupName(2), Queued("remade@example.org"));
    ASSERT_EQ(chown((spool + "/Pickup/." + PickupName(2)).c_str(), old.st_uid, old.st_gid), 0);
    std::filesystem::rename(spool + "/Pickup/." + PickupName(2), spool + "/Pickup/" + PickupName(2));
    SmtpSvc::NextHop client({"127.0.0.1", service.Port()});
    std::string error;
    EXPECT_TRUE(client.Send(kEnvelope, kMessage, error)) << error;
    // Far past the next pass, even on a loaded machine; the old folder
    // would be listed for ever.
    EXPECT_TRUE(WaitFor([&] { return nextHop.Tries("remade@example.org") == 1; }, 120s));
    const auto result = service.Stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ListFolder(spool + "/Pickup"), std::vector<std::string>{});
}

// A sparse file far past the size cap is set aside once, unread, and the
// file after it goes: serve neither ends nor tries it at every pass.
TEST(ServePickupTest, APickupFilePastTheSizeCapIsSetAsideOnceAndTheNextGoes)
{
    TestInstallation installation;
    NextHopByRecipient nextHop;
    const std::string huge = PickupName(1), next = PickupName(2);
    WriteFile(installation.Path("Pickup/" + huge), Queued("huge@example.org"));
    ASSERT_EQ(truncate(installation.Path("Pickup/" + huge).c_str(), 64LL << 30), 0);
    WriteFile(installation.Path("Pickup/" + next), Queued("next@example.org"));
    Service service(installation, nextHop.Endpoint());
    ASSERT_GT(service.Port(), 0);
    EXPECT_TRUE(WaitFor([&] { return nextHop.Tries("next@example.org") == 1; }, 120s));
    // Another pass over the folder, which a message wakes.
    const std::string marker = PickupName(3);
    WriteFile(installation.Path("Pickup/" + marker), Queued("marker@example.org"));
    SmtpSvc::NextHop client({"127.0.0.1", service.Port()});
    std::string error;
    EXPECT_TRUE(client.Send(kEnvelope, kMessage, error)) << error;
    EXPECT_TRUE(WaitFor([&] { return nextHop.Tries("marker@example.org") == 1; }, 120s));
    const auto result = service.Stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nextHop.Tries("huge@example.org"), 0);
    EXPECT_EQ(ListFolder(installation.Path("Pickup")), std::vector<std::string>{huge + ".bad"});
    const std::string said = "pickup file " + huge + ": it is larger than 64 MB";
    const size_t at = result.err.find(said);
    EXPECT_NE(at, std::string::npos) << result.err;
    EXPECT_EQ(result.err.find(said, at + 1), std::string::npos) << "reported once: " << result.err;
}

// Long names set aside again and again, and two names alike in their first
// 247 bytes: serve keeps each file once under a name of its own, goes on
// with the next file, and ends at SIGTERM with 0.
TEST(ServePickupTest, LongNamesSetAsideAgainKeepNamesOfTheirOwnAndTheNextFileGoes)
{
    TestInstallation installation;
    NextHopByRecipient nextHop;
    const std::string pickup = installation.Path("Pickup");
    const std::vector<std::string> names = {std::string(247, 'l') + ".eml", std::string(251, 'l') + ".eml",
                                            std::string(247, 'a') + "-one.eml", std::string(247, 'a') + "-two.eml"};
    std::map<std::string, int> expected;
    const auto drop = [&](int round) {
        for (size_t i = 0; i < names.size(); ++i) {
            const std::string tag = " " + std::to_string(i) + " round " + std::to_string(round);
            // Refused for good, or no pickup file at all.
            const std::string bytes = i % 2 ? "no envelope" + tag + "\r\n"
                                            : "x-sender: <>\r\nx-receiver: <nobody@example.org>\r\nSubject:" + tag +
                                                  "\r\n\r\nBody\r\n";
            // Whole when it appears: a drain may be under way.
            WriteFile(pickup + "/.dropping", bytes);
            std::filesystem::rename(pickup + "/.dropping", pickup + "/" + names[i]);
            ++expected[bytes];
        }
    };
    // What was set aside (nothing else left), by content.
    const auto held = [&] {
        std::map<std::string, int> contents;
        for (const std::string& name : ListFolder(pickup)) {
            const bool bad = name.size() > 8 && name.compare(name.size() - 8, 8, ".eml.bad") == 0;
            const bool refused = name.size() > 12 && name.compare(name.size() - 12, 12, ".eml.refused") == 0;
            if (!bad && !refused)
                return std::map<std::string, int>{};
            ++contents[ReadFile(pickup + "/" + name)];
        }
        return contents;
    };
    drop(0);
    Service service(installation, nextHop.Endpoint());
    ASSERT_GT(service.Port(), 0);
    EXPECT_TRUE(WaitFor([&] { return held() == expected; }, 120s));
    SmtpSvc::NextHop client({"127.0.0.1", service.Port()});
    std::string error;
    for (int round = 1; round < 3; ++round) {
        drop(round);
        const std::string marker = PickupName(round);
        WriteFile(pickup + "/" + marker, Queued("marker" + std::to_string(round) + "@example.org"));
        EXPECT_TRUE(client.Send(kEnvelope, kMessage, error)) << error;  // wakes the drain
        EXPECT_TRUE(WaitFor([&] { return nextHop.Tries("marker" + std::to_string(round) + "@example.org") == 1; },
                            120s));
        EXPECT_TRUE(WaitFor([&] { return held() == expected; }, 120s)) << testing::PrintToString(ListFolder(pickup));
    }
    const auto result = service.Stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nextHop.Tries("bob@outside.org"), 2);
    EXPECT_EQ(result.err.find("cannot be set aside"), std::string::npos) << result.err;
    EXPECT_EQ(nextHop.Tries("nobody@example.org"), 6) << result.err;
}

// Each recipient of a pickup file is answered alone: the one the next hop
// refuses is kept aside with its reply on one log line, the other gets the
// file once. The answer to the final dot is waited for past the reply time.
TEST(ServePickupTest, ARefusedRecipientIsKeptAsideTheOtherGetsTheFileOnceEvenWhenTheAnswerIsLate)
{
    TestInstallation installation;
    SmtpSvcTest::ScriptedNextHop::Script script;
    script.recipientReplies = {
        {"nobody@example.org", "550-5.1.1 <nobody@example.org>: Recipient address rejected:\r\n550 5.1.1 User unknown"}};
    script.dataEndDelayMs = 5000;  // past the reply time
    ScriptedNextHop nextHop(script);
    const std::string name = PickupName(1);
    const std::string message = "Subject: queued\r\n\r\nBody\r\n";
    WriteFile(installation.Path("Pickup/" + name),
              "x-sender: <anna@example.com>\r\nx-receiver: <bob@example.org>\r\nx-receiver: <nobody@example.org>\r\n" +
                  message);
    Service service(installation, nextHop.Endpoint(), {"--reply-time=3"});
    ASSERT_GT(service.Port(), 0);
    EXPECT_TRUE(WaitFor([&] {
        return ListFolder(installation.Path("Pickup")) == std::vector<std::string>{name + ".refused"};
    }));
    const auto result = service.Stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nextHop.TakenRecipients(), (std::vector<std::vector<std::string>>{{"bob@example.org"}}));
    EXPECT_EQ(ReadFile(installation.Path("Pickup/" + name + ".refused")),
              "x-sender: <anna@example.com>\r\nx-receiver: <nobody@example.org>\r\n" + message);
    EXPECT_NE(result.err.find("pickup file " + name + " was refused for good for <nobody@example.org> \"550 5.1.1 "
                              "<nobody@example.org>: Recipient address rejected: / 5.1.1 User unknown\"; kept for "
                              "them as " + name + ".refused\n"),
              std::string::npos)
        << result.err;
    EXPECT_NE(result.out.find("delivered pickup file " + name + " to 1 of 2 recipients"), std::string::npos)
        << result.out;
}

// The final dot refused for good is a refusal for those the file went to
// (and those refused for good at RCPT): they are kept aside; the recipient
// refused for now stays in the file for its next try.
TEST(ServePickupTest, ADotRefusedForGoodKeepsTheRecipientsRefusedForNowForALaterTry)
{
    TestInstallation installation;
    SmtpSvcTest::ScriptedNextHop::Script script;
    script.recipientReplies = {{"busy@example.org", "451 4.3.0 Temporary lookup failure"},
                               {"gone@example.org", "550 5.1.1 User unknown"}};
    script.dataEndReply = "554 5.7.1 Error: content rejected";
    ScriptedNextHop nextHop(script);
    const std::string name = PickupName(1);
    const std::string message = "Subject: queued\r\n\r\nBody\r\n";
    WriteFile(installation.Path("Pickup/" + name),
              "x-sender: <anna@example.com>\r\nx-receiver: <bob@example.org>\r\nx-receiver: <busy@example.org>\r\n"
              "x-receiver: <gone@example.org>\r\n" +
                  message);
    Service service(installation, nextHop.Endpoint());
    ASSERT_GT(service.Port(), 0);
    EXPECT_TRUE(WaitFor([&] {
        return ListFolder(installation.Path("Pickup")) == std::vector<std::string>{name, name + ".refused"};
    }));
    const auto result = service.Stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(nextHop.Taken().empty());
    EXPECT_EQ(ReadFile(installation.Path("Pickup/" + name)),
              "x-sender: <anna@example.com>\r\nx-receiver: <busy@example.org>\r\n" + message);
    EXPECT_EQ(ReadFile(installation.Path("Pickup/" + name + ".refused")),
              "x-sender: <anna@example.com>\r\nx-receiver: <gone@example.org>\r\nx-receiver: <bob@example.org>\r\n" +
                  message);
    EXPECT_NE(result.err.find("pickup file " + name + " was refused for now for <busy@example.org> \"451 4.3.0 "
                              "Temporary lookup failure\"; tried again for them in 60 seconds"),
              std::string::npos)
        << result.err;
}

// Whoever drops a file chooses its name: a line break in it is escaped, so
// it cannot forge a report line of "deliver" or of "serve".
TEST(ServePickupTest, ANameWithALineBreakStaysOnItsReportLine)
{
    const std::string forged = "KvSmtpSvc: delivered pickup file fake.eml";
    const std::string good = "good\n" + forged, bad = "bad\n" + forged;
    const std::string shown = "\\nKvSmtpSvc: delivered pickup file fake.eml";
    for (const bool serve : {false, true}) {
        SCOPED_TRACE(serve ? "serve" : "deliver");
        TestInstallation installation;
        const std::string pickup = installation.Path("Pickup");
        WriteFile(pickup + "/" + good, Queued("bob@example.org"));
        WriteFile(pickup + "/" + bad, "no envelope\r\n");
        SmtpSvcTest::RunResult result;
        if (serve) {
            NextHopByRecipient nextHop;
            Service service(installation, nextHop.Endpoint());
            EXPECT_TRUE(WaitFor([&] { return ListFolder(pickup) == std::vector<std::string>{bad + ".bad"}; }));
            result = service.Stop();
        } else {
            result = installation.Run({"deliver", "--sender=anna@example.com", "--recipient=bob@outside.org"}, kMessage);
        }
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ListFolder(pickup), std::vector<std::string>{bad + ".bad"});
        EXPECT_NE(result.out.find("KvSmtpSvc: delivered pickup file good" + shown), std::string::npos) << result.out;
        EXPECT_NE(result.err.find("KvSmtpSvc: pickup file bad" + shown + ": it has no envelope; kept as bad" + shown +
                                  ".bad\n"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(("\n" + result.out + result.err).find("\n" + forged), std::string::npos) << result.out << result.err;
    }
}

// A folder of its own outside the installation, removed with it.
class OutsideFolder {
public:
    OutsideFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvoutside-XXXXXX").string();
        EXPECT_NE(mkdtemp(pattern.data()), nullptr);
        m_path = pattern;
        chmod(m_path.c_str(), 0755);
    }
    ~OutsideFolder()
    {
        std::error_code error;
        std::filesystem::remove_all(m_path, error);
    }
    std::string Path(const std::string& name) const { return m_path + "/" + name; }

private:
    std::string m_path;
};

// What the service user (or anyone who may write the pickup folder) plants
// where a pickup file is looked for.
enum class Plant { Link, DanglingLink, HardLink, Fifo, Folder };

// Plants `plant` at `path` as the service user, leading to `target`. A hard
// link the kernel refuses that user (fs.protected_hardlinks) is made by
// root, as a kernel without that protection lets the user make it.
void PlantAsServiceUser(Plant plant, const std::string& path, const std::string& target)
{
    const bool planted = SmtpSvcTest::DoAs(SmtpSvcTest::kServiceUser, [&] {
        switch (plant) {
        case Plant::Link:
        case Plant::DanglingLink:
            return symlink(target.c_str(), path.c_str()) == 0;
        case Plant::HardLink:
            return link(target.c_str(), path.c_str()) == 0;
        case Plant::Fifo:
            return mkfifo(path.c_str(), 0666) == 0;
        case Plant::Folder:
            return mkdir(path.c_str(), 0777) == 0;
        }
        return false;
    });
    if (!planted && plant == Plant::HardLink)
        ASSERT_EQ(link(target.c_str(), path.c_str()), 0);
    else
        ASSERT_TRUE(planted);
}

// Whoever may write the pickup folder may plant a link there (to a file or
// to nothing), another name of a file (a hard link), a FIFO or a folder,
// where a pickup file or the retry note is looked for: "deliver" and
// "serve" started by root never read a file through it, make or change
// nothing through it, never wait on it, and report it. A pickup file found
// so is set aside; a retry note found so is replaced by a note of its own.
TEST(ServePickupTest, WhatIsPlantedInThePickupFolderIsNeverFollowed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, and a user to plant as";
    const std::string name = PickupName(1), waiting = PickupName(2);
    const struct {
        Plant plant;
        const char* what;
        const char* saidForFile;
        const char* saidForNote;
    } cases[] = {
        {Plant::Link, "a link", "it is a symbolic link, not a file of its own",
         "is a symbolic link, which is not followed; a new retry note replaces it"},
        {Plant::DanglingLink, "a dangling link", "it is a symbolic link, not a file of its own",
         "is a symbolic link, which is not followed; a new retry note replaces it"},
        {Plant::HardLink, "a hard link", "it is a file of more than one name (a hard link)",
         "has more than one link (a hard link is not used); a new retry note replaces it"},
        {Plant::Fifo, "a FIFO", "it is no regular file (a FIFO, a device or a folder)",
         "is not a regular file (a FIFO, a device or a socket is not used); a new retry note replaces it"},
        {Plant::Folder, "a folder", nullptr, "is a folder, not a file; the retry delays of this process hold meanwhile"},
    };
    for (const bool atNote : {false, true}) {
        for (const auto& c : cases) {
            for (const bool serve : {false, true}) {
                SCOPED_TRACE(std::string(c.what) + (atNote ? " as the retry note" : " as a pickup file") +
                             (serve ? ", serve" : ", deliver"));
                TestInstallation installation;
                OutsideFolder outside;
                const std::string secret = outside.Path("secret"), made = outside.Path("made-by-root");
                WriteFile(secret, Queued("eve@example.org"));
                ASSERT_EQ(chmod(secret.c_str(), 0644), 0);
                const std::string pickup = installation.Path("Pickup");
                const std::string planted = pickup + "/" + (atNote ? std::string(".deferred") : name);
                // Root's serve stays root in a folder its group may write; root's
                // deliver refuses such a folder and works as the owner of one that
                // is the service user's.
                ASSERT_EQ(mkdir(pickup.c_str(), 0770), 0);
                ASSERT_EQ(chown(pickup.c_str(), serve ? 0 : SmtpSvcTest::kServiceUser.uid, SmtpSvcTest::kServiceUser.gid), 0);
                ASSERT_EQ(chmod(pickup.c_str(), 0770), 0);
                PlantAsServiceUser(c.plant, planted, c.plant == Plant::DanglingLink ? made : secret);
                // A file the next hop takes, or one it refuses for now, which is noted.
                const std::string recipient = atNote ? "later@example.org" : "marker@example.org";
                WriteFile(pickup + "/" + waiting, Queued(recipient));

                SmtpSvcTest::RunResult result;
                if (serve) {
                    NextHopByRecipient nextHop;
                    Service service(installation, nextHop.Endpoint());
                    EXPECT_TRUE(WaitFor([&] { return nextHop.Tries(recipient) == 1; }, 60s));
                    result = service.Stop();
                    EXPECT_EQ(nextHop.Tries("eve@example.org"), 0);
                } else {
                    // The delivery program runs as the service user.
                    const std::string tries = installation.Path("tries");
                    WriteFile(tries, "");
                    EXPECT_EQ(chmod(tries.c_str(), 0666), 0);
                    EXPECT_EQ(chmod(installation.Folder().c_str(), 0755), 0);
                    result = SmtpSvcTest::FinishKvSmtpSvcWithin(
                        installation.Folder(),
                        SmtpSvcTest::StartKvSmtpSvc(
                            installation.Folder(),
                            {"deliver", "--sender=anna@example.com", "--recipient=bob@outside.org", "--", "/bin/sh",
                             "-c", "echo \"$*\" >> '" + tries + "'; case \"$*\" in *later@*) exit 75;; esac; cat >/dev/null",
                             "sh", "--", "%recipients%"},
                            kMessage),
                        120s);
                    EXPECT_EQ(ReadFile(tries), "-- bob@outside.org\n-- " + recipient + "\n");
                }
                EXPECT_EQ(result.exitCode, 0) << result.err;
                EXPECT_EQ(ReadFile(secret), Queued("eve@example.org"));
                struct stat st {};
                EXPECT_EQ(stat(secret.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0644u);
                EXPECT_EQ(lstat(made.c_str(), &st), -1) << "made through a link";
                if (atNote) {
                    EXPECT_NE(result.err.find(c.saidForNote), std::string::npos) << result.err;
                    if (c.plant != Plant::Folder) {
                        ASSERT_EQ(lstat(planted.c_str(), &st), 0);
                        EXPECT_TRUE(S_ISREG(st.st_mode) && st.st_nlink == 1);
                        EXPECT_NE(ReadFile(planted).find(" " + waiting + "\n"), std::string::npos);
                    }
                } else if (c.saidForFile) {
                    EXPECT_NE(result.err.find("pickup file " + name + ": " + c.saidForFile + "; kept as " + name +
                                              ".bad"),
                              std::string::npos)
                        << result.err;
                    EXPECT_EQ(ListFolder(pickup), std::vector<std::string>{name + ".bad"});
                } else {
                    EXPECT_EQ(ListFolder(pickup), std::vector<std::string>{name});
                }
            }
        }
    }
}

// SIGTERM: the file being delivered and the clients' messages finish, and
// no other file is started; they wait in the folder for the next start.
TEST(ServePickupTest, SigtermDuringABacklogTakesNoNewFile)
{
    TestInstallation installation;
    NextHopByRecipient nextHop;
    for (int i = 0; i < 3; ++i)
        WriteFile(installation.Path("Pickup/" + PickupName(i)), Queued("held@example.org"));
    Service service(installation, nextHop.Endpoint());
    ASSERT_GT(service.Port(), 0);
    ASSERT_TRUE(WaitFor([&] { return nextHop.Held() == 1; }));  // the first file, its dot sent

    // A client's message still being handed on when the signal comes.
    bool clientTaken = false;
    std::string clientError;
    std::thread client([&] {
        SmtpSvc::NextHop mailServer({"127.0.0.1", service.Port()});
        clientTaken = mailServer.Send({"anna@example.com", {"held-client@example.org"}}, kMessage, clientError);
    });
    EXPECT_TRUE(WaitFor([&] { return nextHop.Held() == 2; }));
    service.Signal(SIGTERM);
    EXPECT_TRUE(WaitFor([&] { return service.Out().find("KvSmtpSvc: stopping") != std::string::npos; }));
    nextHop.Release();
    client.join();
    const auto result = service.Stop();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(clientTaken) << clientError;
    EXPECT_EQ(nextHop.Tries("held@example.org"), 1);
    EXPECT_EQ(ListFolder(installation.Path("Pickup")), (std::vector<std::string>{PickupName(1), PickupName(2)}));
}

TEST(ServePickupTest, AnUnknownOptionOrAUserGivenTwiceIsNamedSo)
{
    TestInstallation installation;
    const struct {
        std::vector<std::string> args;
        const char* said;
    } cases[] = {
        {{"serve", "--frobnicate"}, "unknown option --frobnicate"},
        {{"serve", "--frobnicate=1"}, "unknown option --frobnicate"},
        {{"serve", "--user=mail", "--user=ordanza"}, "the option --user is given twice"},
        {{"serve", "--reply-time"}, "the option --reply-time needs a value"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.said);
        // As given: no user is added for a test run as root.
        const auto result = SmtpSvcTest::RunInstalledProgram(installation.Folder(), "KvSmtpSvc", c.args);
        EXPECT_EQ(result.exitCode, 64);
        EXPECT_NE(result.err.find(c.said), std::string::npos) << result.err;
    }
}

}  // namespace
