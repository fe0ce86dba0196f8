#include "platform/win32/Clock.h"

#include <pthread.h>
#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>

namespace Platform {
namespace {

class SystemClock : public Clock {
public:
    time_t Now() override { return time(nullptr); }
    int Milliseconds() override
    {
        time_t seconds;
        int milliseconds;
        NowWithMilliseconds(seconds, milliseconds);
        return milliseconds;
    }
    uint64_t ProcessMilliseconds() override
    {
        return static_cast<uint64_t>(
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - m_start).count());
    }
    void NowWithMilliseconds(time_t& seconds, int& milliseconds) override
    {
        struct timespec ts;
        clock_gettime(CLOCK_REALTIME, &ts);
        seconds = ts.tv_sec;
        milliseconds = static_cast<int>(ts.tv_nsec / 1000000);
    }

private:
    // Set when the library is loaded, which is at the start of the process
    // for everything linked against it.
    const std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now();
};

SystemClock g_systemClock;
std::atomic<Clock*> g_clock{nullptr};

SYSTEMTIME ToSystemTime(const struct tm& t, int milliseconds)
{
    SYSTEMTIME st;
    st.wYear = static_cast<WORD>(t.tm_year + 1900);
    st.wMonth = static_cast<WORD>(t.tm_mon + 1);
    st.wDayOfWeek = static_cast<WORD>(t.tm_wday);  // both count from Sunday = 0
    st.wDay = static_cast<WORD>(t.tm_mday);
    st.wHour = static_cast<WORD>(t.tm_hour);
    st.wMinute = static_cast<WORD>(t.tm_min);
    // A leap second (60) would be no valid SYSTEMTIME.
    st.wSecond = static_cast<WORD>(t.tm_sec > 59 ? 59 : t.tm_sec);
    st.wMilliseconds = static_cast<WORD>(milliseconds);
    return st;
}

}  // namespace

Clock& GetClock()
{
    Clock* clock = g_clock.load();
    return clock ? *clock : g_systemClock;
}

void SetClockForTests(Clock* clock)
{
    g_clock.store(clock);
}

struct tm LocalTime(time_t t)
{
    struct tm result {};
    localtime_r(&t, &result);
    return result;
}

time_t Time()
{
    return GetClock().Now();
}

}  // namespace Platform

void GetLocalTime(SYSTEMTIME* st)
{
    time_t seconds;
    int milliseconds;
    Platform::GetClock().NowWithMilliseconds(seconds, milliseconds);
    *st = Platform::ToSystemTime(Platform::LocalTime(seconds), milliseconds);
}

void GetSystemTime(SYSTEMTIME* st)
{
    time_t seconds;
    int milliseconds;
    Platform::GetClock().NowWithMilliseconds(seconds, milliseconds);
    struct tm utc {};
    gmtime_r(&seconds, &utc);
    *st = Platform::ToSystemTime(utc, milliseconds);
}

DWORD GetTickCount()
{
    return static_cast<DWORD>(Platform::GetClock().ProcessMilliseconds());
}

namespace {

// Bumped in the child of every fork: its one thread has an id of its own.
std::atomic<unsigned> g_forks{0};

}  // namespace

DWORD GetCurrentThreadId()
{
    // Asked for every log line: the kernel is asked once per thread.
    static const bool watched = [] { return pthread_atfork(nullptr, nullptr, [] { ++g_forks; }) == 0; }();
    thread_local DWORD id = 0;
    thread_local unsigned forks = 0;
    const unsigned now = g_forks.load(std::memory_order_relaxed);
    if (id == 0 || forks != now || !watched) {
        id = static_cast<DWORD>(gettid());
        forks = now;
    }
    return id;
}

DWORD GetCurrentProcessId()
{
    return static_cast<DWORD>(getpid());
}
