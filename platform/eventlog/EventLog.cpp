/*
 * Puts the Win32 event log calls on top of syslog. RegisterEventSourceA allocates an EventSource,
 * records it in g_sources and returns its pointer as the handle. ReportEventA checks the handle
 * against that set and builds a ReportedEvent with a priority taken from the type and a cleaned
 * UTF-8 message. It then gives the event to the test hook if one is set, or otherwise to syslog
 * under the source's identity. DeregisterEventSource removes the source and frees it. g_lock
 * guards the source set, the hook and the interned identities, and g_syslogLock keeps each openlog
 * and syslog pair together.
 */
#include "platform/eventlog/EventLog.h"

#include <syslog.h>

#include <cstdio>
#include <mutex>
#include <set>

#include "platform/win32/CodePage.h"
#include "platform/win32/WinError.h"

namespace Platform {
namespace {

struct EventSource {
    std::string name;
    const char* ident;  // interned: syslog keeps the pointer
};

std::mutex g_lock;
// The live handles. A handle is accepted only while it is in this set, so a stale or foreign
// pointer is refused without being dereferenced.
std::set<EventSource*> g_sources;
EventReportHook g_hook;
std::mutex g_syslogLock;

// openlog keeps the identity's pointer, so every identity lives as long as
// the process, past static destruction too. One per distinct source name.
const char* InternIdent(const std::string& ident)
{
    // Never freed, so the strings stay valid after static destruction. Duplicate names share one
    // entry, which keeps the count at one per distinct identity.
    static auto* idents = new std::set<std::string>;  // guarded by g_lock
    return idents->insert(ident).first->c_str();
}

// Log readers take the identity up to the first blank, ':' or '['.
std::string ToIdent(const std::string& sourceName)
{
    // The ANSI name is converted to UTF-8 through UTF-16, and then each blank, ':', '[', ']' or
    // control byte becomes '-'. For example, "a b:c" becomes "a-b-c".
    std::string ident = Utf16ToUtf8(ToWide(sourceName));
    for (char& c : ident)
        if (c == ' ' || c == ':' || c == '[' || c == ']' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            c = '-';
    return ident;
}

int ToPriority(WORD type)
{
    switch (type) {
    case EVENTLOG_ERROR_TYPE: return LOG_ERR;
    case EVENTLOG_WARNING_TYPE:
    case EVENTLOG_AUDIT_FAILURE: return LOG_WARNING;
    case EVENTLOG_SUCCESS:
    case EVENTLOG_INFORMATION_TYPE: return LOG_INFO;
    // EVENTLOG_AUDIT_SUCCESS and any unknown type land here as LOG_NOTICE.
    default: return LOG_NOTICE;
    }
}

std::string ToMessage(const std::vector<std::string>& strings)
{
    std::string joined;
    for (size_t i = 0; i < strings.size(); ++i) {
        if (i)
            joined += '\n';
        joined += strings[i];
    }
    // The strings are joined before conversion, so one code-page conversion covers the whole text.
    // For example, {"one", "", "t\x01wo"} comes out as "one\n\nt wo".
    std::string message = Utf16ToUtf8(ToWide(joined));
    std::string clean;
    clean.reserve(message.size());
    for (size_t i = 0; i < message.size(); ++i) {
        const char c = message[i];
        // CR is dropped rather than blanked, so "\r\n" leaves a single line break.
        if (c == '\r')
            continue;
        // A C1 control (U+0080 to U+009F) drives a terminal as a C0 one does.
        if (c == '\xc2' && i + 1 < message.size() && static_cast<unsigned char>(message[i + 1]) <= 0x9f) {
            clean += ' ';
            ++i;
            continue;
        }
        const bool control = static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
        clean += control && c != '\n' && c != '\t' ? ' ' : c;
    }
    // Trailing line breaks are cut only after cleaning, so a trailing "\r\n" is removed
    // completely.
    while (!clean.empty() && clean.back() == '\n')
        clean.pop_back();
    return clean;
}

}  // namespace

EventReportHook SetEventReportHookForTests(EventReportHook hook)
{
    // The old hook is swapped out under the same lock that ReportEventA holds while it copies the
    // hook.
    std::lock_guard<std::mutex> guard(g_lock);
    EventReportHook previous = std::move(g_hook);
    g_hook = std::move(hook);
    return previous;
}

}  // namespace Platform

HANDLE RegisterEventSourceA(const char* server, const char* sourceName)
{
    // An empty server string counts as this machine. Only a non-empty one is refused.
    if (server && *server) {
        SetLastError(ERROR_NOT_SUPPORTED);  // there is no remote event log
        return nullptr;
    }
    if (!sourceName || !*sourceName) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto* source = new Platform::EventSource{sourceName, nullptr};
    // The identity is computed before the lock is taken, because conversion needs no shared state.
    // InternIdent must run under g_lock.
    const std::string ident = Platform::ToIdent(source->name);
    std::lock_guard<std::mutex> guard(Platform::g_lock);
    source->ident = Platform::InternIdent(ident);
    Platform::g_sources.insert(source);
    return source;
}

BOOL ReportEventA(HANDLE eventSource, WORD type, WORD category, DWORD eventId, PSID /*userSid*/, WORD numStrings,
                  DWORD dataSize, const char** strings, const void* rawData)
{
    // The arguments are checked before the handle, so a null strings array gives
    // ERROR_INVALID_PARAMETER even for a bad handle.
    if ((numStrings && !strings) || (dataSize && !rawData)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    Platform::ReportedEvent event;
    Platform::EventReportHook hook;
    const char* ident;
    {
        std::lock_guard<std::mutex> guard(Platform::g_lock);
        auto* source = static_cast<Platform::EventSource*>(eventSource);
        if (!Platform::g_sources.count(source)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        event.source = source->name;
        ident = source->ident;
        event.ident = ident;
        // The fields and the hook are copied under the lock, and the hook then runs without the
        // lock held. The hook may therefore call SetEventReportHookForTests, and the source may be
        // deregistered meanwhile.
        hook = Platform::g_hook;
    }
    event.type = type;
    event.category = category;
    event.eventId = eventId;
    for (WORD i = 0; i < numStrings; ++i)
        event.strings.emplace_back(strings[i] ? strings[i] : "");
    const auto* bytes = static_cast<const BYTE*>(rawData);
    event.data.assign(bytes, bytes + dataSize);
    event.priority = Platform::ToPriority(type);
    event.message = Platform::ToMessage(event.strings);

    if (hook) {
        hook(event);
        return TRUE;
    }
    std::lock_guard<std::mutex> guard(Platform::g_syslogLock);
    // openlog sets the process-wide identity, so every report sets it again under g_syslogLock.
    // Otherwise another source's openlog could slip in before this syslog call.
    openlog(ident, LOG_PID, LOG_DAEMON);
    syslog(event.priority, "%s", event.message.c_str());
    return TRUE;
}

BOOL DeregisterEventSource(HANDLE eventSource)
{
    auto* source = static_cast<Platform::EventSource*>(eventSource);
    {
        std::lock_guard<std::mutex> guard(Platform::g_lock);
        if (!Platform::g_sources.erase(source)) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
    }
    delete source;
    return TRUE;
}

void Platform::ReportToErrorAndLog(const char* label, const std::string& text, WORD type)
{
    std::fprintf(stderr, "%s: %s\n", label, text.c_str());
    // A fresh source is used for each call and deregistered afterwards. A registration failure
    // skips only the log, because the stderr line has already been written.
    HANDLE source = RegisterEventSourceA(nullptr, "Karvelo Ordanza");
    if (!source)
        return;
    const char* strings[] = {text.c_str()};
    // A failure of the report is ignored, because the text has already reached stderr.
    ReportEventA(source, type, 0, 0, nullptr, 1, 0, strings, nullptr);
    DeregisterEventSource(source);
}
