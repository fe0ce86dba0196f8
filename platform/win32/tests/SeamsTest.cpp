// The small seams: clock, random numbers, host name, message box.
#include <stdlib.h>
#include <sys/wait.h>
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

// A clock whose every reading is fixed, so the Windows time calls can be checked against known
// values.
class FixedClock : public Platform::Clock {
public:
    time_t Now() override { return 1709469296; }  // Sunday 2024-03-03 12:34:56 UTC
    int Milliseconds() override { return 789; }
    // The value is above 32 bits on purpose: GetTickCount keeps only the low 32 bits, so
    // 0x100000005 reads as 5.
    uint64_t ProcessMilliseconds() override { return 0x100000005ull; }
};

}  // namespace

TEST(Clock, WindowsTimesComeFromTheClockInUse)
{
    FixedClock fixed;
    // Every Platform time call reads this clock until it is set back to null below. A failed
    // EXPECT does not stop the test, so that reset still runs.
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

    // Local time depends on the machine's zone, so GetLocalTime is compared with
    // Platform::LocalTime of the same instant instead of with fixed numbers.
    const struct tm local = Platform::LocalTime(fixed.Now());
    GetLocalTime(&st);
    EXPECT_EQ(local.tm_hour, st.wHour);
    EXPECT_EQ(local.tm_wday, st.wDayOfWeek);
    // The system clock must be back in use here, because the checks below need the real time.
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
    // GetCurrentThreadId, read on a second thread, must be non-zero and must differ from the
    // calling thread's id.
    std::thread([&other] { other = GetCurrentThreadId(); }).join();
    EXPECT_NE(0u, other);
    EXPECT_NE(GetCurrentThreadId(), other);
}

std::vector<int> FiveNumbers()
{
    std::vector<int> numbers;
    for (int i = 0; i < 5; ++i)
        numbers.push_back(Platform::Rand());
    return numbers;
}

TEST(Random, WindowsRuntimeSequencePerThread)
{
    // The sequence expected after Srand(1). A fresh thread seeded with 1 must give the same list
    // below.
    const std::vector<int> seed1 = {41, 18467, 6334, 26500, 19169};
    Platform::Srand(7);
    const int first = Platform::Rand();
    Platform::Srand(1);
    EXPECT_EQ(seed1, FiveNumbers());
    // Reseeding with 7 must repeat the first draw made after seed 7, so a seed alone fixes the
    // sequence.
    Platform::Srand(7);
    EXPECT_EQ(first, Platform::Rand());
    for (int i = 0; i < 1000; ++i) {
        const int v = Platform::Rand();
        ASSERT_TRUE(v >= 0 && v <= KV_RAND_MAX);
    }
    // The seed is the thread's own.
    std::vector<int> seeded;
    std::thread([&seeded] {
        Platform::Srand(1);
        seeded = FiveNumbers();
    }).join();
    EXPECT_EQ(seed1, seeded);
}

TEST(Random, ThreadsAndProcessesNotSeededNeverShareTheirNumbers)
{
    // Threads that start together, and a child forked by a seeded thread,
    // each draw numbers of their own (alike by chance: one in four billion).
    std::vector<std::vector<int>> drawn(8);
    // There are eight unseeded threads, then the main thread's seed-1 draws, then the child's: ten
    // lists in all, and each of the 45 pairs must differ.
    std::vector<std::thread> threads;
    for (auto& numbers : drawn)
        threads.emplace_back([&numbers] { numbers = FiveNumbers(); });
    for (auto& thread : threads)
        thread.join();
    Platform::Srand(1);
    drawn.push_back(FiveNumbers());
    int pipes[2];
    ASSERT_EQ(pipe(pipes), 0);
    // The child must not repeat the parent's seed-1 sequence, which is already drawn[8], so the
    // seam has to give a forked child a seed of its own.
    Platform::Srand(1);  // the fork forgets it
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const std::vector<int> numbers = FiveNumbers();
        // The child calls _exit so it never runs the rest of the test. Its exit status tells
        // whether the write succeeded.
        _exit(write(pipes[1], numbers.data(), numbers.size() * sizeof(int)) > 0 ? 0 : 1);
    }
    // Closing the parent's write end lets read return at end of file if the child exits without
    // writing.
    close(pipes[1]);
    std::vector<int> inChild(5);
    EXPECT_EQ(read(pipes[0], inChild.data(), inChild.size() * sizeof(int)),
              static_cast<ssize_t>(inChild.size() * sizeof(int)));
    close(pipes[0]);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    drawn.push_back(inChild);
    for (size_t i = 0; i < drawn.size(); ++i)
        for (size_t j = i + 1; j < drawn.size(); ++j)
            EXPECT_NE(drawn[i], drawn[j]) << i << " " << j;
}

TEST(HostName, ComputerNamesFromTheSeam)
{
    EXPECT_FALSE(Platform::GetHostName().empty());
    // From here on every computer-name call reports this name. It is set back with an empty name
    // at the end.
    Platform::SetHostNameForTests("mailhost-number-one.example.org");

    char name[64];
    // The size goes in as the buffer's capacity and comes out as the length written, without the
    // terminator.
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

    // A buffer of 4 is too small for the 31-character name, so the call fails, sets
    // ERROR_MORE_DATA and reports the size it needs.
    size = 4;
    EXPECT_FALSE(GetComputerNameExA(ComputerNameDnsFullyQualified, name, &size));
    EXPECT_EQ(ERROR_MORE_DATA, GetLastError());
    EXPECT_EQ(32u, size);  // the size needed, terminator included
    Platform::SetHostNameForTests("");
}

TEST(MessageBox, HookAnswersElseStandardErrorAndOk)
{
    std::string seen;
    // The hook receives caption, text and style, and MessageBoxA returns its answer unchanged.
    // MB_ICONERROR shows as 16.
    Platform::SetMessageBoxHook([&seen](const char* text, const char* caption, UINT style) {
        seen = std::string(caption) + "|" + text + "|" + std::to_string(style);
        return IDCANCEL;
    });
    EXPECT_EQ(IDCANCEL, MessageBoxA(nullptr, "text", "Error", MB_ICONERROR));
    EXPECT_EQ("Error|text|16", seen);
    Platform::SetMessageBoxHook(nullptr);

    // With no hook, the box becomes a line on standard error, caption first and then text, and the
    // answer is IDOK.
    testing::internal::CaptureStderr();
    EXPECT_EQ(IDOK, MessageBoxA(nullptr, "Unknown error occured\nFile: x.cpp, Line: 7", "Error", MB_ICONERROR));
    EXPECT_EQ("Error: Unknown error occured\nFile: x.cpp, Line: 7\n", testing::internal::GetCapturedStderr());
}
