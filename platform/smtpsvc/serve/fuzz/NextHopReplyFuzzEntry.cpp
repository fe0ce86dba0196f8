/*
 * Runs a NextHopTransaction against a scripted next hop on loopback and checks the replies it
 * reports. The fuzz input, split at zero bytes, becomes the pieces that ScriptedServer sends in
 * turn: the greeting, one reply for each command line it reads, and, after a 354 to DATA, one
 * reply to the message. The server thread records each connection's transcript. Once the server is
 * stopped, the check requires every reported reply line to fit the reply-line limit, every 5xx to
 * appear whole in some transcript, and no permanent failure for a message the server took.
 */
#include "platform/smtpsvc/serve/fuzz/NextHopReplyFuzzEntry.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "platform/smtpsvc/serve/NextHopTransaction.h"

namespace NextHopReplyFuzz {
namespace {

using Clock = std::chrono::steady_clock;

// A next hop silent this long is given up by the script (the client waits
// for more of a reply than it got, or the script is done).
constexpr int kIdleMs = 100;
// A reply line may be 512 bytes including its three-digit code, separator and CR LF, which leaves
// 506 for its text.
constexpr size_t kLongestReplyText = 512 - 6;
const std::string kMessage = "Subject: fuzz\r\n\r\nHi.\r\n";

// The next hop: answers each command with the next piece, records what it
// wrote on each connection and whether it took a message.
class ScriptedServer {
public:
    explicit ScriptedServer(std::vector<std::string> pieces) : m_pieces(std::move(pieces))
    {
        // The zeroed address has port 0, so the system picks a free port and getsockname reads it
        // back. On any failure m_port stays 0 and no thread starts.
        m_listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_listener < 0 || bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(m_listener, 4) != 0 || getsockname(m_listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { Serve(); });
    }
    // Setting m_done makes Serve and any pending ReadLine stop within their poll timeouts, so the
    // join returns.
    ~ScriptedServer()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listener >= 0)
            close(m_listener);
    }

    int Port() const { return m_port; }
    // Once the server is stopped.
    void Stop()
    {
        m_done = true;
        if (m_thread.joinable())
            m_thread.join();
    }
    const std::vector<std::string>& Transcripts() const { return m_transcripts; }
    bool TookAMessage() const { return m_took; }

private:
    void Serve()
    {
        // Connections are served one at a time. The loop ends when the pieces run out or the
        // server is stopped, and the 20 ms poll lets it see m_done.
        while (!m_done && m_next < m_pieces.size()) {
            pollfd listening{m_listener, POLLIN, 0};
            if (poll(&listening, 1, 20) != 1)
                continue;
            const int client = accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Each connection gets its own transcript, so Whole can search each one separately.
            m_transcripts.emplace_back();
            Talk(client);
            close(client);
        }
    }

    void Say(int client, const std::string& bytes)
    {
        // The bytes are recorded whether or not send succeeds.
        m_transcripts.back() += bytes;
        send(client, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    }

    // False when the client is gone or silent.
    bool ReadLine(int client, std::string& pending, std::string& line)
    {
        for (;;) {
            const size_t end = pending.find('\n');
            if (end != std::string::npos) {
                line = pending.substr(0, end);
                pending.erase(0, end + 1);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
                return true;
            }
            pollfd readable{client, POLLIN, 0};
            if (m_done || poll(&readable, 1, kIdleMs) != 1)
                return false;
            char buffer[4096];
            const ssize_t n = read(client, buffer, sizeof buffer);
            if (n <= 0)
                return false;
            pending.append(buffer, static_cast<size_t>(n));
        }
    }

    void Talk(int client)
    {
        // The first piece is the greeting; each line read after it takes the next piece as its
        // answer, whatever the command.
        Say(client, m_pieces[m_next++]);
        std::string pending, line;
        while (m_next < m_pieces.size() && ReadLine(client, pending, line)) {
            const std::string& piece = m_pieces[m_next++];
            Say(client, piece);
            // Only a DATA answered with a piece starting "354" is followed by a message. Its lines
            // are collected up to a lone "." with CR LF restored, and the next piece answers it.
            if (line != "DATA" || piece.compare(0, 3, "354") != 0)
                continue;
            std::string message;
            while (ReadLine(client, pending, line) && line != ".")
                message += line + "\r\n";
            if (line != "." || m_next >= m_pieces.size())
                return;
            const std::string& answer = m_pieces[m_next++];
            // A message counts only if it arrived exactly as kMessage and its answer starts with
            // "2".
            m_took = m_took || (message == kMessage && answer.compare(0, 1, "2") == 0);
            Say(client, answer);
        }
    }

    std::vector<std::string> m_pieces;
    size_t m_next = 0;
    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_done{false};
    std::vector<std::string> m_transcripts;
    bool m_took = false;
    std::thread m_thread;
};

// The reply's lines ("550-a", "550 b") stand in `transcript` whole, each
// at the start of a line and ended by LF; a line cut by the client to the
// length of a reply line may go on there.
bool SentWhole(const SmtpSvc::SmtpReply& reply, const std::string& transcript)
{
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = reply.text.find('\n', start);
        lines.push_back(reply.text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    const std::string code = std::to_string(reply.code);
    // Each line start in the transcript is tried as the start of the reply. For {550, "a\nb"}, the
    // lines "550-a" and "550 b" must follow one another. An empty last line may appear as the bare
    // code, and for a line of 503 or more characters the sent line need only begin with the
    // expected one.
    for (size_t from = 0; from < transcript.size();) {
        size_t at = from;
        bool whole = true;
        for (size_t i = 0; whole && i < lines.size(); ++i) {
            const bool last = i + 1 == lines.size();
            const size_t end = transcript.find('\n', at);
            if (end == std::string::npos) {
                whole = false;
                break;
            }
            std::string sent = transcript.substr(at, end - at);
            if (!sent.empty() && sent.back() == '\r')
                sent.pop_back();
            const std::string expected = code + (last ? " " : "-") + lines[i];
            const bool cut = lines[i].size() >= kLongestReplyText - 3;
            whole = sent == expected || (last && lines[i].empty() && sent == code) ||
                    (cut && sent.compare(0, expected.size(), expected) == 0);
            at = end + 1;
        }
        if (whole)
            return true;
        // No match from here, so the search moves on to the next line start.
        const size_t next = transcript.find('\n', from);
        if (next == std::string::npos)
            break;
        from = next + 1;
    }
    return false;
}

bool Whole(const SmtpSvc::SmtpReply& reply, const ScriptedServer& server)
{
    // Every reply must keep each line of its text within 506 characters, whatever its code.
    for (size_t start = 0;;) {
        const size_t end = reply.text.find('\n', start);
        if ((end == std::string::npos ? reply.text.size() : end) - start > kLongestReplyText)
            return false;
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // Only a 5xx must be found in a transcript; other codes pass once their line lengths fit.
    if (reply.code / 100 != 5)
        return true;
    for (const std::string& transcript : server.Transcripts())
        if (SentWhole(reply, transcript))
            return true;
    return false;
}

}  // namespace

bool ClientGetsOnlyWholeReplies(const uint8_t* data, size_t size)
{
    // The bytes up to each zero byte form one piece. The loop stops once 17 pieces exist, so bytes
    // after the sixteenth zero are dropped.
    std::vector<std::string> pieces(1);
    for (size_t i = 0; i < size && pieces.size() <= 16; ++i) {
        if (data[i] == 0)
            pieces.emplace_back();
        else
            pieces.back() += static_cast<char>(data[i]);
    }
    ScriptedServer server(pieces);
    if (server.Port() == 0)
        return true;  // no socket: nothing to try
    std::vector<SmtpSvc::SmtpReply> told;
    bool sent = false;
    {
        // The transaction is scoped so that it is destroyed before the server is stopped and its
        // records are read.
        SmtpSvc::NextHopTransaction transaction({"127.0.0.1", server.Port()}, std::chrono::seconds(1));
        told.push_back(transaction.Begin("anna@example.com", {}));
        Platform::PickupEnvelope envelope{"anna@example.com", {}};
        // Recipients are tried only after a 2xx to Begin, and only those answered 2xx go into the
        // envelope.
        if (told.back().code / 100 == 2) {
            for (const char* recipient : {"bob@example.org", "carl@example.org"}) {
                told.push_back(transaction.AddRecipient(recipient));
                if (told.back().code / 100 == 2)
                    envelope.recipients.push_back(recipient);
            }
        }
        if (!envelope.recipients.empty()) {
            SmtpSvc::SmtpReply answer{0, {}};
            std::string error;
            const auto deadline = Clock::now() + std::chrono::seconds(2);
            sent = transaction.Send(envelope, kMessage, deadline, deadline, answer, error);
            // Send's result must agree with the class of the answer it reports.
            if (sent != (answer.code / 100 == 2))
                return false;
            told.push_back(answer);
        }
        transaction.End();
    }
    // Joining the server thread orders the reads of TookAMessage and Transcripts after the
    // thread's writes.
    server.Stop();
    if (server.TookAMessage() && !sent && told.back().code / 100 == 5)
        return false;  // refused for good, though taken
    for (const SmtpSvc::SmtpReply& reply : told)
        if (!Whole(reply, server))
            return false;
    return true;
}

}  // namespace NextHopReplyFuzz
