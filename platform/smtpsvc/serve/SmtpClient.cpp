#include "platform/smtpsvc/serve/SmtpClient.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/smtpsvc/serve/LineFeedScan.h"
#include "platform/win32/CStringT.h"

namespace SmtpSvc {
namespace {

constexpr std::chrono::seconds kConnectTime{30};
constexpr std::chrono::seconds kQuitTime{1};
constexpr size_t kChunk = 64 * 1024;
// A reply line or reply longer than this is no SMTP reply: a fault of the
// server, not a refusal.
constexpr size_t kLongestReply = 64 * 1024;
// What the text of a reply line may hold when passed on: 512 bytes less
// "250-" and CR LF.
constexpr size_t kLongestReplyText = 512 - 6;

// The first line feed in message[at, at + length) that needs more than
// copying: a bare one (no CR before it) or one before a dot. npos when none.
size_t FindLineFeedToAmend(std::string_view message, size_t at, size_t length)
{
    return FindLineFeed(message, at, at + length, [](unsigned char before, unsigned char after) {
        return (before != '\r') | (after == '.');
    });
}

// Milliseconds left until `deadline`, for poll; 0 when it has passed.
int MillisecondsUntil(SmtpClient::Clock::time_point deadline)
{
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - SmtpClient::Clock::now()).count();
    return static_cast<int>(std::clamp<long long>(left, 0, 24 * 3600 * 1000));
}

// The text of one reply line (after "250-"), cut to what a reply line may
// hold (512 bytes with its code and CR LF), not inside a UTF-8 character.
// The code and the enhanced code at its start stay; what is cut is the end
// of an explanation.
std::string_view ReplyLineText(std::string_view line)
{
    std::string_view text = line.size() > 4 ? line.substr(4) : std::string_view();
    if (text.size() <= kLongestReplyText)
        return text;
    size_t cut = kLongestReplyText;
    for (int back = 0; back < 3 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80; ++back)
        --cut;
    return text.substr(0, cut);
}

bool StartsWithNoCase(std::string_view text, std::string_view word)
{
    return text.size() >= word.size() && Platform::CompareNoCase<char>(text.substr(0, word.size()), word) == 0 &&
           (text.size() == word.size() || text[word.size()] == ' ');
}

}  // namespace

std::string QuoteReply(const SmtpReply& reply)
{
    std::string text = "\"" + std::to_string(reply.code) + " ";
    for (const char c : reply.text)
        text += c == '\n' ? std::string(" / ") : std::string(1, c);
    return text + "\"";
}

SmtpClient::SmtpClient(SmtpEndpoint endpoint)
    : m_endpoint(std::move(endpoint)), m_name("the next hop " + FormatSmtpEndpoint(m_endpoint))
{
}

SmtpClient::~SmtpClient()
{
    Quit();
}

bool SmtpClient::Fail(const std::string& what, std::string& error)
{
    error = m_name + " " + what;
    Reset();
    return false;
}

bool SmtpClient::Open(Clock::time_point deadline, std::string& error)
{
    Reset();
    m_smtpUtf8 = m_eightBitMime = m_size = false;
    sockaddr_storage address{};
    const socklen_t length = ToSocketAddress(m_endpoint, address);
    m_socket = socket(address.ss_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0)
        return Fail(std::string("cannot be reached: no socket: ") + std::strerror(errno), error);
    const int on = 1;
    setsockopt(m_socket, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    if (connect(m_socket, reinterpret_cast<sockaddr*>(&address), length) != 0) {
        if (errno != EINPROGRESS)
            return Fail(std::string("cannot be reached: ") + std::strerror(errno), error);
        pollfd connecting{m_socket, POLLOUT, 0};
        const int wait = MillisecondsUntil(std::min(deadline, Clock::now() + kConnectTime));
        int result = 0;
        socklen_t resultLength = sizeof result;
        if (poll(&connecting, 1, wait) != 1)
            return Fail("cannot be reached: no connection in time", error);
        if (getsockopt(m_socket, SOL_SOCKET, SO_ERROR, &result, &resultLength) != 0 || result != 0)
            return Fail(std::string("cannot be reached: ") + std::strerror(result ? result : errno), error);
    }
    SmtpReply reply{0, {}};
    if (!ReadReply(reply, deadline, error)) {
        // A mail server whose processes for the port are all busy takes the
        // connection and greets only once one is free.
        if (error == m_name + " did not answer in time")
            error = m_name + " did not greet in time: every process of its port may be busy (its process limit must "
                             "be at least serve's --connections and one more)";
        return false;
    }
    if (reply.code != 220)
        return Fail("greeted with " + QuoteReply(reply), error);
    // Named by the address it connected from.
    const std::string local = LocalAddress(m_socket);
    const std::string name = local.empty() ? "localhost" : AddressLiteral(local);
    if (!Command("EHLO " + name, reply, deadline, error))
        return false;
    if (reply.code / 100 == 5 && !Command("HELO " + name, reply, deadline, error))
        return false;
    if (reply.code != 250)
        return Fail("refused EHLO and HELO: " + QuoteReply(reply), error);
    // The first line names the server; each further one is an extension.
    for (size_t start = reply.text.find('\n'); start != std::string::npos;) {
        const size_t end = reply.text.find('\n', start + 1);
        const std::string_view line = std::string_view(reply.text).substr(start + 1, end - start - 1);
        m_smtpUtf8 = m_smtpUtf8 || StartsWithNoCase(line, "SMTPUTF8");
        m_eightBitMime = m_eightBitMime || StartsWithNoCase(line, "8BITMIME");
        m_size = m_size || StartsWithNoCase(line, "SIZE");
        start = end;
    }
    return true;
}

bool SmtpClient::Command(const std::string& line, SmtpReply& reply, Clock::time_point deadline, std::string& error)
{
    reply = {0, {}};
    return !SaidUnasked(error) && SendAll(line + "\r\n", deadline, error) && ReadReply(reply, deadline, error);
}

bool SmtpClient::SaidUnasked(std::string& error)
{
    if (m_socket < 0 || !HasClosed())
        return false;
    // What a server says before it is asked answers nothing we sent: taken
    // for the reply to the next command, it could refuse what it never saw.
    std::string said = m_input.substr(0, 100);
    if (said.empty()) {
        char next[100];
        const ssize_t peeked = recv(m_socket, next, sizeof next, MSG_PEEK | MSG_DONTWAIT);
        if (peeked <= 0)
            return !Fail("dropped the connection", error);
        said.assign(next, static_cast<size_t>(peeked));
    }
    return !Fail("sent what was not asked for: \"" + said.substr(0, said.find_first_of("\r\n")) + "\"", error);
}

bool SmtpClient::SendMessage(std::string_view message, Clock::time_point deadline, std::string& error)
{
    if (SaidUnasked(error))
        return false;
    // In pieces of at most kChunk bytes, however long a line is: the message
    // is never held twice. What a piece adds (a doubled dot, a CR before a
    // bare LF) is read from the message itself, so a line cut between two
    // pieces goes as if it were whole. Lines that need nothing added (CR LF,
    // no leading dot: nearly all) are copied together.
    std::string chunk;
    chunk.reserve(kChunk + 8);
    for (size_t at = 0; at < message.size();) {
        if (message[at] == '.' && (at == 0 || message[at - 1] == '\n'))
            chunk += '.';
        const std::string_view piece = message.substr(at, kChunk - std::min(chunk.size(), kChunk - 1));
        const size_t lineFeed = FindLineFeedToAmend(message, at, piece.size());
        if (lineFeed == std::string_view::npos) {
            chunk.append(piece);
            at += piece.size();
        } else {
            chunk.append(message.substr(at, lineFeed - at));
            if (lineFeed == 0 || message[lineFeed - 1] != '\r')
                chunk += '\r';  // a bare LF ends a line too
            chunk += '\n';
            at = lineFeed + 1;
        }
        if (chunk.size() >= kChunk) {
            if (!SendAll(chunk, deadline, error))
                return false;
            chunk.clear();
        }
    }
    if (!message.empty() && message.back() != '\n')
        chunk += "\r\n";
    // The dot goes with the last bytes: a connection reset before them
    // all went leaves the server without the end of the message.
    chunk += ".\r\n";
    return SendAll(chunk, deadline, error);
}

bool SmtpClient::SendAll(std::string_view bytes, Clock::time_point deadline, std::string& error)
{
    if (m_socket < 0) {
        error = m_name + " is not connected";
        return false;
    }
    while (!bytes.empty()) {
        // Past the deadline nothing more goes out, however much room the
        // socket has: checked before every write, not only the first.
        if (Clock::now() >= deadline)
            return Fail("was given nothing more: no time was left", error);
        const ssize_t sent = send(m_socket, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (sent > 0) {
            bytes.remove_prefix(static_cast<size_t>(sent));
            continue;
        }
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return Fail(std::string("dropped the connection: ") + std::strerror(errno), error);
        pollfd writable{m_socket, POLLOUT, 0};
        const int ready = poll(&writable, 1, MillisecondsUntil(deadline));
        if (ready == 0)
            return Fail("was too slow to take what was sent: no time was left", error);
        if (ready < 0 && errno != EINTR)
            return Fail(std::string("cannot be waited for: ") + std::strerror(errno), error);
    }
    return true;
}

bool SmtpClient::ReadReply(SmtpReply& reply, Clock::time_point deadline, std::string& error)
{
    // The reply is given only once it is whole: one that breaks off (the
    // connection dropped, no time left, a line that is no reply line or has
    // another code) leaves code 0, never the code of its first lines.
    reply = {0, {}};
    if (m_socket < 0) {
        error = m_name + " is not connected";
        return false;
    }
    int code = 0;
    std::string text;
    for (;;) {
        const size_t end = m_input.find('\n');
        if (end == std::string::npos) {
            if (m_input.size() > kLongestReply)
                return Fail("sent a reply line too long", error);
            pollfd readable{m_socket, POLLIN, 0};
            const int ready = poll(&readable, 1, MillisecondsUntil(deadline));
            if (ready < 0 && errno == EINTR)
                continue;
            if (ready == 0)
                return Fail("did not answer in time", error);
            if (ready < 0)
                return Fail(std::string("cannot be waited for: ") + std::strerror(errno), error);
            char buffer[4096];
            const ssize_t received = recv(m_socket, buffer, sizeof buffer, 0);
            if (received < 0 && (errno == EINTR || errno == EAGAIN))
                continue;
            if (received <= 0)
                return Fail("dropped the connection", error);
            m_input.append(buffer, static_cast<size_t>(received));
            continue;
        }
        std::string_view line(m_input.data(), end);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (line.size() < 3 || line.find_first_not_of("0123456789") < 3 || line[0] < '2' || line[0] > '5' ||
            (line.size() > 3 && line[3] != ' ' && line[3] != '-'))
            return Fail("sent no SMTP reply: \"" + std::string(line.substr(0, 100)) + "\"", error);
        const int lineCode = (line[0] - '0') * 100 + (line[1] - '0') * 10 + (line[2] - '0');
        if (code != 0 && lineCode != code)
            return Fail("sent a reply whose lines differ in their code", error);
        const bool last = line.size() == 3 || line[3] == ' ';
        if (code != 0)
            text += '\n';
        text.append(ReplyLineText(line));
        code = lineCode;
        m_input.erase(0, end + 1);
        if (text.size() > kLongestReply)
            return Fail("sent a reply too long", error);
        if (last)
            break;
    }
    reply.code = code;
    reply.text = std::move(text);
    m_lastUsed = Clock::now();
    return true;
}

bool SmtpClient::HasClosed()
{
    if (m_socket < 0)
        return true;
    // Idle, a server has nothing to say: what it says (a 421 before it
    // closes) or its end of the connection means it is done with it.
    pollfd idle{m_socket, POLLIN | POLLRDHUP, 0};
    return poll(&idle, 1, 0) != 0 || !m_input.empty();
}

void SmtpClient::Quit()
{
    if (m_socket < 0)
        return;
    SmtpReply reply{0, {}};
    std::string ignored;
    Command("QUIT", reply, Clock::now() + kQuitTime, ignored);
    if (m_socket >= 0) {
        close(m_socket);
        m_socket = -1;
    }
    m_input.clear();
}

void SmtpClient::Reset()
{
    if (m_socket < 0)
        return;
    // A reset, not a close that would still send what waits in the buffer.
    const linger now{1, 0};
    setsockopt(m_socket, SOL_SOCKET, SO_LINGER, &now, sizeof now);
    close(m_socket);
    m_socket = -1;
    m_input.clear();
}

}  // namespace SmtpSvc
