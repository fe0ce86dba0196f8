/*
 * Relays a client's SMTP transaction to the next hop over one SmtpClient connection that is kept
 * between transactions. Begin sends MAIL and AddRecipient sends each RCPT, giving the client the
 * next hop's reply or a 451. Send reuses that open transaction when it carries exactly the
 * message's envelope; otherwise OpenWhole opens a fresh one. Send then sends DATA. m_state ties
 * the calls together: Open means MAIL was taken and End sends RSET, Broken means the connection's
 * state is unknown and End resets it, and End always leaves None.
 */
#include "platform/smtpsvc/serve/NextHopTransaction.h"

#include <algorithm>

#include "platform/smtpsvc/SmtpAddress.h"

namespace SmtpSvc {
namespace {

// How long End waits for the reply to RSET before it drops the connection instead.
constexpr std::chrono::seconds kResetTime{5};

// The reply to a command of the client when the next hop failed.
SmtpReply NextHopFault(const std::string& error)
{
    // The error is cut to 400 characters so the reply stays within one reply line, and 451 keeps
    // it a temporary fault the client tries again.
    return {451, "4.4.2 Error: " + error.substr(0, 400) + ", try again later"};
}

// A reply that can answer MAIL or RCPT: taken, refused for now, or refused.
bool IsAnswer(const SmtpReply& reply)
{
    // Integer division gives the class: 250 gives 2, 452 gives 4 and 554 gives 5, while a 1xx or
    // 3xx reply, or code 0, is no answer.
    return reply.code / 100 == 2 || reply.code / 100 == 4 || reply.code / 100 == 5;
}

}  // namespace

NextHopTransaction::NextHopTransaction(SmtpEndpoint endpoint, std::chrono::seconds commandTime)
    : m_client(std::move(endpoint)), m_commandTime(commandTime)
{
}

// A kept connection the next hop already closed is reset, and one unused longer than
// kIdleConnection is given up with QUIT; a connection is opened within `deadline` only when none
// is open then.
bool NextHopTransaction::EnsureConnection(Clock::time_point deadline, std::string& error)
{
    if (m_client.IsOpen() && m_client.HasClosed())
        m_client.Reset();
    else if (m_client.IsOpen() && Clock::now() - m_client.LastUsed() > kIdleConnection)
        m_client.Quit();
    return m_client.IsOpen() || m_client.Open(deadline, error);
}

bool NextHopTransaction::IsIdle() const
{
    return m_state == State::None && m_client.IsOpen() && Clock::now() - m_client.LastUsed() >= kIdleConnection;
}

void NextHopTransaction::CloseIdle()
{
    if (!IsIdle())
        return;
    // A connection the next hop closed gets no QUIT; Reset drops it at once.
    if (m_client.HasClosed())
        m_client.Reset();
    else
        m_client.Quit();
}

bool NextHopTransaction::Mail(const std::string& sender, bool needsSmtpUtf8, SmtpReply& reply,
                              Clock::time_point deadline, std::string& error)
{
    // A kept connection the next hop has closed meanwhile is opened anew, once.
    for (int attempt = 0; attempt < 2; ++attempt) {
        // Only a connection kept from before this call is tried again after a failed command or a
        // 421, since only it may have gone stale while waiting.
        const bool kept = m_client.IsOpen();
        if (!EnsureConnection(deadline, error))
            return false;
        if (needsSmtpUtf8 && !m_client.OffersSmtpUtf8() && !IsAscii(sender)) {
            error = m_client.Name() + " does not offer SMTPUTF8, which the UTF-8 sender address needs";
            return false;
        }
        // Remembered for AddRecipient and OpenWhole, which send a UTF-8 address only when MAIL
        // said SMTPUTF8.
        m_mailSaidSmtpUtf8 = needsSmtpUtf8 && m_client.OffersSmtpUtf8();
        std::string line = "MAIL FROM:<" + sender + ">";
        if (m_mailSaidSmtpUtf8)
            line += " SMTPUTF8";
        if (m_options.eightBitMime && m_client.OffersEightBitMime())
            line += " BODY=8BITMIME";
        // A declaredSize of 0 means the client gave none, so nothing is added; 2048 on a next hop
        // offering SIZE adds " SIZE=2048".
        if (m_options.declaredSize > 0 && m_client.OffersSize())
            line += " SIZE=" + std::to_string(m_options.declaredSize);
        // A failed command on a new connection is a fault at once; on a kept one the loop makes
        // its second attempt.
        if (!m_client.Command(line, reply, deadline, error)) {
            if (!kept)
                return false;
        } else if (kept && reply.code == 421) {
            m_client.Reset();  // closed for idleness while it was kept
        } else {
            return true;
        }
    }
    return false;
}

SmtpReply NextHopTransaction::Begin(const std::string& sender, const MailOptions& options)
{
    End();
    m_sender = sender;
    m_options = options;
    m_recipients.clear();
    SmtpReply reply{0, {}};
    std::string error;
    if (!Mail(sender, options.smtpUtf8, reply, Clock::now() + m_commandTime, error))
        return NextHopFault(error);
    // 421 speaks of the connection, not the sender, so the client gets 451 rather than the next
    // hop's 421.
    if (reply.code == 421)
        return Closing(reply);
    if (!IsAnswer(reply)) {
        m_client.Reset();
        return NextHopFault(m_client.Name() + " answered MAIL with " + QuoteReply(reply));
    }
    // A 4xx or 5xx refusal of the sender is passed on as it is and leaves the state None, so a
    // following AddRecipient answers 451.
    if (reply.code / 100 == 2)
        m_state = State::Open;
    return reply;
}

SmtpReply NextHopTransaction::AddRecipient(const std::string& recipient)
{
    if (m_state != State::Open)
        return NextHopFault(m_client.Name() + " lost the transaction");
    if (!IsAscii(recipient) && !m_mailSaidSmtpUtf8)
        return NextHopFault(m_client.Name() + " does not offer SMTPUTF8, which the UTF-8 address needs");
    SmtpReply reply{0, {}};
    std::string error;
    if (!m_client.Command("RCPT TO:<" + recipient + ">", reply, Clock::now() + m_commandTime, error)) {
        // The connection may hold half a reply now, so Broken makes End reset it instead of
        // sending RSET.
        m_state = State::Broken;
        return NextHopFault(error);
    }
    if (reply.code == 421)
        return Closing(reply);
    if (!IsAnswer(reply)) {
        m_state = State::Broken;
        End();
        return NextHopFault(m_client.Name() + " answered RCPT with " + QuoteReply(reply));
    }
    if (reply.code / 100 == 2)
        m_recipients.push_back(recipient);
    return reply;
}

SmtpReply NextHopTransaction::Closing(const SmtpReply& reply)
{
    // Its 421 is about the connection, not the message: the client's own
    // connection goes on.
    m_state = State::Broken;
    End();
    return NextHopFault(m_client.Name() + " is closing the connection: " + QuoteReply(reply));
}

bool NextHopTransaction::Carries(const Platform::PickupEnvelope& envelope) const
{
    if (m_state != State::Open || envelope.sender != m_sender || envelope.recipients.size() != m_recipients.size())
        return false;
    // Sorted copies make the order irrelevant, so {b, a} carries an envelope of {a, b}; duplicates
    // count, so {a, a} does not carry {a, b}.
    std::vector<std::string> mine = m_recipients, theirs = envelope.recipients;
    std::sort(mine.begin(), mine.end());
    std::sort(theirs.begin(), theirs.end());
    return mine == theirs;
}

bool NextHopTransaction::OpenWhole(const Platform::PickupEnvelope& envelope, Clock::time_point deadline,
                                   std::string& error)
{
    End();
    const bool utf8Addresses = !IsAscii(envelope.sender) ||
                               std::any_of(envelope.recipients.begin(), envelope.recipients.end(),
                                           [](const std::string& address) { return !IsAscii(address); });
    SmtpReply reply{0, {}};
    if (!Mail(envelope.sender, m_options.smtpUtf8 || utf8Addresses, reply, deadline, error))
        return false;
    if (reply.code / 100 == 2)
        m_state = State::Open;  // so that End() below resets what MAIL opened
    // Mail lets an ASCII sender go without SMTPUTF8 on a next hop that lacks it, so a UTF-8
    // recipient is caught only here.
    if (utf8Addresses && !m_mailSaidSmtpUtf8) {
        error = m_client.Name() + " does not offer SMTPUTF8, which the message's UTF-8 addresses need";
    } else if (reply.code / 100 != 2) {
        error = m_client.Name() + " refused the sender: " + QuoteReply(reply);
    } else {
        for (const std::string& recipient : envelope.recipients) {
            // Every RCPT shares the one `deadline` given for the message rather than m_commandTime
            // each.
            if (!m_client.Command("RCPT TO:<" + recipient + ">", reply, deadline, error)) {
                m_state = State::Broken;
                return false;
            }
            // Any refusal, even 4xx, ends it: the message goes to all its recipients or to none.
            if (reply.code / 100 != 2) {
                error = m_client.Name() + " refused <" + recipient + ">, which it had accepted: " +
                        QuoteReply(reply);
                End();
                return false;
            }
        }
        return true;
    }
    End();
    return false;
}

bool NextHopTransaction::Send(const Platform::PickupEnvelope& envelope, std::string_view message,
                              Clock::time_point deadline, Clock::time_point answerDeadline, SmtpReply& answer,
                              std::string& error)
{
    answer = {0, {}};
    if (Clock::now() >= deadline) {
        error = "no time was left to hand the message on";
        Abandon();
        return false;
    }
    // A transaction opened at the client's MAIL sat idle while the client
    // sent its message: the next hop may have closed it meanwhile (as a busy
    // mail server drops idle connections). Nothing of the message went on
    // it, so it is opened once more, on a fresh connection.
    if (Carries(envelope) && m_client.HasClosed())
        Abandon();
    const bool kept = Carries(envelope);
    if (!kept && !OpenWhole(envelope, deadline, error))
        return false;
    SmtpReply reply{0, {}};
    bool answered = m_client.Command("DATA", reply, deadline, error);
    // Only a kept transaction is opened again, since its connection may have closed while it
    // waited; one OpenWhole just opened that fails is a fault at once.
    if (kept && (!answered || reply.code == 421)) {
        Abandon();
        if (!OpenWhole(envelope, deadline, error))
            return false;
        answered = m_client.Command("DATA", reply, deadline, error);
    }
    if (!answered) {
        m_state = State::Broken;
        return false;
    }
    if (reply.code != 354) {
        // Not the message's own answer: the recipients were taken.
        error = m_client.Name() + " refused DATA: " + QuoteReply(reply);
        End();
        return false;
    }
    m_state = State::Broken;  // until the answer came
    if (!m_client.SendMessage(message, deadline, error)) {
        // The state is already Broken, so the next End drops the connection that holds part of a
        // message.
        error += "; the message was not handed on";
        return false;
    }
    // The dot is sent: the next hop may hold the message now, and only its
    // answer tells.
    if (!m_client.ReadReply(answer, answerDeadline, error)) {
        error += " to the end of the message, which it may have taken";
        return false;
    }
    // Sent makes End neither send RSET nor reset, so the connection is kept for the next
    // transaction whatever the answer.
    m_state = State::Sent;
    if (answer.code / 100 == 2)
        return true;
    error = m_client.Name() + " did not take the message: " + QuoteReply(answer);
    return false;
}

void NextHopTransaction::Abandon()
{
    // Only an Open transaction changes: as Broken, End drops its connection rather than waiting
    // for RSET.
    if (m_state == State::Open)
        m_state = State::Broken;
    End();
}

void NextHopTransaction::End()
{
    if (m_state == State::Open) {
        SmtpReply reply{0, {}};
        std::string error;
        // An RSET not answered 250 within kResetTime leaves the connection's state unknown, so it
        // is dropped.
        if (!m_client.Command("RSET", reply, Clock::now() + kResetTime, error) || reply.code != 250)
            m_client.Reset();
    } else if (m_state == State::Broken) {
        m_client.Reset();
    }
    m_state = State::None;
}

}  // namespace SmtpSvc
