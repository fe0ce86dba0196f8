// A next hop for tests that answers as told: a free loopback port that
// serves one client at a time, greets and answers EHLO as set (and may
// drop the connection after EHLO), offers SMTPUTF8 or not, refuses the
// recipients named, answers DATA and the end of DATA late when told to
// (the first time only, or always), answers the end of DATA with the reply
// set, and keeps the MAIL commands it got and the messages it took (with a
// 2xx reply) with their recipients. A message whose end did not come is
// not kept. It may drop the connection after a reply (one cut off after
// its first line), close the first connection that stays idle (as a busy
// mail server does), stop reading a message for a while, or read it
// slowly. Tests wait for a connection to end there as an event.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/smtpsvc/serve/SmtpServer.h"

namespace SmtpSvcTest {

// A client socket connected to a loopback port, as a raw SMTP client.
inline int ConnectToLoopback(int port)
{
    const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    EXPECT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    const timeval patience{10, 0};  // a reply that does not come fails the test, not hangs it
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &patience, sizeof patience);
    return client;
}

class ScriptedNextHop {
public:
    struct Script {
        bool offerSmtpUtf8 = true;
        std::map<std::string, std::string> recipientReplies;  // by address; else "250 2.1.5 Ok"
        std::string mailReply = "250 2.1.0 Ok";
        std::string dataEndReply = "250 2.0.0 Ok: queued";
        int greetingDelayMs = 0;
        std::string greeting = "220 next.example ESMTP";
        std::string ehloReply;     // empty: the usual; else this line
        bool dropAfterEhlo = false;
        int dataDelayMs = 0;       // before 354
        int readDelayMs = 0;       // after 354, before the message is read
        int dataEndDelayMs = 0;    // before the reply to the end of DATA
        bool delayOnce = false;    // the delays hold for the first message only
        std::string dropAfter;     // "MAIL", "RCPT" or ".": the connection is dropped after its reply
        int idleCloseMs = 0;       // the first connection idle this long after a RCPT is closed with 421
        bool slowReading = false;  // a message is read a little at a time
    };

    explicit ScriptedNextHop(Script script) : m_script(std::move(script))
    {
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_listener, 16);
        getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    ~ScriptedNextHop()
    {
        m_stop = true;
        m_thread.join();
        close(m_listener);
    }

    SmtpSvc::SmtpEndpoint Endpoint() const { return {"127.0.0.1", m_port}; }
    std::vector<std::string> MailCommands()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_mailCommands;
    }
    std::vector<std::string> Taken()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_taken;
    }
    // Waits (30 s at most) until `count` connections have ended here; false if they did not.
    bool WaitForConnectionsEnded(int count)
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_ended.wait_for(guard, std::chrono::seconds(30), [&] { return m_connectionsEnded >= count; });
    }
    int ConnectionsEnded()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_connectionsEnded;
    }
    // The recipients of each message taken.
    std::vector<std::vector<std::string>> TakenRecipients()
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        return m_takenRecipients;
    }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd listening{m_listener, POLLIN, 0};
            if (poll(&listening, 1, 20) != 1)
                continue;
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                Talk(client);
                close(client);
                const std::lock_guard<std::mutex> guard(m_lock);
                ++m_connectionsEnded;
                m_ended.notify_all();
            }
        }
    }

    // False when the client is gone (or the test ends, or it was idle for
    // `idleMs` when that is set).
    bool ReadLine(int client, std::string& pending, std::string& line, int idleMs = 0)
    {
        const auto idleEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(idleMs);
        for (size_t searched = 0;;) {
            // Only what came since the last look is searched: a line of megabytes is read in linear time.
            const size_t end = pending.find("\r\n", searched);
            searched = pending.empty() ? 0 : pending.size() - 1;
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 2);
                return true;
            }
            pollfd readable{client, POLLIN, 0};
            if (m_stop || (idleMs > 0 && std::chrono::steady_clock::now() >= idleEnd))
                return false;
            if (poll(&readable, 1, 20) != 1)
                continue;
            char buffer[65536];
            if (m_script.slowReading && m_reading)
                poll(nullptr, 0, 20);
            const ssize_t n = read(client, buffer, m_script.slowReading && m_reading ? 16384 : sizeof buffer);
            if (n <= 0)
                return false;
            pending.append(buffer, static_cast<size_t>(n));
        }
    }

    static void Say(int client, const std::string& reply)
    {
        const std::string line = reply + "\r\n";
        send(client, line.data(), line.size(), MSG_NOSIGNAL);
    }

    void Talk(int client)
    {
        if (m_script.greetingDelayMs > 0)
            poll(nullptr, 0, m_script.greetingDelayMs);
        Say(client, m_script.greeting);
        std::string pending, line;
        std::vector<std::string> recipients;
        const bool closesIdle = m_script.idleCloseMs > 0 && !m_idleClosed.exchange(true);
        for (;;) {
            const int idleMs = closesIdle && !recipients.empty() ? m_script.idleCloseMs : 0;
            if (!ReadLine(client, pending, line, idleMs)) {
                if (idleMs > 0 && !m_stop)
                    Say(client, "421 4.4.2 next.example Error: timeout exceeded");
                return;
            }
            const std::string verb = line.substr(0, 4);
            if (verb == "EHLO" && !m_script.ehloReply.empty()) {
                Say(client, m_script.ehloReply);
                if (m_script.dropAfterEhlo)
                    return;
            } else if (verb == "EHLO") {
                Say(client, "250-next.example");
                Say(client, m_script.offerSmtpUtf8 ? "250-SMTPUTF8" : "250-ETRN");
                Say(client, "250-SIZE 10240000");
                Say(client, "250 8BITMIME");
            } else if (verb == "MAIL") {
                const std::lock_guard<std::mutex> guard(m_lock);
                m_mailCommands.push_back(line);
                recipients.clear();
                Say(client, m_script.mailReply);
                if (m_script.dropAfter == "MAIL")
                    return;
            } else if (verb == "RCPT") {
                const size_t open = line.find('<');
                const std::string address = line.substr(open + 1, line.find('>') - open - 1);
                const auto reply = m_script.recipientReplies.find(address);
                if (reply == m_script.recipientReplies.end())
                    recipients.push_back(address);
                Say(client, reply == m_script.recipientReplies.end() ? "250 2.1.5 Ok" : reply->second);
                if (m_script.dropAfter == "RCPT")
                    return;
            } else if (verb == "DATA") {
                const bool delayed = !m_script.delayOnce || !m_delayed.exchange(true);
                if (delayed && m_script.dataDelayMs > 0) {
                    pollfd reset{client, 0, 0};  // ends early when the client resets the connection
                    poll(&reset, 1, m_script.dataDelayMs);
                }
                Say(client, "354 End data with <CR><LF>.<CR><LF>");
                if (delayed && m_script.readDelayMs > 0) {
                    pollfd reset{client, 0, 0};  // ends early when the client resets the connection
                    poll(&reset, 1, m_script.readDelayMs);
                }
                std::string message;
                m_reading = true;
                while (ReadLine(client, pending, line) && line != ".")
                    message += line + "\r\n";
                m_reading = false;
                if (line != ".")
                    return;
                if (delayed && m_script.dataEndDelayMs > 0)
                    poll(nullptr, 0, m_script.dataEndDelayMs);
                if (m_script.dataEndReply[0] == '2') {
                    const std::lock_guard<std::mutex> guard(m_lock);
                    m_taken.push_back(message);
                    m_takenRecipients.push_back(recipients);
                }
                Say(client, m_script.dataEndReply);
                if (m_script.dropAfter == ".")
                    return;
            } else if (verb == "QUIT") {
                Say(client, "221 2.0.0 Bye");
                return;
            } else if (verb == "RSET") {
                recipients.clear();
                Say(client, "250 2.0.0 Ok");
            } else {
                Say(client, "250 2.0.0 Ok");  // NOOP, HELO
            }
        }
    }

    Script m_script;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<std::string> m_mailCommands;
    std::vector<std::string> m_taken;
    std::vector<std::vector<std::string>> m_takenRecipients;
    std::atomic<bool> m_delayed{false};
    std::atomic<bool> m_idleClosed{false};
    bool m_reading = false;  // a message, on the serving thread
    std::condition_variable m_ended;
    int m_connectionsEnded = 0;
    std::thread m_thread;
};

}  // namespace SmtpSvcTest
