// Time, behind one seam so tests can fix it.
#pragma once

#include <cstdint>
#include <ctime>

#include "platform/win32/WinTypes.h"

namespace Platform {

class Clock {
public:
    virtual ~Clock() = default;
    // Wall-clock time in seconds since the epoch.
    virtual time_t Now() = 0;
    // Milliseconds of the current second (0-999).
    virtual int Milliseconds() = 0;
    // Milliseconds since the process started, from a steady clock (the
    // Windows runtime's clock(): wall time, not CPU time).
    virtual uint64_t ProcessMilliseconds() = 0;
    // Seconds and milliseconds read together, so both belong to one moment.
    virtual void NowWithMilliseconds(time_t& seconds, int& milliseconds)
    {
        seconds = Now();
        milliseconds = Milliseconds();
    }
};

// The clock in use: the system clock unless a test installed one.
Clock& GetClock();
// Test seam: installs a clock (not owned); null restores the system clock.
void SetClockForTests(Clock* clock);

// Local time of a moment (localtime_r); the time zone is the process's.
struct tm LocalTime(time_t t);

// Current time of the clock in use.
time_t Time();

}  // namespace Platform

// From the clock in use: local time, UTC, and the milliseconds of the
// process clock (wrapping after 49.7 days; only differences count).
void GetLocalTime(SYSTEMTIME* st);
void GetSystemTime(SYSTEMTIME* st);
DWORD GetTickCount();
DWORD GetCurrentThreadId();  // the kernel thread id (gettid)
DWORD GetCurrentProcessId();
