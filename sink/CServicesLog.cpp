/*
 * Forwards info and error lines to the container's log service, asking for it anew on each line so
 * no reference outlives the call; with no container, or no log from it, nothing is written.
 */
#include "sink/CServicesLog.h"

#include "platform/com/ComPtr.h"

namespace {

CComPtr<ILogFile> QueryLog(IServicesContainer* services)
{
    CComPtr<ILogFile> log;
    if (services)
        services->QueryService(IID_ILogFile, IID_ILogFile, reinterpret_cast<void**>(&log));
    return log;
}

}  // namespace

void CServicesLog::Info(const char* text, int level) const
{
    if (const CComPtr<ILogFile> log = QueryLog(m_services))
        log->WriteInfo(text, level);
}

void CServicesLog::Error(const char* text, int level) const
{
    if (const CComPtr<ILogFile> log = QueryLog(m_services))
        log->WriteError(text, level);
}
