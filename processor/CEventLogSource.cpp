/*
 * Registers an event source by name on the local computer when constructed and deregisters it when
 * destroyed; Report writes each message as one single-string event with a fixed category and id
 * through that handle.
 */
#include "processor/CEventLogSource.h"

#include "platform/eventlog/EventLog.h"

namespace {
constexpr WORD kCategory = 1;
constexpr DWORD kEventId = 1000;
}  // namespace

// A null server name means the local computer; a failed registration leaves m_source null, and
// Report then answers false without trying.
CEventLogSource::CEventLogSource(const CStringA& sourceName) : m_source(RegisterEventSourceA(nullptr, sourceName)) {}

CEventLogSource::~CEventLogSource()
{
    if (m_source)
        DeregisterEventSource(m_source);
}

bool CEventLogSource::Report(const CStringA& text, int type)
{
    if (!m_source)
        return false;
    const char* strings[] = {text.GetString()};
    return ReportEventA(m_source, static_cast<WORD>(type), kCategory, kEventId, nullptr, 1, 0, strings, nullptr) !=
           FALSE;
}
