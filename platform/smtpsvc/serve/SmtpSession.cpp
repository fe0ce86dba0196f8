/*
 * Serves the server side of one SMTP connection on a connected socket. Run greets, reads CR LF
 * command lines through ReadLine and hands them to Command, which passes MAIL, RCPT and DATA to
 * Mail, Recipient and Data; the session ends on QUIT, close, timeout, stop or too many refusals.
 * Replies are only appended to m_output, and Fill sends them before each blocking read, so replies
 * to pipelined commands go out together once the buffered input runs out. ReadLine and ReadData
 * share m_input and m_inputStart, and consumed bytes stay in front of m_inputStart until the next
 * Fill erases them. One transaction lives in m_transaction: MAIL opens it on a 2xx from the
 * handler, RCPT adds recipients, DATA hands the message over, and Reset ends it and calls the
 * handler's end hook.
 */
#include "platform/smtpsvc/serve/SmtpSession.h"

#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/cdo/MimeCharset.h"
#include "platform/smtpsvc/SmtpAddress.h"
#include "platform/smtpsvc/serve/LineFeedScan.h"
#include "platform/win32/CStringT.h"

namespace SmtpSvc {
namespace {

// Bytes asked of each recv; the read buffer is allocated once at this size and reused for every
// read.
constexpr size_t kReadChunk = 64 * 1024;

// The start of the first line after `from` that begins with a dot: one past
// a CR LF followed by ".", or npos.
size_t FindDotLine(std::string_view text, size_t from)
{
    // The predicate sees the bytes on both sides of each LF: for "ab\r\n.c" searched from 0, the
    // LF at 3 qualifies and 4, the dot, is returned.
    const size_t lf = FindLineFeed(text, from, text.size(), [](unsigned char before, unsigned char after) {
        return (before == '\r') & (after == '.');
    });
    return lf == std::string_view::npos ? lf : lf + 1;
}

std::string UpperAscii(std::string_view text)
{
    std::string upper(text);
    // The copy is folded byte by byte, so its length never changes.
    std::transform(upper.begin(), upper.end(), upper.begin(), Platform::FoldAsciiUpper<char>);
    return upper;
}

// True when `text` starts with `prefix`, folding A-Z.
bool StartsWithNoCase(std::string_view text, std::string_view prefix)
{
    return Platform::CompareNoCase<char>(text.substr(0, prefix.size()), prefix) == 0;
}

// A reply text as one line: line breaks and other controls become spaces.
std::string OneLine(std::string text)
{
    // Keeps handler-supplied text from ending a reply line early: "a\r\nb" becomes "a  b", so the
    // peer reads one line.
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = ' ';
    return text;
}

}  // namespace

SmtpSession::SmtpSession(int socket, int stopEvent, std::string name, const SmtpLimits& limits,
                         SmtpHandler handler)
    : m_socket(socket), m_stopEvent(stopEvent), m_name(std::move(name)), m_limits(limits),
      m_handler(std::move(handler))
{
}

void SmtpSession::Run()
{
    // However the session ends, a transaction still open ends with it.
    const struct EndTransaction {
        SmtpSession& session;
        // The destructor runs on every return from Run, including those inside the switch, so an
        // open transaction always reaches the handler's end hook.
        ~EndTransaction() { session.Reset(); }
    } endTransaction{*this};
    // Fixed once here; every read deadline that ReadLine and ReadData set is capped by it.
    m_sessionEnd = std::chrono::steady_clock::now() + m_limits.sessionTime;
    // Only queued; the first Fill sends it before waiting for input.
    Reply(220, m_name + " ESMTP KvSmtpSvc");
    for (;;) {
        std::string line;
        Read read = ReadLine(line);
        // Once the stop descriptor is readable, commands already buffered are ignored, so a stop
        // ends the session between commands.
        if (read == Read::Line && Stopping())
            read = Read::Stopped;  // commands the client sent ahead are not taken up any more
        switch (read) {
        case Read::Line:
            // A false from Command (QUIT, or a DATA cut short) leaves its last reply queued, so it
            // is flushed before returning.
            if (!Command(line)) {
                Flush();
                return;
            }
            break;
        case Read::TooLong:
            Refuse(500, "Error: line too long");
            break;
        // The peer closed or recv failed; nothing more is sent.
        case Read::Closed:
            return;
        case Read::TimedOut:
            Reply(421, m_name + " Error: timeout exceeded");
            Flush();
            return;
        case Read::Stopped:
            Reply(421, m_name + " Service shutting down, try again later");
            Flush();
            return;
        }
        // A reply that could not be sent ends the session without reading further.
        if (m_broken)
            return;
        // Refuse counts the errors: with the default limit of 20, the twentieth refused command
        // gets its own refusal and then this 421.
        if (m_errors >= m_limits.errorLimit) {
            Reply(421, m_name + " Error: too many errors");
            Flush();
            return;
        }
    }
}

bool SmtpSession::Command(const std::string& line)
{
    // The verb is everything before the first space, uppercased: "mail FROM:<a>" gives "MAIL" with
    // the arguments "FROM:<a>". Spaces around the arguments are trimmed, and a line without a
    // space has empty arguments.
    const size_t space = line.find(' ');
    const std::string verb = UpperAscii(std::string_view(line).substr(0, space));
    std::string arguments = space == std::string::npos ? std::string() : line.substr(space + 1);
    while (!arguments.empty() && arguments.front() == ' ')
        arguments.erase(0, 1);
    while (!arguments.empty() && arguments.back() == ' ')
        arguments.pop_back();

    if (verb == "EHLO" || verb == "HELO") {
        if (arguments.empty()) {
            Refuse(501, "Syntax: " + verb + " hostname");
            return true;
        }
        // A new greeting ends any open transaction, as RSET does.
        Reset();
        m_greeted = true;
        if (verb == "HELO")
            Reply(250, m_name);
        else
            ReplyLines(250, {m_name, "PIPELINING", "SIZE " + std::to_string(m_limits.maxMessageSize), "8BITMIME",
                             "SMTPUTF8"});
        return true;
    }
    if (verb == "MAIL")
        return Mail(arguments);
    if (verb == "RCPT") {
        Recipient(arguments);
        return true;
    }
    if (verb == "DATA") {
        // The checks go in order: syntax, then an open transaction, then at least one accepted
        // recipient. Each failure counts towards the error limit.
        if (!arguments.empty())
            Refuse(501, "Syntax: DATA");
        else if (!m_inTransaction)
            Refuse(503, "Error: need MAIL command");
        else if (m_transaction.recipients.empty())
            Refuse(503, "Error: need RCPT command");
        else
            return Data();
        return true;
    }
    if (verb == "RSET") {
        Reset();
        Reply(250, "Ok");
        return true;
    }
    if (verb == "NOOP") {
        Reply(250, "Ok");
        return true;
    }
    // The false makes Run flush the 221 and return.
    if (verb == "QUIT") {
        Reply(221, "Bye");
        return false;
    }
    // An empty line gets here too, since its verb is empty.
    Refuse(500, "Error: command not recognized");
    return true;
}

bool SmtpSession::Mail(const std::string& arguments)
{
    if (!m_greeted) {
        Refuse(503, "Error: send HELO/EHLO first");
        return true;
    }
    if (m_inTransaction) {
        Refuse(503, "Error: nested MAIL command");
        return true;
    }
    // The keyword matches in any case; the path is parsed from the text after its five bytes.
    if (!StartsWithNoCase(arguments, "FROM:")) {
        Refuse(501, "Syntax: MAIL FROM:<address>");
        return true;
    }
    SmtpPath path;
    std::string fault;
    if (!ParseSmtpPath(arguments.substr(5), path, &fault)) {
        Refuse(501, "Error: bad sender address syntax" + (fault.empty() ? "" : ": " + fault));
        return true;
    }
    size_t declaredSize = 0;
    bool smtpUtf8 = false;
    bool eightBitMime = false;
    std::vector<std::string> keys;
    // Keys are compared uppercased, so "size=1" with "SIZE=2" counts as one key given twice.
    for (const SmtpParameter& parameter : path.parameters) {
        const std::string key = UpperAscii(parameter.key);
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            Refuse(501, "Error: " + key + " given more than once");
            return true;
        }
        keys.push_back(key);
        if (key == "SIZE") {
            // At most 19 digits: the largest, 9999999999999999999, still fits in an unsigned
            // 64-bit value, so stoull cannot go out of range.
            if (parameter.value.empty() || parameter.value.size() > 19 ||
                parameter.value.find_first_not_of("0123456789") != std::string::npos) {
                Refuse(501, "Error: bad SIZE parameter");
                return true;
            }
            declaredSize = std::stoull(parameter.value);
            // Checked before the transaction starts, so the reserve below never asks for more than
            // the limit.
            if (declaredSize > m_limits.maxMessageSize) {
                Refuse(552, "Message size exceeds fixed limit");
                return true;
            }
        } else if (key == "BODY") {
            const std::string body = UpperAscii(parameter.value);
            if (body != "7BIT" && body != "8BITMIME") {
                Refuse(501, "Error: bad BODY parameter");
                return true;
            }
            eightBitMime = body == "8BITMIME";
        } else if (key == "SMTPUTF8" && parameter.value.empty() && parameter.key.size() == 8) {
            smtpUtf8 = true;
        } else {
            Refuse(555, "Unsupported option: " + parameter.key);
            return true;
        }
    }
    if (!CheckEncoding(path.address, smtpUtf8, "sender"))
        return true;
    // The transaction is filled in before the handler sees it, but only a 2xx opens it. After any
    // other reply m_inTransaction stays false, and the next MAIL replaces the transaction.
    m_transaction = SmtpTransaction{};
    m_transaction.sender = path.address;
    m_transaction.smtpUtf8 = smtpUtf8;
    m_transaction.eightBitMime = eightBitMime;
    m_transaction.declaredSize = declaredSize;
    const SmtpReply reply = m_handler.mail ? m_handler.mail(m_transaction) : SmtpReply{250, "Ok"};
    if (reply.code / 100 == 2) {
        m_transaction.data.reserve(declaredSize);
        m_inTransaction = true;
    }
    Reply(reply.code, reply.text);
    return true;
}

void SmtpSession::Recipient(const std::string& arguments)
{
    if (!m_inTransaction) {
        Refuse(503, "Error: need MAIL command");
        return;
    }
    if (!StartsWithNoCase(arguments, "TO:")) {
        Refuse(501, "Syntax: RCPT TO:<address>");
        return;
    }
    SmtpPath path;
    std::string fault;
    // An empty address, the null path "<>", is taken by MAIL but refused here.
    if (!ParseSmtpPath(arguments.substr(3), path, &fault) || path.address.empty()) {
        Refuse(501, "Error: bad recipient address syntax" + (fault.empty() ? "" : ": " + fault));
        return;
    }
    if (!path.parameters.empty()) {
        Refuse(555, "Unsupported option: " + path.parameters.front().key);
        return;
    }
    // The UTF-8 rule uses the SMTPUTF8 flag given with MAIL.
    if (!CheckEncoding(path.address, m_transaction.smtpUtf8, "recipient"))
        return;
    // Checked before the handler is asked: with maxRecipients 1000, the 1001st RCPT never reaches
    // it.
    if (m_transaction.recipients.size() >= m_limits.maxRecipients) {
        // Not an error: the client sends the rest in a later transaction.
        Reply(452, "Error: too many recipients");
        return;
    }
    const SmtpReply reply =
        m_handler.recipient ? m_handler.recipient(m_transaction, path.address) : SmtpReply{250, "Ok"};
    if (reply.code / 100 == 2)
        m_transaction.recipients.push_back(path.address);
    Reply(reply.code, reply.text);
}

bool SmtpSession::Data()
{
    // Only queued; ReadData's first Fill sends it.
    Reply(354, "End data with <CR><LF>.<CR><LF>");
    bool tooBig = false;
    switch (ReadData(m_transaction.data, tooBig)) {
    case Read::Line:
        break;
    // Returning false makes Run flush the 421 and end. Run's guard then calls Reset, so the end
    // hook runs for the unanswered transaction.
    case Read::Stopped:
        Reply(421, m_name + " Service shutting down, try again later");
        return false;
    case Read::TimedOut:
        Reply(421, m_name + " Error: timeout exceeded");
        return false;
    case Read::Closed:
    case Read::TooLong:
        return false;
    }
    // The oversized message was read to its end but not kept; the transaction ends, and the client
    // may start another with MAIL.
    if (tooBig) {
        Reset();
        Reply(552, "Message size exceeds fixed limit");
        return true;
    }
    // The answer when there is no message handler or when the handler throws.
    SmtpReply reply{451, "4.3.0 Error: local error in processing, try again later"};
    // The handler can call this during long work; it checks the socket for a hangup without
    // reading from it.
    m_transaction.clientGone = [this] { return PeerGone(); };
    try {
        if (m_handler.message)
            reply = m_handler.message(m_transaction);
    } catch (...) {
    }
    // Reset calls the end hook and clears the transaction, including any data the handler left,
    // before the handler's reply is queued.
    Reset();
    Reply(reply.code, reply.text);
    return true;
}

void SmtpSession::Reset()
{
    // The hook runs only for a transaction that MAIL opened, so RSET or a repeated EHLO without
    // one calls nothing.
    if (m_inTransaction && m_handler.end)
        m_handler.end();
    m_inTransaction = false;
    m_transaction = SmtpTransaction{};
}

bool SmtpSession::CheckEncoding(const std::string& address, bool smtpUtf8, const char* role)
{
    // Any byte above ASCII must be UTF-8, and is allowed only under SMTPUTF8.
    if (IsAscii(address))
        return true;
    // A lone byte above 0x7F is not valid UTF-8 and gets 5.1.7; valid UTF-8 without SMTPUTF8 on
    // MAIL gets 5.6.7.
    if (!Cdo::IsValidUtf8(address))
        Refuse(553, std::string("5.1.7 Error: malformed UTF-8 in the ") + role + " address");
    else if (!smtpUtf8)
        Refuse(553, "5.6.7 Error: must declare SMTPUTF8 to send a UTF-8 address");
    else
        return true;
    return false;
}

SmtpSession::Read SmtpSession::ReadLine(std::string& line)
{
    // Silence is bounded by the idle time (in Fill); the command time counts
    // from the first byte of the line.
    m_readEnd = m_sessionEnd;
    bool started = false;
    bool discarding = false;  // the rest of a line that is too long
    for (;;) {
        // The command timer starts at the first byte buffered for this line, including bytes left
        // over from an earlier read.
        if (!started && m_input.size() > m_inputStart) {
            started = true;
            m_readEnd = std::min(m_sessionEnd, std::chrono::steady_clock::now() + m_limits.commandTime);
        }
        const size_t end = m_input.find('\n', m_inputStart);
        if (end != std::string::npos) {
            // The length counts the LF: with maxCommandLine 2048, a line of 2046 characters plus
            // CR LF is taken, and one character more is too long.
            const size_t length = end + 1 - m_inputStart;
            const bool tooLong = discarding || length > m_limits.maxCommandLine;
            if (!tooLong) {
                // The LF is dropped along with a CR before it, so a command ended by a bare LF is
                // also taken.
                line.assign(m_input, m_inputStart, end - m_inputStart);
                if (!line.empty() && line.back() == '\r')
                    line.pop_back();
            }
            m_inputStart = end + 1;
            return tooLong ? Read::TooLong : Read::Line;
        }
        // An unterminated tail longer than the limit is thrown away, which keeps the buffer
        // bounded. Discarding makes the LF that finally ends the line report TooLong, so no
        // fragment of it is taken as a command.
        if (m_input.size() - m_inputStart > m_limits.maxCommandLine) {
            discarding = true;
            m_input.clear();
            m_inputStart = 0;
        }
        // Line here means more bytes arrived or poll was interrupted; the loop looks again.
        const Read read = Fill();
        if (read != Read::Line)
            return read;
    }
}

SmtpSession::Read SmtpSession::ReadData(std::string& data, bool& tooBig)
{
    // Only CR LF "." CR LF ends the message (the DATA command's own CR LF
    // counts as the first): a bare LF or CR is message text, kept as it
    // came, so that nothing after it can pass for the end and the commands
    // of another message.
    m_readEnd = m_sessionEnd;
    // The DATA line's CR LF is already consumed, so the message begins at a line start.
    bool atLineStart = true;
    // Once a piece would pass the limit, the text is freed and every later piece is dropped.
    // Reading still goes on to the end marker, so the rest of the message is not read as commands.
    const auto keep = [&](size_t from, size_t to) {
        if (tooBig || from == to)
            return;
        if (data.size() + (to - from) > m_limits.maxMessageSize) {
            tooBig = true;
            std::string().swap(data);
            return;
        }
        data.append(m_input, from, to - from);
    };
    for (;;) {
        const size_t available = m_input.size() - m_inputStart;
        // A dot at a line start with only "." or ".\r" behind it may begin the end marker, so more
        // input is awaited before deciding.
        if (available == 0 || (atLineStart && m_input[m_inputStart] == '.' && available < 3 &&
                               (available == 1 || m_input[m_inputStart + 1] == '\r'))) {
            // Too little to tell a line of its own from the end.
            Receiving(data, tooBig);
            const Read read = Fill();
            if (read != Read::Line)
                return read;
            continue;
        }
        if (atLineStart) {
            atLineStart = false;
            if (m_input[m_inputStart] == '.') {
                // At a line start, ".\r\n" is the end marker; its bytes are consumed, so the next
                // command starts right after them.
                if (m_input.compare(m_inputStart, 3, ".\r\n") == 0) {
                    m_inputStart += 3;
                    return Read::Line;
                }
                ++m_inputStart;  // a leading dot was doubled
                continue;
            }
        }
        // Only a line that starts with a dot needs more than copying: the
        // text up to the next CR LF "." goes in one piece.
        const size_t dotLine = FindDotLine(m_input, m_inputStart);
        if (dotLine != std::string::npos) {
            keep(m_inputStart, dotLine);
            m_inputStart = dotLine;
            atLineStart = true;
            continue;
        }
        // No dot line yet: all of it is text but a last CR, which may be the
        // start of a line end; a last CR LF leaves the next line's start to
        // the next read.
        size_t end = m_input.size();
        // For "abc\r", only "abc" is kept; the CR waits, so that after the next read "\r\n.\r\n"
        // is found whole.
        if (m_input[end - 1] == '\r')
            --end;
        else if (end - m_inputStart >= 2 && m_input.compare(end - 2, 2, "\r\n") == 0)
            atLineStart = true;
        keep(m_inputStart, end);
        m_inputStart = end;
        // Only a held-back CR can remain here; it survives Fill, which erases only what was
        // consumed.
        if (m_input.size() - m_inputStart > 0) {
            Receiving(data, tooBig);
            const Read read = Fill();
            if (read != Read::Line)
                return read;
        }
    }
}

void SmtpSession::Receiving(const std::string& data, bool tooBig)
{
    // Not called once the message is too big, nor before any text has arrived.
    if (m_handler.receiving && !tooBig && !data.empty())
        m_handler.receiving(data);
}

bool SmtpSession::Stopping() const
{
    pollfd stop{m_stopEvent, POLLIN, 0};
    // A zero timeout checks without waiting; a negative descriptor means there is no stop event.
    return m_stopEvent >= 0 && poll(&stop, 1, 0) == 1;
}

SmtpSession::Read SmtpSession::Fill()
{
    // Queued replies go out before waiting, so a pipelining client that waits for them is not left
    // waiting while the session waits for it.
    if (!Flush())
        return Read::Closed;
    // Consumed bytes are dropped only here, so offsets that callers hold into m_input stay valid
    // until they call Fill.
    if (m_inputStart > 0) {
        m_input.erase(0, m_inputStart);
        m_inputStart = 0;
    }
    using namespace std::chrono;
    const milliseconds left = duration_cast<milliseconds>(m_readEnd - steady_clock::now());
    if (left <= milliseconds(0))
        return Read::TimedOut;  // also for a client that keeps sending
    // The wait is the shorter of the time left and the idle time: with 250 s left for a command
    // and 300 s of idle time, poll waits 250 s. Silence past either limit returns TimedOut.
    const milliseconds wait = std::clamp(left, milliseconds(0), duration_cast<milliseconds>(m_limits.idleTime));
    pollfd watched[2] = {{m_socket, POLLIN, 0}, {m_stopEvent, POLLIN, 0}};
    const int ready = poll(watched, m_stopEvent >= 0 ? 2 : 1, static_cast<int>(wait.count()));
    if (ready < 0 && errno != EINTR)
        return Read::Closed;
    // A stop wins over input that arrived at the same time.
    if (m_stopEvent >= 0 && (watched[1].revents & POLLIN))
        return Read::Stopped;
    if (ready == 0)
        return Read::TimedOut;
    if (ready < 0)
        return Read::Line;  // interrupted: the caller looks again
    // Into a buffer of its own: growing the input by a whole chunk to read
    // into would clear the chunk first, on every read.
    if (!m_readBuffer)
        m_readBuffer = std::make_unique_for_overwrite<char[]>(kReadChunk);
    ssize_t received;
    do
        received = recv(m_socket, m_readBuffer.get(), kReadChunk, 0);
    while (received < 0 && errno == EINTR);
    // Zero is an orderly close by the peer; an error other than EINTR is treated the same.
    if (received <= 0)
        return Read::Closed;
    m_input.append(m_readBuffer.get(), static_cast<size_t>(received));
    return Read::Line;
}

bool SmtpSession::PeerGone() const
{
    pollfd peer{m_socket, POLLRDHUP, 0};
    // POLLRDHUP asks about the peer's shutdown of its sending side, and POLLHUP and POLLERR are
    // reported without being asked. Pending input alone does not count, since POLLIN is not
    // requested.
    return poll(&peer, 1, 0) == 1 && (peer.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

void SmtpSession::Refuse(int code, const std::string& text)
{
    Reply(code, text);
    ++m_errors;
}

void SmtpSession::Reply(int code, const std::string& text)
{
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        // Each LF starts a new line: "a\nb" gives two lines, and a trailing LF gives an empty last
        // line, sent as the code and a space.
        lines.push_back(text.substr(start, end - start));
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    ReplyLines(code, lines);
}

void SmtpSession::ReplyLines(int code, const std::vector<std::string>& lines)
{
    for (size_t i = 0; i < lines.size(); ++i)
        m_output += std::to_string(code) + (i + 1 < lines.size() ? '-' : ' ') + OneLine(lines[i]) + "\r\n";
}

bool SmtpSession::Flush()
{
    std::string_view pending = m_output;
    while (!pending.empty() && !m_broken) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE; the failure comes back from send
        // instead.
        const ssize_t sent = send(m_socket, pending.data(), pending.size(), MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            m_broken = true;  // gone, or not reading within the idle time
        else
            pending.remove_prefix(static_cast<size_t>(sent));
    }
    // The output is cleared even when sending failed; m_broken then stops further sends, and Run
    // ends the session.
    m_output.clear();
    return !m_broken;
}

}  // namespace SmtpSvc
