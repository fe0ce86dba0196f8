// Problems of a delivery, on standard error and in the system log (source
// "KvSmtpSvc"). Behind a mail server standard error is read only when the
// command fails, so the system log is where an administrator sees that a
// message went on unprocessed or lost its footer to an error. Such a
// problem goes to standard error every time and into the system log once an
// hour (ReportLimiter); a message that was not delivered is reported every
// time. Every line has its control characters escaped (EscapeControls):
// it may quote what a message or a sink said.
#pragma once

#include <ostream>
#include <string>

#include "platform/smtpsvc/ReportLimiter.h"
#include "platform/win32/WinTypes.h"

namespace SmtpSvc {

class ProblemLog {
public:
    ProblemLog(std::ostream& err, ReportLimiter limiter);
    ~ProblemLog();
    ProblemLog(const ProblemLog&) = delete;
    ProblemLog& operator=(const ProblemLog&) = delete;

    // The message (`label`) went on, unprocessed or not as it should have
    // been; `problem` says why and reads well without the label.
    void Note(const std::string& label, const std::string& problem);
    // The run's one bound for every lock it waits for: the note of reported
    // problems waits within it, and so does whatever else the run locks.
    LockWaitBudget& LockWait() { return m_limiter.LockWait(); }

    // Something went wrong that the message does not show.
    void Warning(const std::string& text);
    // The message was not delivered.
    void Error(const std::string& text);

private:
    // Into the system log.
    void Report(WORD type, const std::string& text);

    std::ostream& m_err;
    ReportLimiter m_limiter;
    HANDLE m_source;
};

}  // namespace SmtpSvc
