/*
 * Paces the drainer's passes with a few flags guarded by one mutex and one condition variable.
 * Wake and Finish set a flag under the lock and notify. WaitForPass, on the drainer's thread,
 * loops until a pass is due or Finish was called, working out its wait anew after each wake. While
 * a connection is kept it also wakes each lookEvery to call `look` with the lock released.
 */
#include "platform/smtpsvc/serve/PickupPassSchedule.h"

#include <algorithm>

namespace SmtpSvc {

void PickupPassSchedule::Wake()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_woken = true;
    }
    // Notified after the lock is let go, so the woken waiter need not block on it at once.
    m_changed.notify_all();
}

void PickupPassSchedule::Finish()
{
    {
        const std::lock_guard<std::mutex> guard(m_lock);
        m_finishing = true;
    }
    m_changed.notify_all();
}

bool PickupPassSchedule::Finishing()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_finishing;
}

bool PickupPassSchedule::Waiting()
{
    const std::lock_guard<std::mutex> guard(m_lock);
    return m_waiting;
}

bool PickupPassSchedule::WaitForPass(const std::function<bool()>& kept, const std::function<void()>& look,
                                     Clock::duration lookEvery)
{
    std::unique_lock<std::mutex> lock(m_lock);
    // The period counts from the start of this wait, not from the last pass.
    const auto periodic = Clock::now() + m_period;
    for (;;) {
        if (m_finishing)
            return false;
        const auto now = Clock::now();
        const auto wokenAt = m_lastPass + m_leastWokenGap;
        // With a gap of 1 s and the last pass 0.3 s ago, a wake waits 0.7 s more; the first wake
        // passes at once, m_lastPass being long ago.
        if (now >= periodic || (m_woken && now >= wokenAt))
            break;
        // Each wake or stop is looked at anew: a message that comes while
        // this waits for the period brings the pass forward to its gap.
        auto until = m_woken ? std::min(periodic, wokenAt) : periodic;
        const bool looking = kept();
        if (looking)
            until = std::min(until, now + lookEvery);
        // The predicate compares with this copy, so only a change of m_woken ends the wait early;
        // a wake already pending within its gap waits out `until` instead of spinning.
        const bool woken = m_woken;
        m_waiting = true;
        m_changed.wait_until(lock, until, [&] { return m_finishing || m_woken != woken; });
        m_waiting = false;
        if (looking && !m_finishing) {
            // `look` may send QUIT and take time, so it runs unlocked and Wake and Finish never
            // wait for it.
            lock.unlock();
            look();
            lock.lock();
        }
    }
    // Wakes that came during the wait are all answered by this one pass.
    m_woken = false;
    m_lastPass = Clock::now();
    return true;
}

}  // namespace SmtpSvc
