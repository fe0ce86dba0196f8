/*
 * Delivers one pickup envelope over a NextHopTransaction: MAIL, then a RCPT for each recipient,
 * then the message to those accepted, with End called on every path after Begin. Deliver reports
 * per recipient, and Send folds that into all-or-none, keeping the reply for Refusal().
 */
#include "platform/smtpsvc/serve/NextHop.h"

#include <algorithm>

#include "platform/smtpsvc/SmtpAddress.h"

namespace SmtpSvc {

NextHop::NextHop(SmtpEndpoint endpoint, Timing timing)
    : m_name("the next hop " + FormatSmtpEndpoint(endpoint)),
      m_transaction(std::move(endpoint), std::min(timing.command, timing.send)), m_timing(timing)
{
}

NextHop::Result NextHop::Deliver(const Platform::PickupEnvelope& envelope, std::string_view message,
                                 Clock::time_point deadline)
{
    Result result;
    const Clock::time_point start = Clock::now();
    // With the defaults and a deadline 100 s away, the dot must go by start+100 s, while its
    // answer is still awaited until start+540 s. The max keeps answerBy from falling before
    // sendBy.
    const Clock::time_point sendBy = std::min(deadline, start + m_timing.send);
    const Clock::time_point answerBy = std::max(sendBy, start + m_timing.answer);
    NextHopTransaction::MailOptions options;
    options.smtpUtf8 = !IsAscii(envelope.sender) ||
                       std::any_of(envelope.recipients.begin(), envelope.recipients.end(),
                                   [](const std::string& address) { return !IsAscii(address); });
    options.declaredSize = message.size();
    const SmtpReply mail = m_transaction.Begin(envelope.sender, options);
    // Only a 5xx is kept as the refusal; a 4xx or a fault leaves its code at 0, with the error
    // alone.
    if (mail.code / 100 != 2) {
        if (mail.code / 100 == 5)
            result.refusal = mail;
        result.error = m_name + " did not take the sender: " + QuoteReply(mail);
        m_transaction.End();
        return result;
    }
    // Each recipient alone: one refused costs the others nothing.
    std::vector<std::string> accepted;
    for (const std::string& recipient : envelope.recipients) {
        const SmtpReply reply = m_transaction.AddRecipient(recipient);
        if (reply.code / 100 == 2)
            accepted.push_back(recipient);
        else
            result.refused.push_back({recipient, reply});
    }
    // When every recipient was refused at RCPT, the result is answered with all of them in
    // refused, and no DATA is sent.
    if (accepted.empty()) {
        m_transaction.End();
        result.answered = true;
        return result;
    }
    SmtpReply answer{0, {}};
    if (m_transaction.Send({envelope.sender, accepted}, message, sendBy, answerBy, answer, result.error)) {
        result.answered = true;
    } else if (answer.code / 100 == 5 &&
               std::any_of(result.refused.begin(), result.refused.end(),
                           [](const RefusedRecipient& refused) { return refused.reply.code / 100 == 4; })) {
        // The message refused for good, but only for those it went to: the
        // ones refused for now at RCPT are still to be tried.
        for (const std::string& recipient : accepted)
            result.refused.push_back({recipient, answer});
        result.answered = true;
    } else {
        // None of them has it: the message was refused or not sent whole.
        result.refused.clear();
        if (answer.code / 100 == 5)
            result.refusal = answer;
    }
    m_transaction.End();
    return result;
}

bool NextHop::Send(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error,
                   Clock::time_point deadline)
{
    const Result result = Deliver(envelope, message, deadline);
    m_refusal = result.refusal;
    if (!result.answered) {
        error = result.error;
        return false;
    }
    if (result.refused.empty())
        return true;
    const RefusedRecipient& first = result.refused.front();
    // When nothing was accepted at RCPT, answered is true, and Refusal() becomes the first
    // recipient's reply rather than a MAIL or dot refusal.
    m_refusal = first.reply;
    error = m_name + " refused <" + first.address + ">: " + QuoteReply(first.reply);
    return false;
}

}  // namespace SmtpSvc
