// Keeps the system log from repeating one problem with every message: a
// problem is let in once an hour, however many processes meet it. The
// problems let in during the last hour are noted (a hash of the text and
// the time) in a small state file that the processes of an installation
// share under a lock. Without a usable state file every problem is let in;
// so it is while the lock is held past the run's bound for locks
// (LockWaitBudget): a process of the service that hangs holding it never
// holds a delivery up for longer.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>

#include "platform/smtpsvc/LockWaitBudget.h"

namespace SmtpSvc {

class ReportLimiter {
public:
    static constexpr std::chrono::seconds kInterval{3600};
    // Different problems let in per interval: more would flood the log.
    static constexpr size_t kMostPerInterval = 20;

    explicit ReportLimiter(std::string stateFile);

    // ".reported-problems" in the pickup folder, the one folder the service
    // must be able to write to (ANSI path).
    static std::string DefaultStateFile();

    // True when `problem` is to be reported now; it is noted then. When the
    // lock ran out of the run's bound just now, `held` (if given) gets the
    // words for that, said once a run.
    bool Admit(const std::string& problem, std::string* held = nullptr) const;

    // The bound its lock is waited for within: the run's, which the run's
    // other locks share (ProblemLog::LockWait).
    LockWaitBudget& LockWait() const { return *m_lockWait; }

private:
    std::string m_stateFile;
    std::unique_ptr<LockWaitBudget> m_lockWait;
};

}  // namespace SmtpSvc
