// A small SMTP client for the next hop, for what libcurl cannot do: keep a
// transaction open while its recipients are asked one by one, and tell the
// moment the message's final dot was sent from the wait for its answer.
//
// Every step has a deadline, and every write is bounded by it. A message
// whose final dot cannot be sent by its deadline is abandoned: the
// connection is reset without the dot, so the server holds nothing of it.
// A reply counts only when it is whole (all the lines of a multi-line reply,
// one code): one cut off or mixed is a failure, with no code; so is
// anything the server says before it is asked (it would be taken for the
// reply to what comes next). Each line's
// text is cut to what a reply line may hold (512 bytes). What the server
// offers after EHLO (SMTPUTF8, 8BITMIME, SIZE) is kept for the caller. The
// message is sent in bounded pieces with CR LF line ends (a bare LF ends a
// line too) and its leading dots doubled.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/smtpsvc/serve/SmtpServer.h"

namespace SmtpSvc {

// A reply as reports quote it: "550 5.1.1 first line / second line".
std::string QuoteReply(const SmtpReply& reply);

class SmtpClient {
public:
    using Clock = std::chrono::steady_clock;

    explicit SmtpClient(SmtpEndpoint endpoint);
    ~SmtpClient();
    SmtpClient(const SmtpClient&) = delete;
    SmtpClient& operator=(const SmtpClient&) = delete;

    // Connects, reads the greeting and says EHLO (HELO when EHLO is refused).
    // False with the reason when the server cannot be reached, does not
    // greet with 220 or refuses both: none of it speaks for a message.
    bool Open(Clock::time_point deadline, std::string& error);
    bool IsOpen() const { return m_socket >= 0; }
    // When the connection was last used (a command answered).
    Clock::time_point LastUsed() const { return m_lastUsed; }

    bool OffersSmtpUtf8() const { return m_smtpUtf8; }
    bool OffersEightBitMime() const { return m_eightBitMime; }
    bool OffersSize() const { return m_size; }

    // Sends `line` and reads the reply; false with the reason (the
    // connection closed) and code 0 when no whole reply came by `deadline`.
    bool Command(const std::string& line, SmtpReply& reply, Clock::time_point deadline, std::string& error);
    // After 354: the message and its final dot. False when the dot could not
    // be sent by `deadline` (the connection is reset: nothing of it stays).
    bool SendMessage(std::string_view message, Clock::time_point deadline, std::string& error);
    // The reply to the final dot, waited for until `deadline` (code 0 on failure).
    bool ReadReply(SmtpReply& reply, Clock::time_point deadline, std::string& error);

    // True when the connection, idle between commands, is of no more use:
    // closed, or the server said something unasked (a 421 before it closes).
    bool HasClosed();

    // QUIT, answered or not within a second, then the connection closes.
    void Quit();
    // Closes at once: a transaction not ended with its dot is dropped.
    void Reset();

    // The server as named in reports: "the next hop 127.0.0.1:10026".
    const std::string& Name() const { return m_name; }

private:
    bool SendAll(std::string_view bytes, Clock::time_point deadline, std::string& error);
    // True (the connection reset, `error` set) when the server closed the
    // connection or said something before it was asked.
    bool SaidUnasked(std::string& error);
    bool Fail(const std::string& what, std::string& error);

    SmtpEndpoint m_endpoint;
    std::string m_name;
    int m_socket = -1;
    std::string m_input;
    Clock::time_point m_lastUsed;
    bool m_smtpUtf8 = false;
    bool m_eightBitMime = false;
    bool m_size = false;
};

}  // namespace SmtpSvc
