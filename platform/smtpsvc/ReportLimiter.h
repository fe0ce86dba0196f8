// Keeps the system log from repeating one problem with every message: a
// problem is let in once an hour, however many processes meet it. The
// problems let in during the last hour are noted (a hash of the text and
// the time) in a small state file that the processes of an installation
// share under a lock. Without a usable state file every problem is let in.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>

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

    // True when `problem` is to be reported now; it is noted then.
    bool Admit(const std::string& problem) const;

private:
    std::string m_stateFile;
};

}  // namespace SmtpSvc
