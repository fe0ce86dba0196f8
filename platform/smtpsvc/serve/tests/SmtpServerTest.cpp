#include <arpa/inet.h>
#include <poll.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <mutex>
#include <set>
#include <thread>

#include "platform/smtpsvc/serve/SmtpServer.h"
#include "platform/smtpsvc/serve/tests/ScriptedNextHop.h"

namespace {

using SmtpSvc::IsAllowedPeer;
using SmtpSvc::ParseSmtpEndpoint;
using SmtpSvc::SmtpEndpoint;
using SmtpSvc::SmtpServer;
using SmtpSvcTest::ConnectToLoopback;

TEST(SmtpServerTest, EndpointsAreNumericAddressesWithAPort)
{
    const struct {
        const char* text;
        const char* host;  // nullptr: refused
        int port;
    } cases[] = {
        {"127.0.0.1:10025", "127.0.0.1", 10025},
        {"[::1]:10026", "::1", 10026},
        {"0.0.0.0:0", "0.0.0.0", 0},
        {"localhost:25", nullptr, 0},
        {"::1:25", nullptr, 0},
        {"127.0.0.1", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:-1", nullptr, 0},
        {"[::1]25", nullptr, 0},
    };
    for (const auto& c : cases) {
        SmtpEndpoint endpoint;
        std::string error;
        const bool parsed = ParseSmtpEndpoint(c.text, endpoint, error);
        EXPECT_EQ(parsed, c.host != nullptr) << c.text;
        if (parsed && c.host) {
            EXPECT_EQ(endpoint.host, c.host);
            EXPECT_EQ(endpoint.port, c.port);
            // Each accepted text prints back exactly as given, so an IPv6 host is bracketed again
            // on output.
            EXPECT_EQ(SmtpSvc::FormatSmtpEndpoint(endpoint), c.text);
        }
    }
}

TEST(SmtpServerTest, OnlyLoopbackAndAllowedPeersAreServed)
{
    const std::vector<std::string> allowed = {"192.0.2.7", "2001:db8::1"};
    EXPECT_TRUE(IsAllowedPeer("127.0.0.1", {}));
    EXPECT_TRUE(IsAllowedPeer("127.8.9.10", {}));
    EXPECT_TRUE(IsAllowedPeer("::1", {}));
    EXPECT_TRUE(IsAllowedPeer("::ffff:127.0.0.1", {}));
    EXPECT_FALSE(IsAllowedPeer("192.0.2.7", {}));
    EXPECT_TRUE(IsAllowedPeer("192.0.2.7", allowed));
    EXPECT_TRUE(IsAllowedPeer("::ffff:192.0.2.7", allowed));
    EXPECT_TRUE(IsAllowedPeer("2001:db8:0::1", allowed));
    EXPECT_FALSE(IsAllowedPeer("192.0.2.8", allowed));
    EXPECT_FALSE(IsAllowedPeer("", allowed));
}

// A next hop that is where the service listens would send every message
// back to it.
TEST(SmtpServerTest, ANextHopReachesTheListenerOnItsAddressAWildcardOrTheMappedForm)
{
    const struct {
        SmtpEndpoint target;
        SmtpEndpoint listen;
        bool reaches;
    } cases[] = {
        {{"127.0.0.1", 10025}, {"127.0.0.1", 10025}, true},
        {{"0.0.0.0", 10025}, {"127.0.0.1", 10025}, true},
        {{"::ffff:127.0.0.1", 10025}, {"127.0.0.1", 10025}, true},
        {{"::", 10025}, {"127.0.0.1", 10025}, true},
        {{"127.0.0.1", 10025}, {"0.0.0.0", 10025}, true},
        {{"::1", 10025}, {"::", 10025}, true},
        {{"127.0.0.1", 10026}, {"127.0.0.1", 10025}, false},
        {{"127.0.0.2", 10025}, {"127.0.0.1", 10025}, false},
        {{"::1", 10025}, {"127.0.0.1", 10025}, false},
    };
    // A wildcard on either side, or the mapped form of the same IPv4 address, counts as reaching
    // the listener. The port must be equal, and ::1 does not reach a listener on 127.0.0.1.
    for (const auto& c : cases)
        EXPECT_EQ(SmtpSvc::Reaches(c.target, c.listen), c.reaches)
            << SmtpSvc::FormatSmtpEndpoint(c.target) << " from " << SmtpSvc::FormatSmtpEndpoint(c.listen);
}

// Reads one byte at a time up to the line feed, so no byte past the line is taken from the socket.
// The CR stays in the result, which is why expected replies end in "\r". At end of stream or on
// error it returns what it has, which may be empty.
std::string ReadReply(int socket)
{
    std::string reply;
    char c;
    while (read(socket, &c, 1) == 1 && c != '\n')
        reply += c;
    return reply;
}

TEST(SmtpServerTest, AWildcardListenerNamesItselfByTheAddressTheClientReached)
{
    // A wildcard listener names itself by the local address the client reached. A mapped IPv4
    // address is shown plain, and IPv6 gets the "IPv6:" prefix. With no local address, the listen
    // address itself is used.
    EXPECT_EQ(SmtpSvc::GreetingName("0.0.0.0", "127.0.0.1"), "[127.0.0.1]");
    EXPECT_EQ(SmtpSvc::GreetingName("::", "::ffff:127.0.0.2"), "[127.0.0.2]");
    EXPECT_EQ(SmtpSvc::GreetingName("::", "::1"), "[IPv6:::1]");
    EXPECT_EQ(SmtpSvc::GreetingName("127.0.0.1", "127.0.0.1"), "[127.0.0.1]");
    EXPECT_EQ(SmtpSvc::GreetingName("::1", "::1"), "[IPv6:::1]");
    EXPECT_EQ(SmtpSvc::GreetingName("0.0.0.0", ""), "[0.0.0.0]");
}

// Clients that hold every slot without end (silent, or sending slowly) do
// not leave the next one waiting for a greeting: it is told to come back.
TEST(SmtpServerTest, WithEverySlotTakenANewClientIsTold421AtOnce)
{
    SmtpServer::Settings settings;
    settings.listen = {"127.0.0.1", 0};
    // Two slots, so the first two clients fill them.
    settings.connections = 2;
    std::vector<std::string> reports;
    settings.report = [&reports](const std::string& line) { reports.push_back(line); };
    SmtpServer server(settings, [](const std::string&) {
        return [](SmtpSvc::SmtpTransaction&) { return SmtpSvc::SmtpReply{250, "Ok"}; };
    });
    std::string error;
    ASSERT_TRUE(server.Listen(error)) << error;
    std::thread serving([&server] { server.Run(); });

    const int first = ConnectToLoopback(server.Port());
    const int second = ConnectToLoopback(server.Port());
    EXPECT_EQ(ReadReply(first), "220 [127.0.0.1] ESMTP KvSmtpSvc\r");
    EXPECT_EQ(ReadReply(second).substr(0, 4), "220 ");
    // An unended command, so the second slot is held by a client in the middle of a line rather
    // than one merely silent.
    ASSERT_EQ(write(second, "NOOP", 4), 4);  // half a command
    const int third = ConnectToLoopback(server.Port());
    EXPECT_EQ(ReadReply(third), "421 [127.0.0.1] Error: too many connections, try again later\r");
    char c;
    // A read of 0 shows the server closed the refused connection right after its 421.
    EXPECT_EQ(read(third, &c, 1), 0);
    close(third);

    close(first);  // a slot comes free
    std::string greeting;
    // The freed slot may not be counted at once, so the test tries again every 10 ms, up to 200
    // times (about two seconds), until a 220 greeting comes.
    for (int tries = 0; tries < 200 && greeting.substr(0, 4) != "220 "; ++tries) {
        poll(nullptr, 0, 10);
        const int next = ConnectToLoopback(server.Port());
        greeting = ReadReply(next);
        close(next);
    }
    EXPECT_EQ(greeting, "220 [127.0.0.1] ESMTP KvSmtpSvc\r");
    server.Stop();
    close(second);
    serving.join();
    ASSERT_FALSE(reports.empty());
    // Only the first report line is checked, and the slot count 2 in it comes from
    // settings.connections.
    EXPECT_NE(reports[0].find("all 2 connections are taken"), std::string::npos) << reports[0];
}

// A before-queue proxy opens a connection per message: the threads that
// served the clients before serve the next ones, never more threads than
// clients at once.
TEST(SmtpServerTest, ClientsOneAfterAnotherAreServedByTheThreadsKept)
{
    SmtpServer::Settings settings;
    settings.listen = {"127.0.0.1", 0};
    settings.connections = 2;
    std::mutex lock;
    std::set<pid_t> threads;  // the kernel's ids, which are not handed out again soon
    SmtpServer server(settings, [&](const std::string&) {
        const std::lock_guard<std::mutex> guard(lock);
        // The thread that calls the factory is taken as the one serving that client. The lock is
        // held because two serving threads may call it at the same time.
        threads.insert(gettid());
        return [](SmtpSvc::SmtpTransaction&) { return SmtpSvc::SmtpReply{250, "Ok"}; };
    });
    std::string error;
    ASSERT_TRUE(server.Listen(error)) << error;
    std::thread serving([&server] { server.Run(); });

    for (int i = 0; i < 12; ++i) {
        // The thread of the client before may not have counted its end yet:
        // told 421 then, the client comes again, as a mail server's would.
        int client = ConnectToLoopback(server.Port());
        // ReadReply takes the greeting here, so once a 220 arrives the next line the client writes
        // is already a command.
        for (int tries = 0; tries < 1000 && ReadReply(client).substr(0, 4) == "421 "; ++tries) {
            close(client);
            client = ConnectToLoopback(server.Port());
        }
        ASSERT_EQ(write(client, "QUIT\r\n", 6), 6);
        EXPECT_EQ(ReadReply(client).substr(0, 4), "221 ");
        char c;
        EXPECT_EQ(read(client, &c, 1), 0);  // the session is over
        close(client);
    }
    server.Stop();
    serving.join();
    // Twelve clients in turn with two slots give one or two distinct threads, showing the threads
    // are kept and reused rather than made per client.
    EXPECT_GE(threads.size(), 1u);
    EXPECT_LE(threads.size(), 2u);
}

TEST(SmtpServerTest, StoppingTellsWaitingClientsAndEndsWhenTheyAreGone)
{
    SmtpServer::Settings settings;
    settings.listen = {"127.0.0.1", 0};
    settings.connections = 2;
    SmtpServer server(settings, [](const std::string&) {
        return [](SmtpSvc::SmtpTransaction&) { return SmtpSvc::SmtpReply{250, "Ok"}; };
    });
    std::string error;
    ASSERT_TRUE(server.Listen(error)) << error;
    std::thread serving([&server] { server.Run(); });

    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(server.Port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connects to loopback by hand at the port the server got from binding port 0.
    ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    EXPECT_EQ(ReadReply(client).substr(0, 4), "220 ");
    server.Stop();
    EXPECT_EQ(ReadReply(client), "421 [127.0.0.1] Service shutting down, try again later\r");
    // join returns while the client socket is still open, so Run ends after the 421 without
    // waiting for the client to close.
    serving.join();
    close(client);
}

}  // namespace
