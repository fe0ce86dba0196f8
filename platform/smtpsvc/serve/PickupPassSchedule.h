// When the resident service's pickup drainer passes through the folder: at
// once at the start (the files left from before), after a message once the
// least gap since the last pass has gone by (so a stream of mail does not
// list the folder hundreds of times a second, and a message right after a
// pass is taken within that gap), and every period without mail. Wakes
// and stops come from any thread; the drainer's own thread waits.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

namespace SmtpSvc {

class PickupPassSchedule {
public:
    using Clock = std::chrono::steady_clock;

    PickupPassSchedule(Clock::duration period, Clock::duration leastWokenGap)
        : m_period(period), m_leastWokenGap(leastWokenGap)
    {
    }

    // From any thread: a pass again soon.
    void Wake();
    // From any thread: no pass from now on.
    void Finish();
    bool Finishing();

    // On the drainer's thread: waits until the next pass is due and starts
    // it (true), or until Finish (false). While `kept` says a connection is
    // kept, `look` is called each `lookEvery` meanwhile, without the lock.
    bool WaitForPass(const std::function<bool()>& kept, const std::function<void()>& look,
                     Clock::duration lookEvery);

    // Whether the drainer waits in WaitForPass now (for tests that wake it
    // then).
    bool Waiting();

private:
    const Clock::duration m_period;
    const Clock::duration m_leastWokenGap;
    std::mutex m_lock;
    std::condition_variable m_changed;
    bool m_woken = true;  // the files left from before the start
    bool m_finishing = false;
    bool m_waiting = false;
    Clock::time_point m_lastPass{};  // long ago: the first wake is taken at once
};

}  // namespace SmtpSvc
