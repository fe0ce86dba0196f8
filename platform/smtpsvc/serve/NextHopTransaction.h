// The next hop's side of a client's transaction, in the form a mail
// server's before-queue proxy gives it: the transaction at the next hop is
// opened at the client's MAIL, each client RCPT is asked there before it is
// answered and is answered with the next hop's own reply for it, and the
// processed message goes on that same transaction to the recipients the
// next hop accepted. So no recipient the next hop takes is refused, and
// none it refuses is taken.
//
// Only the next hop's replies to MAIL, RCPT and the end of DATA speak for
// the message; a connection refused or dropped, a greeting or EHLO that is
// no welcome, a reply that does not come in time, is a fault of the next
// hop: 4xx, never 5xx. A reply is taken only when it is whole: one cut off
// or with lines of different codes is such a fault too.
//
// A transaction whose connection the next hop closed while it waited (the
// client was still sending its message) is opened once more on a fresh
// connection before DATA: nothing of the message had gone on it.
//
// A message that replaces the processed one with another envelope (copies
// a sink made) goes on a transaction of its own, which must take every one
// of its recipients before DATA: a recipient refused there (it was
// accepted a moment ago) sends nothing.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdo/PickupFile.h"
#include "platform/smtpsvc/serve/SmtpClient.h"

namespace SmtpSvc {

class NextHopTransaction {
public:
    using Clock = std::chrono::steady_clock;

    // `commandTime`: the longest wait for the next hop's reply to MAIL or RCPT.
    NextHopTransaction(SmtpEndpoint endpoint, std::chrono::seconds commandTime);

    // What the client's MAIL said besides its sender.
    struct MailOptions {
        bool smtpUtf8 = false;
        bool eightBitMime = false;  // BODY=8BITMIME
        size_t declaredSize = 0;    // SIZE=, 0 when not given
    };
    // The client's MAIL: opens the transaction at the next hop. The reply to
    // give the client: the next hop's own, or 451 on its fault.
    SmtpReply Begin(const std::string& sender, const MailOptions& options);
    // A client's RCPT: the next hop's own reply for that recipient, or 451.
    SmtpReply AddRecipient(const std::string& recipient);

    // Sends one message of the transaction, its final dot no later than
    // `deadline`; the next hop's answer to it is waited for until
    // `answerDeadline`. True when the next hop took it; else false with the
    // reason. `answer` is the next hop's reply to the end of DATA (code 0 when
    // there is none: a fault, or the message was not sent).
    bool Send(const Platform::PickupEnvelope& envelope, std::string_view message, Clock::time_point deadline,
              Clock::time_point answerDeadline, SmtpReply& answer, std::string& error);

    // The client's transaction ended (RSET, a new EHLO, the end of the
    // session, or its message answered): what was not sent is dropped there.
    void End();
    // The same, at once: the connection is dropped rather than reset with
    // RSET (when no time is left, or the next hop is slow).
    void Abandon();

    // A connection kept between transactions and idle this long is given up
    // (as Postfix's own SMTP client does): the server may be closing it, and
    // it holds one of the server's processes.
    static constexpr std::chrono::seconds kIdleConnection{2};
    bool IsKept() const { return m_client.IsOpen(); }
    // True when the connection is kept with no transaction on it and has
    // been idle for kIdleConnection.
    bool IsIdle() const;
    // Closes such a connection with QUIT (at once when the next hop closed
    // it already); the next transaction opens a new one.
    void CloseIdle();

private:
    enum class State { None, Open, Sent, Broken };

    bool EnsureConnection(Clock::time_point deadline, std::string& error);
    // MAIL for `sender`; false on a fault, else `reply` holds the next hop's reply.
    bool Mail(const std::string& sender, bool needsSmtpUtf8, SmtpReply& reply, Clock::time_point deadline,
              std::string& error);
    // A transaction of its own for `envelope`: every recipient taken, or none.
    bool OpenWhole(const Platform::PickupEnvelope& envelope, Clock::time_point deadline, std::string& error);
    // The next hop's 421: the connection is given up, the client told 451.
    SmtpReply Closing(const SmtpReply& reply);
    // The open transaction is for exactly this envelope.
    bool Carries(const Platform::PickupEnvelope& envelope) const;

    SmtpClient m_client;
    std::chrono::seconds m_commandTime;
    State m_state = State::None;
    std::string m_sender;
    MailOptions m_options;
    bool m_mailSaidSmtpUtf8 = false;
    std::vector<std::string> m_recipients;  // those the next hop accepted
};

}  // namespace SmtpSvc
