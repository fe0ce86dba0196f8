// The small seams: clock, random numbers, host name, message box.
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "platform/win32/Clock.h"
#include "platform/win32/HostName.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Random.h"
#include "platform/win32/WinError.h"

namespace {

class FixedClock : public Platform::Clock {
public:
    time_t Now() override { return 1709469296; }  // Sunday 2024-03-03 12:34:56 UTC
    int Milliseconds() override { return 789; }
    uint64_t ProcessMilliseconds() override { return 0x100000005ull; }
};

}  // namespace

TEST(Clock, WindowsTimesComeFromTheClockInUse)
{
    FixedClock fixed;
    Platform::SetClockForTests(&fixed);
    SYSTEMTIME st;
    GetSystemTime(&st);
    EXPECT_EQ(2024, st.wYear);
    EXPECT_EQ(3, st.wMonth);
    EXPECT_EQ(0, st.wDayOfWeek);  // Sunday
    EXPECT_EQ(3, st.wDay);
    EXPECT_EQ(12, st.wHour);
    EXPECT_EQ(34, st.wMinute);
    EXPECT_EQ(56, st.wSecond);
    EXPECT_EQ(789, st.wMilliseconds);
    EXPECT_EQ(1709469296, Platform::Time());
    EXPECT_EQ(5u, GetTickCount());  // wraps like the Windows tick count

    const struct tm local = Platform::LocalTime(fixed.Now());
    GetLocalTime(&st);
    EXPECT_EQ(local.tm_hour, st.wHour);
    EXPECT_EQ(local.tm_wday, st.wDayOfWeek);
    Platform::SetClockForTests(nullptr);

    // The system clock: near time(), and a process clock that never goes back.
    EXPECT_LE(std::abs(static_cast<long>(Platform::Time() - time(nullptr))), 1L);
    const uint64_t before = Platform::GetClock().ProcessMilliseconds();
    EXPECT_LE(before, Platform::GetClock().ProcessMilliseconds());
    const int ms = Platform::GetClock().Milliseconds();
    EXPECT_TRUE(ms >= 0 && ms < 1000);
}

TEST(Clock, ThreadAndProcessIds)
{
    EXPECT_EQ(static_cast<DWORD>(getpid()), GetCurrentProcessId());
    DWORD other = 0;
    std::thread([&other] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(0u, other);
    EXPECT_NE(GetCurrentThreadId(), other);
}

TEST(Random, WindowsRuntimeSequencePerThread)
{
    const std::vector<int> seed1 = {41, 18467, 6334, 26500, 19169};
    std::vector<int> fresh;
    std::thread([&fresh] {
        for (int i = 0; i < 5; ++i)
            fresh.push_back(Platform::Rand());  // a new thread starts at seed 1
    }).join();
    EXPECT_EQ(seed1, fresh);

    Platform::Srand(7);
    const int first = Platform::Rand();
    Platform::Srand(1);
    std::vector<int> again;
    for (int i = 0; i < 5; ++i)
        again.push_back(Platform::Rand());
    EXPECT_EQ(seed1, again);
    Platform::Srand(7);
    EXPECT_EQ(first, Platform::Rand());
    for (int i = 0; i < 1000; ++i) {
        const int v = Platform::Rand();
        ASSERT_TRUE(v >= 0 && v <= KV_RAND_MAX);
    }
}

TEST(HostName, ComputerNamesFromTheSeam)
{
    EXPECT_FALSE(Platform::GetHostName().empty());
    Platform::SetHostNameForTests("mailhost-number-one.example.org");

    char name[64];
    DWORD size = sizeof name;
    ASSERT_TRUE(GetComputerNameA(name, &size));
    EXPECT_STREQ("MAILHOST-NUMBER", name);  // NetBIOS: upper-case, 15 characters
    EXPECT_EQ(15u, size);

    size = sizeof name;
    ASSERT_TRUE(GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size));
    EXPECT_STREQ("mailhost-number-one.example.org", name);
    size = sizeof name;
    ASSERT_TRUE(GetComputerNameExA(ComputerNameDnsDomain, name, &size));
    EXPECT_STREQ("example.org", name);

    size = 4;
    EXPECT_FALSE(GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(32u, size);  // the size needed, terminator included
    Platform::SetHostNameForTests("");
}

TEST(MessageBox, HookAnswersElseStandardErrorAndOk)
{
    std::string seen;
    Platform::SetMessageBoxHook([&seen](const char* text, const char* caption, UINT style) {
        seen = std::string(caption) + "|" + text + "|" + std::to_string(style);
        return IDCANCEL;
    });
    EXPECT_EQ(IDCANCEL, MessageBoxA(nullptr, "text", "Error", MB_ICONERROR));
    EXPECT_EQ("Error|text|16", seen);
    Platform::SetMessageBoxHook(nullptr);

    testing::internal::CaptureStderr();
    EXPECT_EQ(IDOK, MessageBoxA(nullptr, "Unknown error occured\nFile: x.cpp, Line: 7", "Error", MB_ICONERROR));
    EXPECT_EQ("Error: Unknown error occured\nFile: x.cpp, Line: 7\n", testing::internal::GetCapturedStderr());
}
