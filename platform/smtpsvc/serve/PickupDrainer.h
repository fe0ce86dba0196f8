// The pickup folder of the resident service, drained on a thread of its own
// and apart from the sessions, so that a backlog there never delays a
// client's reply. Woken after each message (a pass at most each second,
// however many messages there are) and every few seconds; what it
// delivers goes to the next hop on a connection of its own (NextHop.h),
// each recipient answered alone, closed once idle. The rules of the folder (claims, retries,
// set-aside files) are MessageDeliverer's.
#pragma once

#include <chrono>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/PickupPassSchedule.h"

namespace SmtpSvc {

class CPostCategorizeDispatcher;
struct DeliveryOptions;

class PickupDrainer {
public:
    static constexpr std::chrono::seconds kPeriod{15};
    // Passes woken by messages start at least this far apart: under a stream
    // of mail a pass after every message would list the folder hundreds of
    // times a second.
    static constexpr std::chrono::seconds kLeastWokenGap{1};
    // How often a kept connection to the next hop is looked at, to be let
    // go once idle.
    static constexpr std::chrono::seconds kIdleLook{1};

    // Its lines, each drained file's together, go to `write`.
    using Output = std::function<void(std::ostringstream& out, std::ostringstream& err)>;

    PickupDrainer(const DeliveryOptions& delivery, CPostCategorizeDispatcher& dispatcher, SmtpEndpoint nextHop,
                  NextHop::Timing timing, Output write);
    ~PickupDrainer() { Stop(); }
    PickupDrainer(const PickupDrainer&) = delete;
    PickupDrainer& operator=(const PickupDrainer&) = delete;

    // From any thread: drain the folder again soon.
    void Wake();
    // From any thread, at once: no file is taken from now on; the one being
    // delivered is finished.
    void Finish();
    // Returns once the file being delivered is done; nothing more is drained.
    void Stop();

private:
    void Run(const DeliveryOptions& delivery, CPostCategorizeDispatcher& dispatcher, NextHop& nextHop,
             const Output& write);

    PickupPassSchedule m_schedule{kPeriod, kLeastWokenGap};
    std::thread m_thread;
};

}  // namespace SmtpSvc
