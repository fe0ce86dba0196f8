// One bound on the time a run waits for locks in all, however often it
// asks for them and whichever they are (the retry note's, the reported
// problems' note): a lock held by a process that hangs costs a run one wait,
// and one report of it, not one per file or problem the run handles. Once
// the wait has run out, every lock is only tried, never waited for, until
// the budget is renewed (by the next message or pickup pass of a resident
// service). Every lock root's runs and the resident service can wait for is
// taken through here (LockListTest keeps the list).
#pragma once

#include <chrono>
#include <string>

namespace SmtpSvc {

class LockWaitBudget {
public:
    // A run's bound: well within the time a mail server gives a delivery.
    static constexpr std::chrono::milliseconds kRunBound{5000};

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
    // The bound as a report says it: "5 s", "0.2 s".
    std::string TotalText() const;

private:
    std::chrono::milliseconds m_total;
    std::chrono::milliseconds m_left;
    bool m_ranOut = false;
};

}  // namespace SmtpSvc
