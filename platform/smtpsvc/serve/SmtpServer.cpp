/*
 * Accepts SMTP clients on one listening socket and serves each on a pooled thread, with helpers
 * that parse, format and compare numeric endpoints. Run's accept loop answers 554 to peers that
 * are not allowed and 421 once m_active reaches the connection limit; any other client is queued
 * by Dispatch, which starts a thread only when there are fewer threads than active clients. Work
 * threads take clients from m_waiting under m_lock, serve them without it, then decrement m_active
 * and signal m_changed. Stop sets m_stopping and writes the eventfd, which wakes Run's poll and is
 * also handed to every session. Run then closes the listener, waits for m_active to reach zero and
 * joins the threads.
 */
#include "platform/smtpsvc/serve/SmtpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <thread>
#include <utility>

namespace SmtpSvc {
namespace {

// An address in its binary form (IPv4 mapped into IPv6), for comparing.
bool ToBinary(const std::string& text, in6_addr& address)
{
    in_addr v4;
    if (inet_pton(AF_INET, text.c_str(), &v4) == 1) {
        std::memset(&address, 0, sizeof address);
        address.s6_addr[10] = 0xFF;
        address.s6_addr[11] = 0xFF;
        std::memcpy(&address.s6_addr[12], &v4, 4);
        return true;
    }
    return inet_pton(AF_INET6, text.c_str(), &address) == 1;
}

// "0.0.0.0", "::" or "::ffff:0.0.0.0": every address of this machine.
bool IsWildcard(const in6_addr& address)
{
    static const in6_addr any{};
    return std::memcmp(&address, &any, sizeof any) == 0 ||
           (IN6_IS_ADDR_V4MAPPED(&address) && std::memcmp(&address.s6_addr[12], &any.s6_addr[12], 4) == 0);
}

std::string PeerText(const sockaddr_storage& address)
{
    // Stays empty for a family that is neither IPv4 nor IPv6; ToBinary then fails on it, so
    // IsAllowedPeer refuses such a peer.
    char text[INET6_ADDRSTRLEN] = "";
    if (address.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(address).sin_addr, text, sizeof text);
    else if (address.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(address).sin6_addr, text, sizeof text);
    return text;
}

std::string ErrnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

}  // namespace

std::string AddressLiteral(const std::string& host)
{
    return host.find(':') != std::string::npos ? "[IPv6:" + host + "]" : "[" + host + "]";
}

std::string LocalAddress(int socket)
{
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    // An empty result tells NameOn to fall back to the name of the listen address.
    return getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length) == 0 ? PeerText(address)
                                                                                     : std::string();
}

socklen_t ToSocketAddress(const SmtpEndpoint& endpoint, sockaddr_storage& address)
{
    address = sockaddr_storage{};
    // The family is chosen by a colon in the host, so the host is expected to be a numeric
    // address, as ParseSmtpEndpoint ensures.
    if (endpoint.host.find(':') != std::string::npos) {
        auto& v6 = reinterpret_cast<sockaddr_in6&>(address);
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(static_cast<uint16_t>(endpoint.port));
        inet_pton(AF_INET6, endpoint.host.c_str(), &v6.sin6_addr);
        return sizeof v6;
    }
    auto& v4 = reinterpret_cast<sockaddr_in&>(address);
    v4.sin_family = AF_INET;
    v4.sin_port = htons(static_cast<uint16_t>(endpoint.port));
    inet_pton(AF_INET, endpoint.host.c_str(), &v4.sin_addr);
    return sizeof v4;
}

bool ParseSmtpEndpoint(const std::string& text, SmtpEndpoint& endpoint, std::string& error)
{
    // The error is set first so that every early return carries it; it is cleared only on success.
    error = "\"" + text + "\" is no ADDRESS:PORT (such as 127.0.0.1:10025 or [::1]:10025)";
    std::string host, port;
    if (!text.empty() && text.front() == '[') {
        // "[::1]:10025" gives close = 4, host "::1" and port "10025"; a bracket with no "]:" after
        // it fails.
        const size_t close = text.find("]:");
        if (close == std::string::npos)
            return false;
        host = text.substr(1, close - 1);
        port = text.substr(close + 2);
    } else {
        const size_t colon = text.rfind(':');
        if (colon == std::string::npos || text.find(':') != colon)
            return false;
        host = text.substr(0, colon);
        port = text.substr(colon + 1);
    }
    in6_addr binary;
    // At most five digits, all of them decimal, so std::stoi cannot throw here; "0" passes and
    // Listen then gets a port chosen by the system.
    if (!ToBinary(host, binary) || port.empty() || port.size() > 5 ||
        port.find_first_not_of("0123456789") != std::string::npos || std::stoi(port) > 65535)
        return false;
    endpoint.host = host;
    endpoint.port = std::stoi(port);
    error.clear();
    return true;
}

std::string FormatSmtpEndpoint(const SmtpEndpoint& endpoint)
{
    const bool v6 = endpoint.host.find(':') != std::string::npos;
    // {"::1", 10025} gives "[::1]:10025", which ParseSmtpEndpoint reads back to the same endpoint.
    return (v6 ? "[" + endpoint.host + "]" : endpoint.host) + ":" + std::to_string(endpoint.port);
}

bool Reaches(const SmtpEndpoint& target, const SmtpEndpoint& listen)
{
    in6_addr to, on;
    // A different port, or a host that does not parse, means no match before any address is
    // compared.
    if (target.port != listen.port || !ToBinary(target.host, to) || !ToBinary(listen.host, on))
        return false;
    // A wildcard destination is this machine too.
    return IsWildcard(to) || IsWildcard(on) || std::memcmp(&to, &on, sizeof to) == 0;
}

std::string GreetingName(const std::string& listenHost, const std::string& localAddress)
{
    in6_addr listened;
    const bool wildcard = ToBinary(listenHost, listened) && IsWildcard(listened);
    // When the listen address is specific, or the local address is unknown, the server is named by
    // its listen address.
    if (!wildcard || localAddress.empty())
        return AddressLiteral(listenHost);
    // An IPv4 client of an IPv6 wildcard reached a mapped address.
    if (localAddress.rfind("::ffff:", 0) == 0 && localAddress.find('.') != std::string::npos)
        return AddressLiteral(localAddress.substr(7));
    return AddressLiteral(localAddress);
}

bool IsAllowedPeer(const std::string& peer, const std::vector<std::string>& allowed)
{
    in6_addr address;
    if (!ToBinary(peer, address))
        return false;
    if (IN6_IS_ADDR_LOOPBACK(&address) || (IN6_IS_ADDR_V4MAPPED(&address) && address.s6_addr[12] == 127))
        return true;
    for (const std::string& text : allowed) {
        in6_addr other;
        if (ToBinary(text, other) && std::memcmp(&address, &other, sizeof address) == 0)
            return true;
    }
    return false;
}

SmtpServer::SmtpServer(Settings settings, HandlerFactory handlers)
    : m_settings(std::move(settings)), m_handlers(std::move(handlers)),
      m_stopEvent(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    m_name = AddressLiteral(m_settings.listen.host);
    // With zero connections allowed, every client would be told 421, so the limit is raised to
    // one.
    if (m_settings.connections == 0)
        m_settings.connections = 1;
}

std::string SmtpServer::NameOn(int socket) const
{
    const std::string local = LocalAddress(socket);
    return local.empty() ? m_name : GreetingName(m_settings.listen.host, local);
}

SmtpServer::~SmtpServer()
{
    // Stops first, then waits until every session has ended before joining the threads and closing
    // the descriptors, so no session is left holding the stop eventfd once it is closed.
    Stop();
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_active == 0; });
    }
    EndWorkers();
    if (m_listener >= 0)
        close(m_listener);
    if (m_stopEvent >= 0)
        close(m_stopEvent);
}

bool SmtpServer::Listen(std::string& error)
{
    // A failed eventfd in the constructor leaves -1, and the server then refuses to listen.
    if (m_stopEvent < 0) {
        error = ErrnoText("no stop event");
        return false;
    }
    sockaddr_storage address{};
    socklen_t length = ToSocketAddress(m_settings.listen, address);
    const std::string where = FormatSmtpEndpoint(m_settings.listen);
    m_listener = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_listener < 0) {
        error = ErrnoText("no socket for " + where);
        return false;
    }
    const int on = 1;
    setsockopt(m_listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (bind(m_listener, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(m_listener, SOMAXCONN) != 0) {
        error = ErrnoText("cannot listen on " + where);
        return false;
    }
    // Reads back the bound address so that m_port holds the system's choice when port 0 was asked
    // for.
    getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length);
    m_port = ntohs(address.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6&>(address).sin6_port
                                                 : reinterpret_cast<sockaddr_in&>(address).sin_port);
    return true;
}

void SmtpServer::Run()
{
    // The eventfd is never read here, so after Stop it stays readable: poll returns at once and
    // the next pass sees m_stopping and leaves the loop.
    for (;;) {
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            if (m_stopping)
                break;
        }
        pollfd watched[2] = {{m_listener, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
        // A poll error (such as EINTR), the stop event or a listener that is not readable all lead
        // back to the m_stopping check.
        if (poll(watched, 2, -1) < 0 || (watched[1].revents & POLLIN) || !(watched[0].revents & POLLIN))
            continue;
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        const int client = accept4(m_listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
        if (client < 0) {
            // Waiting on the stop event alone keeps the loop from spinning while descriptors are
            // used up, and still lets Stop end the wait.
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                poll(&watched[1], 1, 100);  // out of resources: the clients that end give some back
            continue;
        }
        const std::string peer = PeerText(address);
        if (!IsAllowedPeer(peer, m_settings.allowedPeers)) {
            Refuse(client, peer);
            continue;
        }
        bool full;
        {
            const std::lock_guard<std::mutex> lock(m_lock);
            // m_active counts queued clients as well as served ones, so clients queued but not yet
            // taken also count toward the limit.
            full = m_active >= m_settings.connections;
        }
        if (full) {
            Busy(client);
            continue;
        }
        // SO_SNDTIMEO set to the idle time bounds each blocking send to a client that stops
        // reading.
        const timeval sendTime{static_cast<time_t>(m_settings.limits.idleTime.count()), 0};
        setsockopt(client, SOL_SOCKET, SO_SNDTIMEO, &sendTime, sizeof sendTime);
        if (!Dispatch(client, peer))
            close(client);  // no thread for it: the client tries again
    }
    // Clients that come now are refused at once rather than left waiting.
    close(m_listener);
    // Marked closed so that the destructor does not close it a second time.
    m_listener = -1;
    {
        std::unique_lock<std::mutex> lock(m_lock);
        m_changed.wait(lock, [this] { return m_active == 0; });
    }
    EndWorkers();
}

bool SmtpServer::Dispatch(int socket, const std::string& peer)
{
    const std::lock_guard<std::mutex> lock(m_lock);
    m_waiting.push_back({socket, peer});
    // Example: two threads, one serving and one idle (m_active 1); a new client makes m_active 2,
    // so no thread is started and the idle one takes the client.
    ++m_active;
    // Each thread serves one client at a time: as many threads as clients
    // leaves one free for every client waiting.
    if (m_workers.size() < m_active) {
        try {
            m_workers.emplace_back([this] { Work(); });
        } catch (const std::exception&) {
            // Undoes the queue entry and the count, so the caller can close the socket without any
            // thread taking it.
            m_waiting.pop_back();
            --m_active;
            return false;
        }
    }
    // Wakes one idle thread; a thread just started checks the queue before it waits, so it does
    // not need this signal.
    m_handed.notify_one();
    return true;
}

void SmtpServer::Work()
{
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_handed.wait(lock, [this] { return !m_waiting.empty() || m_workersEnd; });
        // Even after m_workersEnd is set, clients still queued are served first; a thread returns
        // only when the queue is empty.
        if (m_waiting.empty())
            return;
        const Client client = std::move(m_waiting.front());
        m_waiting.pop_front();
        // The lock is released while serving, so the accept loop and the other threads can go on.
        lock.unlock();
        Serve(client.socket, client.peer);
        lock.lock();
        --m_active;
        // Wakes Run and the destructor, which wait for m_active to reach zero.
        m_changed.notify_all();
    }
}

void SmtpServer::EndWorkers()
{
    std::vector<std::thread> workers;
    {
        const std::lock_guard<std::mutex> lock(m_lock);
        m_workersEnd = true;
        // The threads are moved out so they are joined without the lock, which they need in order
        // to return; a later call, such as the destructor's after Run, finds only threads started
        // since.
        workers.swap(m_workers);
    }
    m_handed.notify_all();
    for (std::thread& worker : workers)
        worker.join();
}

void SmtpServer::Stop()
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // A second Stop returns here, so the eventfd is written once.
        if (m_stopping)
            return;
        m_stopping = true;
    }
    m_changed.notify_all();
    const uint64_t one = 1;
    // The eventfd write wakes Run's poll and every session given the same descriptor; only a
    // failed write is reported.
    if (m_stopEvent >= 0 && write(m_stopEvent, &one, sizeof one) < 0 && m_settings.report)
        m_settings.report(ErrnoText("the sessions cannot be told to stop"));
}

void SmtpServer::Serve(int socket, const std::string& peer)
{
    try {
        // The handler is made on this thread for this peer; an exception from the factory or from
        // the session is reported, and the socket is closed either way.
        SmtpSession(socket, m_stopEvent, NameOn(socket), m_settings.limits, m_handlers(peer)).Run();
    } catch (const std::exception& error) {
        if (m_settings.report)
            m_settings.report("the session with " + peer + " ended: " + error.what());
    }
    close(socket);
}

void SmtpServer::Busy(int socket)
{
    // As a mail server's SMTP client understands it: try again later (or elsewhere).
    const std::string reply = "421 " + NameOn(socket) + " Error: too many connections, try again later\r\n";
    // MSG_DONTWAIT keeps a slow client from stalling the accept loop, and MSG_NOSIGNAL keeps a
    // closed peer from raising SIGPIPE; the reply is sent at most once, without retry.
    send(socket, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    close(socket);
    const auto now = std::chrono::steady_clock::now();
    // m_nextBusyReport is touched only by the accepting thread, so it needs no lock; it starts at
    // the clock's epoch, so the first 421 is reported.
    if (m_settings.report && now >= m_nextBusyReport) {
        m_nextBusyReport = now + std::chrono::minutes(1);
        m_settings.report("a client was told 421: all " + std::to_string(m_settings.connections) +
                          " connections are taken (reported once a minute at most)");
    }
}

void SmtpServer::Refuse(int socket, const std::string& peer)
{
    const std::string reply = "554 " + NameOn(socket) + " Error: " + peer + " may not use this service\r\n";
    send(socket, reply.data(), reply.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
    close(socket);
    // Every refusal is reported, unlike Busy's reports, which come at most once a minute.
    if (m_settings.report)
        m_settings.report("a client from " + peer + " was refused: only the loopback network and the allowed "
                          "peers may use this service");
}

}  // namespace SmtpSvc
