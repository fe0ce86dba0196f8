/*
 * Takes an exclusive flock by retrying a non-blocking attempt every 10 ms until it succeeds or the
 * remaining budget runs out, then deducts the time waited.
 */
#include "platform/smtpsvc/LockWaitBudget.h"

#include <poll.h>
#include <sys/file.h>

#include <algorithm>
#include <cerrno>

namespace SmtpSvc {

LockWaitBudget::Result LockWaitBudget::Lock(int fd)
{
    const auto start = std::chrono::steady_clock::now();
    const auto end = start + m_left;
    for (;;) {
        if (flock(fd, LOCK_EX | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return Result::Failed;
        // Once out of time, the budget drops to zero, so later calls try once and return at once.
        if (std::chrono::steady_clock::now() >= end) {
            m_left = std::chrono::milliseconds(0);
            const bool saidBefore = m_ranOut;
            m_ranOut = true;
            return saidBefore ? Result::StillHeld : Result::RanOut;
        }
        poll(nullptr, 0, 10);
    }
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    m_left = std::max(m_left - waited, std::chrono::milliseconds(0));
    return Result::Taken;
}

std::string LockWaitBudget::TotalText() const
{
    // Truncated to tenths: 5000 ms gives "5 s", and 250 ms gives "0.2 s".
    const auto tenths = m_total.count() / 100;
    return std::to_string(tenths / 10) + (tenths % 10 ? "." + std::to_string(tenths % 10) : std::string()) + " s";
}

}  // namespace SmtpSvc
