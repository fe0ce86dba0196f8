// A listening socket that serves each SMTP client on a thread of its own
// (SmtpSession.h), at most a given number at a time: a client beyond them is
// told 421 (try again later) at once. The threads are kept for the next
// clients (a before-queue proxy opens a connection per message), never more
// of them than the clients served at once. Only clients from the loopback
// network, and from the addresses allowed besides, are served: a content
// filter that anybody can reach would be an open relay.
#pragma once

#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/smtpsvc/serve/SmtpSession.h"

namespace SmtpSvc {

struct SmtpEndpoint {
    std::string host;  // a numeric IPv4 or IPv6 address
    int port = 0;
};

// "127.0.0.1:10025" or "[::1]:10025"; false with the reason for anything else.
bool ParseSmtpEndpoint(const std::string& text, SmtpEndpoint& endpoint, std::string& error);
// The endpoint as ParseSmtpEndpoint reads it.
std::string FormatSmtpEndpoint(const SmtpEndpoint& endpoint);

// True when connecting to `target` reaches a server listening on `listen`:
// the same port, and the same address (an IPv4 address and its IPv6-mapped
// form are one), or a wildcard address on either side.
bool Reaches(const SmtpEndpoint& target, const SmtpEndpoint& listen);

// The socket address of an endpoint, and its length.
socklen_t ToSocketAddress(const SmtpEndpoint& endpoint, sockaddr_storage& address);
// The local address of a connected socket ("127.0.0.1", "::1"); empty when unknown.
std::string LocalAddress(int socket);
// How a server or client names itself by its address: "[192.0.2.1]", "[IPv6:::1]".
std::string AddressLiteral(const std::string& host);

// How the server names itself (an address literal such as "[127.0.0.1]" or
// "[IPv6:::1]"): by the address it listens on, or on a wildcard address by
// `localAddress`, the one the client reached.
std::string GreetingName(const std::string& listenHost, const std::string& localAddress);

// True for a loopback address, or one of `allowed` (numeric addresses,
// compared as addresses).
bool IsAllowedPeer(const std::string& peer, const std::vector<std::string>& allowed);

class SmtpServer {
public:
    // Called on the thread that serves a client, before its session starts:
    // the handler of that client's messages, kept for the whole connection.
    using HandlerFactory = std::function<SmtpHandler(const std::string& peer)>;

    struct Settings {
        SmtpEndpoint listen;
        std::vector<std::string> allowedPeers;
        size_t connections = 1;
        SmtpLimits limits;
        // Problems met outside a session (a refused client), one line each.
        std::function<void(const std::string& line)> report;
    };

    SmtpServer(Settings settings, HandlerFactory handlers);
    ~SmtpServer();
    SmtpServer(const SmtpServer&) = delete;
    SmtpServer& operator=(const SmtpServer&) = delete;

    // Binds and listens; false with the reason.
    bool Listen(std::string& error);
    // The port listened on (the one the system chose for port 0).
    int Port() const { return m_port; }
    // Serves clients until Stop; returns when every session has ended.
    void Run();
    // From any thread: no new clients, and the sessions end (SmtpSession::Run).
    void Stop();

private:
    struct Client {
        int socket;
        std::string peer;
    };

    // Hands an accepted client to a free thread, starting one when none is
    // free; false when no thread can be had for it.
    bool Dispatch(int socket, const std::string& peer);
    // A thread of the pool: serves the clients handed to it until the pool ends.
    void Work();
    // Once no client is left: the threads end and are joined (a thread left
    // running when the process exits would take its thread-local state with it).
    void EndWorkers();
    void Serve(int socket, const std::string& peer);
    void Refuse(int socket, const std::string& peer);
    void Busy(int socket);
    // How the server names itself to the client on `socket`.
    std::string NameOn(int socket) const;

    Settings m_settings;
    HandlerFactory m_handlers;
    std::string m_name;
    int m_listener = -1;
    int m_port = 0;
    int m_stopEvent = -1;

    std::mutex m_lock;
    std::condition_variable m_changed;  // a client's session ended, or the server stops
    std::condition_variable m_handed;   // a client waits for a thread, or the threads end
    size_t m_active = 0;                // clients waiting for a thread or served
    std::deque<Client> m_waiting;
    std::vector<std::thread> m_workers;
    bool m_workersEnd = false;
    bool m_stopping = false;
    std::chrono::steady_clock::time_point m_nextBusyReport;  // of the accepting thread
};

}  // namespace SmtpSvc
