/*
 * Writes a delivery's problems to the given error stream and, through an event source registered
 * in the constructor and released in the destructor, to the system log. Note always writes the
 * stream but logs only what the limiter admits; Warning and Error always reach both.
 */
#include "platform/smtpsvc/ProblemLog.h"

#include "platform/eventlog/EventLog.h"
#include "platform/smtpsvc/NameText.h"

namespace SmtpSvc {
namespace {

constexpr DWORD kWarningId = 1;
constexpr DWORD kErrorId = 2;

}  // namespace

ProblemLog::ProblemLog(std::ostream& err, ReportLimiter limiter)
    : m_err(err), m_limiter(std::move(limiter)), m_source(RegisterEventSourceA(nullptr, "KvSmtpSvc"))
{
}

ProblemLog::~ProblemLog()
{
    if (m_source)
        DeregisterEventSource(m_source);
}

void ProblemLog::Note(const std::string& label, const std::string& problem)
{
    m_err << "KvSmtpSvc: " << EscapeControls(label + ": " + problem) << "\n";
    std::string held;
    // Any text Admit puts in `held` is logged as a warning first, even when this problem itself is
    // not admitted.
    const bool admitted = m_limiter.Admit(problem, &held);
    if (!held.empty())
        Warning(held);
    if (admitted)
        Report(EVENTLOG_WARNING_TYPE, problem);
}

void ProblemLog::Warning(const std::string& text)
{
    m_err << "KvSmtpSvc: " << EscapeControls(text) << "\n";
    Report(EVENTLOG_WARNING_TYPE, text);
}

void ProblemLog::Error(const std::string& text)
{
    m_err << "KvSmtpSvc: " << EscapeControls(text) << "\n";
    Report(EVENTLOG_ERROR_TYPE, text);
}

void ProblemLog::Report(WORD type, const std::string& text)
{
    const std::string shown = EscapeControls(text);
    const char* strings[] = {shown.c_str()};
    // A source that failed to register skips the system log only; errors get event id 2, all else
    // 1.
    if (m_source)
        ReportEventA(m_source, type, 0, type == EVENTLOG_ERROR_TYPE ? kErrorId : kWarningId, nullptr, 1, 0, strings,
                     nullptr);
}

}  // namespace SmtpSvc
