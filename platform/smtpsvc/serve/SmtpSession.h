// The server side of one SMTP connection, as a mail server's SMTP client
// (Postfix's smtp, handing mail to a content filter) speaks it: EHLO or
// HELO, MAIL, RCPT, DATA, RSET, NOOP and QUIT, with PIPELINING, SIZE,
// 8BITMIME and SMTPUTF8. The handler may answer MAIL and each RCPT (the
// service asks the next hop); each message received whole goes to it, and
// its reply answers the DATA command.
//
// A peer cannot make the session grow or last without bound: command
// lines, the number of recipients and the size of a message are limited, a
// message over the limit is read to its end and dropped; a peer that stays
// silent longer than the idle time, takes longer than the command time to
// send one command, stays longer than the session time or makes more
// errors than the error limit is told 421 and disconnected.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace SmtpSvc {

struct SmtpLimits {
    size_t maxMessageSize = 50u * 1024 * 1024;
    size_t maxRecipients = 1000;
    // A command line with its CR LF: room for an address of 256 characters
    // and its parameters.
    size_t maxCommandLine = 2048;
    std::chrono::seconds idleTime{300};      // silence, between commands or in the middle of anything
    std::chrono::seconds commandTime{300};   // from the first byte of a command line to its end
    std::chrono::seconds sessionTime{3600};  // the whole connection
    size_t errorLimit = 20;                  // commands refused, then 421
};

struct SmtpReply {
    int code;          // 250, 451, ...
    std::string text;  // without the code; the lines of a multi-line reply separated by LF
};

struct SmtpTransaction {
    std::string sender;  // empty: the null sender "<>"
    std::vector<std::string> recipients;
    std::string data;  // the message as sent, dot-unstuffed, with its line ends
    bool smtpUtf8 = false;      // MAIL came with SMTPUTF8
    bool eightBitMime = false;  // MAIL came with BODY=8BITMIME
    size_t declaredSize = 0;    // MAIL's SIZE=, 0 when not given
    // While the handler runs: true once the client has closed its side (it
    // will not read the reply), so the message must not go on.
    std::function<bool()> clientGone;
};

// Answers one received message; may take the data away.
using SmtpMessageHandler = std::function<SmtpReply(SmtpTransaction& transaction)>;

// What a session asks about its transactions. Only `message` is needed:
// without the others, MAIL and every RCPT the session takes are answered 250.
struct SmtpHandler {
    SmtpHandler() = default;
    template <typename Message, typename = std::enable_if_t<std::is_invocable_v<Message&, SmtpTransaction&>>>
    SmtpHandler(Message handleMessage) : message(std::move(handleMessage))
    {
    }

    // A MAIL the session took (the sender and its parameters in the
    // transaction): the reply to it. The transaction begins on 2xx only.
    std::function<SmtpReply(const SmtpTransaction& transaction)> mail;
    // A RCPT the session took: the reply to it. The recipient joins the
    // transaction on 2xx only.
    std::function<SmtpReply(const SmtpTransaction& transaction, const std::string& recipient)> recipient;
    SmtpMessageHandler message;
    // While a message arrives: what came of it so far (dot-unstuffed; what
    // came before stays as it was), each time more came.
    std::function<void(std::string_view soFar)> receiving;
    // The transaction begun by `mail` has ended: its message was answered,
    // or the client reset it, greeted anew or went away.
    std::function<void()> end;
};

class SmtpSession {
public:
    // `socket` is the connected peer (left open); `stopEvent` a descriptor
    // that becomes readable when the service stops. `name` is how the
    // session names itself in its greeting.
    SmtpSession(int socket, int stopEvent, std::string name, const SmtpLimits& limits, SmtpHandler handler);

    // Serves the peer until it quits, goes away or stays silent too long,
    // or the service stops: a message being received then is refused with
    // 421 (the client tries it again); one being handled is answered first.
    void Run();

private:
    enum class Read { Line, TooLong, Closed, TimedOut, Stopped };

    Read ReadLine(std::string& line);
    // The message after DATA into `transaction.data`; `tooBig` when it was
    // longer than the limit (what was read is dropped then).
    Read ReadData(std::string& data, bool& tooBig);
    // Hands what came of the message so far to the handler's `receiving`.
    void Receiving(const std::string& data, bool tooBig);
    // More bytes into the input buffer, after sending the replies waiting.
    Read Fill();
    bool Stopping() const;
    bool PeerGone() const;
    // `text` may hold the lines of a multi-line reply, separated by LF.
    void Reply(int code, const std::string& text);
    // A reply that refuses a command: it counts towards the error limit.
    void Refuse(int code, const std::string& text);
    void ReplyLines(int code, const std::vector<std::string>& lines);
    bool Flush();

    // One command; false ends the session.
    bool Command(const std::string& line);
    bool Mail(const std::string& arguments);
    void Recipient(const std::string& arguments);
    bool Data();
    void Reset();
    // False (the command refused) for an address that is no UTF-8, or UTF-8
    // without SMTPUTF8.
    bool CheckEncoding(const std::string& address, bool smtpUtf8, const char* role);

    int m_socket;
    int m_stopEvent;
    std::string m_name;
    SmtpLimits m_limits;
    SmtpHandler m_handler;

    std::string m_input;
    size_t m_inputStart = 0;
    std::unique_ptr<char[]> m_readBuffer;
    std::string m_output;
    bool m_broken = false;  // the peer cannot be written to
    std::chrono::steady_clock::time_point m_sessionEnd;
    std::chrono::steady_clock::time_point m_readEnd;  // of the command or message being read
    size_t m_errors = 0;

    bool m_greeted = false;
    bool m_inTransaction = false;
    SmtpTransaction m_transaction;
};

}  // namespace SmtpSvc
