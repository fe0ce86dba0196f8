/*
 * Tests the log service built by the fixture's MakeService, with the time of day (SetNow) and the
 * process milliseconds (m_clock.processMs) under the test's control. Written files are compared
 * byte for byte with golden files, with the thread ID filled in by WithThreadId. The tests cover
 * the line format for both levels, rotation at midnight and above 2 MiB, the level filter, the
 * 15-second gap between rotation checks, trimming old files to the number of days kept, the
 * enabled flag, and QueryInterface.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "base/KvException.h"
#include "sink/CLogFileImpl.h"
#include "sink/tests/SinkFilesFixture.h"

namespace SinkTest {
namespace {

class LogServiceTest : public SinkFilesFixture {
protected:
    std::string LogPath(const char* name) const { return LogsFolder() + "/" + name; }
    // Files of past days, oldest first: 2026.11.<day>_00001.txt.
    void MakeOldLogs(int count)
    {
        std::filesystem::create_directories(LogsFolder());
        for (int i = 0; i < count; ++i) {
            char name[64];
            // The month field is 10 + i/28 and the day is 1 + i%28, so i = 0..27 fill days 1..28
            // and i = 28 moves on to day 1 of the next month; every name sorts before today's
            // file.
            snprintf(name, sizeof name, "2026.%02d.%02d_00001.txt", 10 + i / 28, 1 + i % 28);
            WriteBytes(LogPath(name), "old\r\n");
        }
    }
    size_t CountLogs() const
    {
        size_t n = 0;
        for (const std::string& name : ListNames(LogsFolder()))
            n += name.size() == 20 && name.compare(16, 4, ".txt") == 0;
        return n;
    }
};

TEST_F(LogServiceTest, WritesHeaderAndLinesOfBothLevelsExactly)
{
    auto service = MakeService<CLogFileImpl>();
    service->WriteInfo("Service started.", 0);
    // Level 1 is above the configured level 0, so this line must be absent from the golden file.
    service->WriteInfo("Detail line hidden", 1);
    service->WriteError("Cannot read \"settings.dat\".\r\nSecond line", 0);
    service->SetLevel(1);
    SetNow(2026, 12, 14, 8, 30, 6);
    // Format-like characters in the text show whether a message is written as given.
    service->WriteInfo("Detail line shown 100% %s %d", 1);
    service->WriteError("Detail error", 1);
    service->WriteInfo("Za\xbf\xf3\xb3\xe6 g\xea\x9cl\xb9 ja\x9f\xf1", 0);
    CLogFile& log = service->GetLog();
    log.LogException(Error::KvExceptionText("Bad template", "C:\\src\\Template.cpp", 42), "while loading rule 'R1'");
    log.LogException(Error::KvExceptionText("No source"), "ctx");
    // A null context, like the null message after it, still has to leave the file matching the
    // golden one.
    log.LogException(Error::KvExceptionText("No ctx", "/src/x.cpp", 7), nullptr);
    service->WriteInfo(nullptr, 0);

    EXPECT_EQ(ReadBytes(LogPath("2026.12.14_00001.txt")), WithThreadId(Golden("log_first_day.txt")));
    // The WriteError call above is what sets the error flag.
    EXPECT_TRUE(log.IsErrorWritten());
}

TEST_F(LogServiceTest, RotatesAtMidnightAndPastTheSizeLimit)
{
    auto service = MakeService<CLogFileImpl>();
    service->WriteInfo("Day one", 0);

    SetNow(2026, 12, 15, 0, 0, 1);
    m_clock.processMs = 20000;
    // Twenty seconds of process time since the last check, which starts at 0, is over the
    // 15-second gap, so the new day's date opens a new file.
    service->RotateIfNeeded();
    service->WriteInfo("After midnight", 0);
    EXPECT_EQ(ReadBytes(LogPath("2026.12.15_00001.txt")), WithThreadId(Golden("log_next_day.txt")));

    // Another process fills the file past 2 MiB.
    const std::string first = LogPath("2026.12.15_00001.txt");
    // Appends 0x200000 bytes (2 MiB) from outside the service, so only the file's size on disk can
    // trigger the rotation.
    std::ofstream(first, std::ios::binary | std::ios::app) << std::string(0x200000, 'x');
    SetNow(2026, 12, 15, 9, 15, 0);
    m_clock.processMs = 40000;
    service->RotateIfNeeded();
    service->WriteInfo("Past the size limit", 0);
    // The second file of the same day gets counter 00002.
    EXPECT_EQ(ReadBytes(LogPath("2026.12.15_00002.txt")), WithThreadId(Golden("log_after_size_limit.txt")));
    EXPECT_EQ(ListNames(LogsFolder()),
              (std::vector<std::string>{"2026.12.14_00001.txt", "2026.12.15_00001.txt", "2026.12.15_00002.txt"}));
}

TEST_F(LogServiceTest, WritesALineWhenItsLevelIsNotAboveTheConfiguredOne)
{
    struct Case {
        int configured;
        int line;
        bool written;
    };
    // A line is written when its level is at most the configured one, for info and error alike:
    // {0, -5} is written and {-1, 0} is not.
    const Case cases[] = {{0, 0, true}, {0, 1, false}, {1, 1, true},   {1, 0, true},
                          {-1, 0, false}, {-1, -1, true}, {0, -5, true}, {1, 2, false}};
    auto service = MakeService<CLogFileImpl>();
    const std::string path = LogPath("2026.12.14_00001.txt");
    for (const Case& c : cases) {
        service->SetLevel(c.configured);
        EXPECT_EQ(service->GetLevel(), c.configured);
        // Growth of the file is how a write is detected, so each case needs only the size before
        // and after.
        const size_t before = ReadBytes(path).size();
        service->WriteInfo("info", c.line);
        service->WriteError("error", c.line);
        const bool grew = ReadBytes(path).size() > before;
        EXPECT_EQ(grew, c.written) << c.configured << " / " << c.line;
    }
}

TEST_F(LogServiceTest, ChecksRotationAtMostOnceIn15Seconds)
{
    auto service = MakeService<CLogFileImpl>();
    SetNow(2026, 12, 15, 0, 0, 1);

    // The last check starts at 0: nothing before 15 s of process time.
    m_clock.processMs = 15000;
    service->RotateIfNeeded();
    EXPECT_FALSE(Exists(LogPath("2026.12.15_00001.txt")));
    m_clock.processMs = 15001;
    service->RotateIfNeeded();
    EXPECT_TRUE(Exists(LogPath("2026.12.15_00001.txt")));

    SetNow(2026, 12, 16, 0, 0, 1);
    // Only 10 s have passed since the check at 15001, so the new day is not noticed yet; at 30002
    // ms 15001 ms have passed, and it is.
    m_clock.processMs = 25001;
    service->RotateIfNeeded();
    EXPECT_FALSE(Exists(LogPath("2026.12.16_00001.txt")));
    m_clock.processMs = 30002;
    service->RotateIfNeeded();
    EXPECT_TRUE(Exists(LogPath("2026.12.16_00001.txt")));
}

TEST_F(LogServiceTest, NewCountTrimsTheFolderAtOnceAndTheSameCountDoesNothing)
{
    MakeOldLogs(40);
    auto service = MakeService<CLogFileImpl>();
    // Naming today's file trimmed the list to the default 30 files.
    EXPECT_EQ(CountLogs(), 30u);

    MakeOldLogs(40);
    service->SetDaysToKeep(30);  // unchanged: no rescan, nothing deleted
    // With the old names recreated there are 40 old files plus today's again.
    EXPECT_EQ(CountLogs(), 41u);

    // Keeping 5 leaves the four newest old files and today's file.
    service->SetDaysToKeep(5);
    const std::vector<std::string> expected = {"2026.11.09_00001.txt", "2026.11.10_00001.txt", "2026.11.11_00001.txt",
                                               "2026.11.12_00001.txt", "2026.12.14_00001.txt"};
    EXPECT_EQ(ListNames(LogsFolder()), expected);
    // Trimming does not close or remove the file in use.
    service->WriteInfo("still writing", 0);
    EXPECT_NE(ReadBytes(LogPath("2026.12.14_00001.txt")).find("still writing"), std::string::npos);
}

TEST_F(LogServiceTest, DisablingDoesNotStopWriting)
{
    auto service = MakeService<CLogFileImpl>();
    // Disabling changes only what IsEnabled reports; writes still reach the file.
    service->SetEnabled(false);
    service->WriteInfo("written anyway", 0);
    EXPECT_FALSE(service->GetLog().IsEnabled());
    EXPECT_NE(ReadBytes(LogPath("2026.12.14_00001.txt")).find("written anyway"), std::string::npos);
}

TEST_F(LogServiceTest, AnswersItsInterfaceOnly)
{
    auto service = MakeService<CLogFileImpl>();
    ILogFile* log = nullptr;
    ASSERT_EQ(service->QueryInterface(IID_ILogFile, reinterpret_cast<void**>(&log)), S_OK);
    log->Release();
    void* other = nullptr;
    // Any other interface is refused with E_NOINTERFACE.
    EXPECT_EQ(service->QueryInterface(IID_IStatisticsFile, &other), E_NOINTERFACE);
}

}  // namespace
}  // namespace SinkTest
