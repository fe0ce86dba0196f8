// One bound on the time a run waits for a lock in all, however often it
// asks for it: a lock held by a process that hangs costs a run one wait,
// and one report of it, not one per file the run handles. Once the wait has
// run out, the lock is only tried, never waited for, until the budget is
// renewed (by the next pass of a resident service).
#pragma once

#include <chrono>

namespace SmtpSvc {

class LockWaitBudget {
public:
    explicit LockWaitBudget(std::chrono::milliseconds total) : m_total(total), m_left(total) {}

    enum class Result {
        Taken,      // the lock is ours
        RanOut,     // still held when the budget ran out: said once, by whoever got this
        StillHeld,  // still held, and the budget ran out before: said already
        Failed,     // flock failed otherwise; errno says why
    };
    // flock(LOCK_EX) on `fd`, waited for within what is left.
    Result Lock(int fd);
    // A new pass: the whole bound again.
    void Renew()
    {
        m_left = m_total;
        m_ranOut = false;
    }
    std::chrono::milliseconds Total() const { return m_total; }

private:
    std::chrono::milliseconds m_total;
    std::chrono::milliseconds m_left;
    bool m_ranOut = false;
};

}  // namespace SmtpSvc
