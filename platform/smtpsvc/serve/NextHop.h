// Where the resident service hands the pickup folder's messages on: the
// next hop, on the same kind of transaction a client's message goes on
// (NextHopTransaction.h), on a connection of its own. One per thread.
//
// The sender goes in MAIL, each recipient is asked alone and answered with
// the next hop's own reply for it, and the message goes once to those it
// accepted. Its final dot goes within the send time, and the answer to the
// dot is waited for as long as for a client's message: a next hop that
// answers late is not sent the message a second time.
#pragma once

#include <chrono>
#include <string>
#include <string_view>
#include <vector>

#include "platform/cdo/PickupFile.h"
#include "platform/smtpsvc/serve/NextHopTransaction.h"

namespace SmtpSvc {

class NextHop {
public:
    using Clock = std::chrono::steady_clock;

    struct Timing {
        std::chrono::seconds command{60};  // for each reply before DATA
        std::chrono::seconds send{480};    // from the start until the final dot went
        std::chrono::seconds answer{540};  // from the start until the answer to the dot, if longer
    };

    // A recipient the next hop refused while it was asked alone.
    struct RefusedRecipient {
        std::string address;
        SmtpReply reply;
    };
    struct Result {
        // Every recipient was answered: the message went once to those not
        // in `refused` (to none when all are there). A message refused for
        // good at its end while some recipients were refused for now is
        // answered so: those it was sent to are refused with the answer to
        // its end.
        bool answered = false;
        std::vector<RefusedRecipient> refused;
        // Else: the next hop's own refusal of the whole message (of MAIL or
        // of its end); code 0 for a fault of it or ours, with `error`.
        SmtpReply refusal{0, {}};
        std::string error;
    };

    NextHop(SmtpEndpoint endpoint, Timing timing);
    explicit NextHop(SmtpEndpoint endpoint) : NextHop(std::move(endpoint), Timing()) {}

    // One message; its final dot no later than `deadline` when that comes
    // before the send time.
    Result Deliver(const Platform::PickupEnvelope& envelope, std::string_view message,
                   Clock::time_point deadline = Clock::time_point::max());

    // The same for a caller that wants every recipient or none counted as
    // taken: true when no recipient was refused; else false with the reason
    // and Refusal() the next hop's words (code 0 when it said none).
    bool Send(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error,
              Clock::time_point deadline = Clock::time_point::max());
    const SmtpReply& Refusal() const { return m_refusal; }

    // The connection kept between messages: idle for a while
    // (NextHopTransaction::kIdleConnection), it is closed with QUIT.
    bool IsKept() const { return m_transaction.IsKept(); }
    bool IsIdle() const { return m_transaction.IsIdle(); }
    void CloseIdle() { m_transaction.CloseIdle(); }

private:
    std::string m_name;
    NextHopTransaction m_transaction;
    Timing m_timing;
    SmtpReply m_refusal{0, {}};
};

}  // namespace SmtpSvc
