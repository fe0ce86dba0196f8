// The event log: an event source writes to syslog (facility daemon), with the
// source name as the syslog identity. Texts are ANSI and go out as UTF-8.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/win32/WinTypes.h"

constexpr WORD EVENTLOG_SUCCESS = 0x0000;
constexpr WORD EVENTLOG_ERROR_TYPE = 0x0001;
constexpr WORD EVENTLOG_WARNING_TYPE = 0x0002;
constexpr WORD EVENTLOG_INFORMATION_TYPE = 0x0004;
constexpr WORD EVENTLOG_AUDIT_SUCCESS = 0x0008;
constexpr WORD EVENTLOG_AUDIT_FAILURE = 0x0010;

using PSID = void*;

// Registers a source on this machine (`server` must be null or empty).
// Null, with the last error set, for a missing source name or a server.
HANDLE RegisterEventSourceA(const char* server, const char* sourceName);

// Reports one event. The insertion strings (null entries count as empty) are
// the text: joined by line breaks, CR dropped, other control characters but
// tab and line feed (C1 ones too) made blanks, trailing line breaks cut. Raw data is kept
// only by the test capture. FALSE with ERROR_INVALID_HANDLE for a handle that
// is not a registered source.
BOOL ReportEventA(HANDLE eventSource, WORD type, WORD category, DWORD eventId, PSID userSid, WORD numStrings,
                  DWORD dataSize, const char** strings, const void* rawData);

BOOL DeregisterEventSource(HANDLE eventSource);

namespace Platform {

// One reported event as it went (or would have gone) to syslog.
struct ReportedEvent {
    std::string source;                // the source name (ANSI, as registered)
    std::string ident;                 // the syslog identity (UTF-8; blanks, ':', '[', ']' as '-')
    WORD type = 0;
    WORD category = 0;
    DWORD eventId = 0;
    std::vector<std::string> strings;  // the insertion strings as given
    std::vector<BYTE> data;
    int priority = 0;                  // the syslog priority (LOG_ERR, ...)
    std::string message;               // the syslog text, UTF-8
};

using EventReportHook = std::function<void(const ReportedEvent&)>;

// Test seam: while set, reports go to the hook instead of syslog. Null
// restores syslog. Returns the previous hook.
EventReportHook SetEventReportHookForTests(EventReportHook hook);

// "<label>: <text>" on standard error, and the text as one event of `type`
// from the system's own source ("Karvelo Ordanza").
void ReportToErrorAndLog(const char* label, const std::string& text, WORD type);

}  // namespace Platform
