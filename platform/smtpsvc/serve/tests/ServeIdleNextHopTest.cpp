// "KvSmtpSvc serve" lets go of the next-hop connections it keeps: once idle
// for a few seconds, each is closed with QUIT, so none holds one of the next
// hop's processes after a burst of clients.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"

namespace {

using namespace std::chrono_literals;
using SmtpSvcTest::TestInstallation;

// A next hop that serves many clients at once, answers every command with
// a welcome, holds its answers to the end of DATA while told to, and counts
// its connections: opened, ended with QUIT, ended without it.
class CountingNextHop {
public:
    CountingNextHop()
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        EXPECT_EQ(bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        EXPECT_EQ(listen(m_listener, 64), 0);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_acceptor = std::thread([this] { Accept(); });
    }
    ~CountingNextHop()
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_stop = true;
            m_holding = false;
        }
        m_changed.notify_all();
        m_acceptor.join();
        for (std::thread& session : m_sessions)
            session.join();
        close(m_listener);
    }

    SmtpSvc::SmtpEndpoint Endpoint() const { return {"127.0.0.1", m_port}; }

    void Hold(bool holding)
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            m_holding = holding;
        }
        m_changed.notify_all();
    }
    struct Counts {
        int opened, quit, dropped, held, taken;
    };
    // Waits (at most `limit`) until `done` holds for the counts.
    template <class Done>
    bool WaitFor(Done done, std::chrono::seconds limit = 60s)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, limit, [&] { return done(CountsLocked()); });
    }
    Counts Now()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return CountsLocked();
    }

private:
    Counts CountsLocked() const { return {m_opened, m_quit, m_dropped, m_held, m_taken}; }

    void Accept()
    {
        for (;;) {
            {
                const std::lock_guard<std::mutex> guard(m_lock);
                if (m_stop)
                    return;
            }
            pollfd listening{m_listener, POLLIN, 0};
            if (poll(&listening, 1, 20) != 1)
                continue;
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            Changed([this] { ++m_opened; });
            m_sessions.emplace_back([this, client] {
                const bool quit = Talk(client);
                close(client);
                Changed([&] { ++(quit ? m_quit : m_dropped); });
            });
        }
    }

    template <class Change>
    void Changed(Change change)
    {
        {
            const std::lock_guard<std::mutex> guard(m_lock);
            change();
        }
        m_changed.notify_all();
    }

    // One line, without its CR LF; false when the client went (or the test ends).
    bool ReadLine(int client, std::string& pending, std::string& line)
    {
        for (;;) {
            const size_t end = pending.find("\r\n");
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 2);
                return true;
            }
            pollfd readable{client, POLLIN, 0};
            if (poll(&readable, 1, 50) != 1) {
                const std::lock_guard<std::mutex> guard(m_lock);
                if (m_stop)
                    return false;
                continue;
            }
            char buffer[4096];
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            pending.append(buffer, static_cast<size_t>(n));
        }
    }

    static void Say(int client, const std::string& line)
    {
        const std::string bytes = line + "\r\n";
        EXPECT_EQ(write(client, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }

    // The session; true when it ended with QUIT.
    bool Talk(int client)
    {
        Say(client, "220 next.example ESMTP");
        std::string pending, line;
        while (ReadLine(client, pending, line)) {
            const std::string verb = line.substr(0, 4);
            if (verb == "QUIT") {
                Say(client, "221 2.0.0 Bye");
                return true;
            }
            if (verb == "EHLO") {
                Say(client, "250-next.example");
                Say(client, "250 PIPELINING");
            } else if (verb == "DATA") {
                Say(client, "354 End data with <CR><LF>.<CR><LF>");
                while (ReadLine(client, pending, line) && line != ".") {
                }
                std::unique_lock<std::mutex> lock(m_lock);
                ++m_held;
                m_changed.notify_all();
                m_changed.wait(lock, [this] { return !m_holding; });
                --m_held;
                ++m_taken;
                m_changed.notify_all();
                lock.unlock();
                Say(client, "250 2.0.0 Ok: queued");
            } else {
                Say(client, "250 2.0.0 Ok");
            }
        }
        return false;
    }

    int m_listener = -1;
    int m_port = 0;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_stop = false;
    bool m_holding = false;
    int m_opened = 0, m_quit = 0, m_dropped = 0, m_held = 0, m_taken = 0;
    std::thread m_acceptor;
    std::vector<std::thread> m_sessions;  // joined at the end
};

const Platform::PickupEnvelope kEnvelope{"anna@example.com", {"bob@outside.org"}};
const std::string kMessage = "From: anna@example.com\r\nTo: bob@outside.org\r\nSubject: Hello\r\n\r\nHi Bob.\r\n";

// A burst of clients, each message at the next hop at once, then a pickup
// file: every next-hop connection the service kept (the clients' and the
// pickup folder's) is closed with QUIT once idle, none is dropped, and the
// next message opens a new one.
TEST(ServeIdleNextHopTest, KeptNextHopConnectionsAreClosedWithQuitOnceIdleAndTheNextMessageOpensANewOne)
{
    constexpr int kClients = 4;
    TestInstallation installation;
    CountingNextHop nextHop;
    const pid_t service = SmtpSvcTest::StartKvSmtpSvc(
        installation.Folder(), {"serve", "--listen=127.0.0.1:0",
                                "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint()),
                                "--local-domain=example.com", "--connections=" + std::to_string(kClients)});
    const int port = SmtpSvcTest::ServedPort(installation.Folder());
    ASSERT_GT(port, 0);

    nextHop.Hold(true);
    std::atomic<int> sent{0};
    std::vector<std::thread> clients;
    for (int i = 0; i < kClients; ++i)
        clients.emplace_back([&] {
            SmtpSvc::NextHop client({"127.0.0.1", port});
            std::string error;
            if (client.Send(kEnvelope, kMessage, error))
                ++sent;
            else
                ADD_FAILURE() << error;
        });
    // All of them at the next hop at once: one connection each.
    EXPECT_TRUE(nextHop.WaitFor([](const auto& n) { return n.held == kClients; }));
    nextHop.Hold(false);
    for (std::thread& client : clients)
        client.join();
    EXPECT_EQ(sent, kClients);
    // The pickup folder's own connection.
    SmtpSvcTest::WriteFile(installation.Path("Pickup/11111111-1111-1111-1111-111111111111.eml"),
                           "x-sender: <anna@example.com>\r\nx-receiver: <carl@outside.org>\r\n\r\nBody\r\n");
    {
        SmtpSvc::NextHop client({"127.0.0.1", port});  // wakes the pickup folder's drain
        std::string error;
        EXPECT_TRUE(client.Send(kEnvelope, kMessage, error)) << error;
    }
    EXPECT_TRUE(nextHop.WaitFor([](const auto& n) { return n.taken == kClients + 2; }));
    const int opened = nextHop.Now().opened;
    EXPECT_GE(opened, kClients + 1);
    EXPECT_TRUE(nextHop.WaitFor([](const auto& n) { return n.quit == n.opened; }))
        << nextHop.Now().quit << " of " << nextHop.Now().opened << " closed with QUIT";

    // The next message opens a new connection, which goes the same way.
    {
        SmtpSvc::NextHop client({"127.0.0.1", port});
        std::string error;
        EXPECT_TRUE(client.Send(kEnvelope, kMessage, error)) << error;
    }
    EXPECT_TRUE(nextHop.WaitFor([&](const auto& n) { return n.opened == opened + 1 && n.quit == n.opened; }))
        << nextHop.Now().quit << " of " << nextHop.Now().opened << " closed with QUIT";
    EXPECT_EQ(nextHop.Now().dropped, 0);

    kill(service, SIGTERM);
    const auto result = SmtpSvcTest::FinishKvSmtpSvcWithin(installation.Folder(), service, 120s);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nextHop.Now().dropped, 0);
}

}  // namespace
