/*
 * Tests for CLogFile and its KvLogFileManager, run against the logs folder SinkFilesFixture
 * provides. They cover how today's file is chosen, reused, numbered and rotated around the
 * 2097152-byte limit, and how old files are pruned by count while strays, links and the open file
 * are left alone. Other tests check which file a line lands in after the folder or file moves, and
 * that lines from several threads stay whole. The expected names and timestamps are always today's
 * file and one fixed time, so every test reads the same paths.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <thread>

#include "platform/registry/Registry.h"
#include "sink/CLogFile.h"
#include "sink/tests/SinkFilesFixture.h"

namespace SinkTest {
namespace {

// Each test starts with an existing logs folder; the helpers name files in it and make or grow
// files filled with 'x' to an exact byte count.
class LogFileTest : public SinkFilesFixture {
protected:
    void SetUp() override
    {
        SinkFilesFixture::SetUp();
        std::filesystem::create_directories(LogsFolder());
    }
    std::string LogPath(const std::string& name) const { return LogsFolder() + "/" + name; }
    void MakeFile(const std::string& name, size_t size) { WriteBytes(LogPath(name), std::string(size, 'x')); }
    // Appends, so earlier content such as a header stays; a count of zero leaves the file as it
    // is.
    static void Grow(const std::string& path, size_t bytes)
    {
        std::ofstream(path, std::ios::binary | std::ios::app) << std::string(bytes, 'x');
    }
};

TEST_F(LogFileTest, ReusesTodaysNewestFileOnlyBelowTheSizeLimit)
{
    struct Case {
        size_t size;
        const char* opened;
    };
    // The sizes straddle the limit by one byte: 2097151 is reused, while 2097152 (0x200000)
    // already counts as full and the open moves on to 00002.
    const Case cases[] = {{2097151, "2026.12.14_00001.txt"},
                          {2097152, "2026.12.14_00002.txt"}};
    for (const Case& c : cases) {
        // Each case starts from a folder holding only the one prepared file.
        std::filesystem::remove_all(LogsFolder());
        std::filesystem::create_directories(LogsFolder());
        MakeFile("2026.12.14_00001.txt", c.size);
        CLogFile log;
        ASSERT_TRUE(log.OpenCurrent());
        EXPECT_EQ(std::string(log.GetFilePath()), LogPath(c.opened)) << c.size;
        // The reused file is appended to, never emptied.
        EXPECT_EQ(std::filesystem::file_size(LogPath("2026.12.14_00001.txt")), c.size);
    }
}

// Root (a delivery run by hand) makes today's file for the service: it
// takes the folder's owner and group, and the group may write it.
TEST_F(LogFileTest, AFileRootMakesIsTheLogFolderOwnersAndItsGroupMayWriteIt)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make a file for another user";
    // Two distinct unnamed ids, so the owner and group checks cannot pass by matching each other.
    ASSERT_EQ(chown(LogsFolder().c_str(), 64998, 64997), 0);
    // Under 077 a plain create would give 0600, so 0660 shows the mode is set whatever the mask.
    // The mask is restored before any assertion can return early.
    const mode_t mask = umask(077);  // a root shell's strict mask
    CLogFile log;
    const bool opened = log.OpenCurrent();
    umask(mask);
    ASSERT_TRUE(opened);
    struct stat made {};
    ASSERT_EQ(stat(std::string(log.GetFilePath()).c_str(), &made), 0);
    EXPECT_EQ(made.st_uid, 64998u);
    EXPECT_EQ(made.st_gid, 64997u);
    EXPECT_EQ(made.st_mode & 0777, 0660u);
}

TEST_F(LogFileTest, RotatesOnlyWhenTheFileIsAboveTheSizeLimit)
{
    // Unlike reuse, rotation needs the file to be strictly above the limit: 2097152 stays, 2097153
    // rotates to 00002.
    for (const size_t size : {size_t(2097152), size_t(2097153)}) {
        std::filesystem::remove_all(LogsFolder());
        CLogFile log;
        ASSERT_TRUE(log.OpenCurrent());
        const std::string first = log.GetFilePath().GetString();
        // Pads the freshly opened file from its current size up to `size`; for example, a 200-byte
        // file grows by 2096952.
        Grow(first, size - std::filesystem::file_size(first));
        EXPECT_EQ(log.RotateIfNeeded(), size > 2097152) << size;
        EXPECT_EQ(Exists(LogPath("2026.12.14_00002.txt")), size > 2097152) << size;
    }
}

TEST_F(LogFileTest, NextNumberFollowsTheHighestOfTheDay)
{
    // Numbering is per day and follows the highest number, not the first gap. 00010 is at the
    // limit and is not reused, so the open makes 00011. The previous day's 00042 plays no part.
    MakeFile("2026.12.14_00003.txt", 10);
    MakeFile("2026.12.14_00010.txt", 2097152);
    MakeFile("2026.12.13_00042.txt", 10);
    CLogFile log;
    ASSERT_TRUE(log.OpenCurrent());
    EXPECT_EQ(std::string(log.GetFilePath()), LogPath("2026.12.14_00011.txt"));
}

TEST_F(LogFileTest, AStartOnTheSameDayAppendsWithOneHeader)
{
    {
        // This object closes at the end of the block, like a service stopping before a second
        // start on the same day.
        CLogFile log;
        ASSERT_TRUE(log.OpenCurrent());
        log.Info("first run");
    }
    CLogFile log;
    ASSERT_TRUE(log.OpenCurrent());
    log.Info("second run");
    const std::string text = ReadBytes(LogPath("2026.12.14_00001.txt"));
    EXPECT_EQ(text.find("#----"), 0u);
    // Offset 80 lies past the opening rule, so a find from there that equals rfind means no rule
    // follows the header's second one, and the second run wrote no new header.
    EXPECT_EQ(text.find("#----", 80), text.rfind("#----"));  // the header's two rules only
    EXPECT_LT(text.find("first run"), text.find("second run"));
}

TEST_F(LogFileTest, RotationAppendsToANameThatAppearedMeanwhile)
{
    CLogFile log;
    ASSERT_TRUE(log.OpenCurrent());
    // Another process sharing the folder made the next file after our scan.
    WriteBytes(LogPath("2026.12.14_00002.txt"), "foreign line\r\n");
    // 0x200001 is 2097153, one byte over the limit. Rotation then lands on 00002, which now
    // exists, and appends after the foreign line instead of emptying it or skipping to 00003.
    Grow(LogPath("2026.12.14_00001.txt"), 0x200001);
    ASSERT_TRUE(log.RotateIfNeeded());
    log.Info("ours");
    EXPECT_EQ(ReadBytes(LogPath("2026.12.14_00002.txt")),
              WithThreadId("foreign line\r\n14.12.2026 08:30:05 {tid}  ours\r\n"));
}

TEST_F(LogFileTest, NamingAFileKeepsTheCountOfNewestFiles)
{
    struct Case {
        int keep;
        size_t left;  // listed files left, the new one included
    };
    // Negative keeps everything: 31 old plus the new one make 32. Zero leaves only the new one.
    // With 30, the 29 newest old files stay and the two oldest are deleted.
    const Case cases[] = {{30, 30}, {31, 31}, {0, 1}, {-1, 32}};
    for (const Case& c : cases) {
        std::filesystem::remove_all(LogsFolder());
        std::filesystem::create_directories(LogsFolder());
        for (int day = 1; day <= 31; ++day) {
            char name[32];
            snprintf(name, sizeof name, "2026.10.%02d_00001.txt", day);
            MakeFile(name, 1);
        }
        CRefCountPtr<Error::KvLogFileManager> manager =
            Error::KvLogFileManager::Create<Error::KvLogFileManager>(LogsFolder().c_str(), c.keep, 0x200000, "txt");
        ASSERT_EQ(manager->GetFiles().size(), 31u);
        const CStringA path = manager->NewFilePath();
        // The 31 old files belong to other days, so today's numbering still starts at 00001.
        EXPECT_EQ(std::string(path), LogPath("2026.12.14_00001.txt"));
        EXPECT_EQ(manager->GetFiles().size(), c.left) << c.keep;
        // NewFilePath only names the new file without creating it, so the folder holds one fewer
        // than the list.
        EXPECT_EQ(ListNames(LogsFolder()).size(), c.left - 1) << c.keep;
        if (c.keep == 30) {
            EXPECT_FALSE(Exists(LogPath("2026.10.01_00001.txt")));
            EXPECT_FALSE(Exists(LogPath("2026.10.02_00001.txt")));
            EXPECT_TRUE(Exists(LogPath("2026.10.03_00001.txt")));
        }
    }
}

TEST_F(LogFileTest, StrayNamesLinksAndTheOpenFileSurviveTheCleanUp)
{
    // Lies outside the logs folder; a link inside points at it, and its content must stay
    // unchanged.
    const std::string outside = Folder() + "/outside.txt";
    WriteBytes(outside, "not ours");
    // Covers a bad form, impossible dates, far years and a wrong extension. 10.04 becomes a link
    // and 10.05 a folder below, so only 10.06 and today's file are listed.
    const std::vector<std::string> strays = {
        "notes.txt",            "2026.02.30_00001.txt", "1970.06.01_00001.txt", "2091.01.01_00001.txt",
        "2026.12.01.txt",       "2026.13.01_00001.txt", "2026.10.03_00001.log", "2026.10.04_00001.txt",
        "2026.10.05_00001.txt",
    };
    for (const std::string& name : strays)
        MakeFile(name, 1);
    std::filesystem::remove(LogPath("2026.10.04_00001.txt"));
    ASSERT_EQ(symlink(outside.c_str(), LogPath("2026.10.04_00001.txt").c_str()), 0);
    std::filesystem::remove(LogPath("2026.10.05_00001.txt"));
    std::filesystem::create_directory(LogPath("2026.10.05_00001.txt"));
    MakeFile("2026.10.06_00001.txt", 1);
    MakeFile("2026.12.14_00001.txt", 1);

    CLogFile log;
    // With zero kept, DeleteOldFiles removes 10.06 but keeps the open file, and later lines still
    // reach it.
    log.SetDaysToKeep(0);
    ASSERT_TRUE(log.OpenCurrent());
    ASSERT_EQ(log.GetManager()->GetFiles().size(), 2u);
    log.DeleteOldFiles();
    log.Info("still here");

    std::vector<std::string> expected = strays;
    expected.push_back("2026.12.14_00001.txt");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(ListNames(LogsFolder()), expected);
    EXPECT_EQ(ReadBytes(outside), "not ours");
    EXPECT_NE(ReadBytes(LogPath("2026.12.14_00001.txt")).find("still here"), std::string::npos);
}

TEST_F(LogFileTest, ALinkAtTodaysNameIsNotWrittenThrough)
{
    const std::string outside = Folder() + "/outside.txt";
    WriteBytes(outside, "");
    // Opening does not follow a link at today's name: it fails with a recorded error, and the next
    // line is dropped rather than written through.
    ASSERT_EQ(symlink(outside.c_str(), LogPath("2026.12.14_00001.txt").c_str()), 0);
    CLogFile log;
    EXPECT_FALSE(log.OpenCurrent());
    EXPECT_NE(log.GetLastOpenError(), 0u);
    log.Info("nowhere");
    EXPECT_EQ(ReadBytes(outside), "");
}

TEST_F(LogFileTest, AFailedOpenIsTriedAgainAtTheNextRotationCheck)
{
    std::filesystem::remove_all(LogsFolder());
    // A regular file where the folder belongs makes the open fail. Lines logged meanwhile are
    // dropped, not held back for later.
    WriteBytes(LogsFolder(), "a file where the folder belongs");
    CLogFile log;
    EXPECT_FALSE(log.OpenCurrent());
    log.Info("lost");
    std::filesystem::remove(LogsFolder());
    // With the blocking file gone, the rotation check retries the open, which makes the folder and
    // today's file again.
    EXPECT_TRUE(log.RotateIfNeeded());
    log.Info("back");
    const std::string text = ReadBytes(LogPath("2026.12.14_00001.txt"));
    EXPECT_EQ(text.find("lost"), std::string::npos);
    EXPECT_NE(text.find("back"), std::string::npos);
}

// A running service follows its log folder as a new delivery finds it: the
// line after the folder was moved away (and made anew or not) or today's
// file deleted goes where the path leads now, none into what was moved.
// Where nothing can be made there, the open file is written on.
TEST_F(LogFileTest, TheLineAfterTheFolderOrFileMovedGoesWhereThePathLeadsNow)
{
    const std::string today = "2026.12.14_00001.txt";
    const std::string away = Folder() + "/Logs.moved";
    enum class At { NewFolder, NoFile };
    const struct {
        const char* change;
        std::function<void()> make;
        At at;
    } cases[] = {
        {"folder moved away", [&] { std::filesystem::rename(LogsFolder(), away); }, At::NewFolder},
        {"folder moved away and made anew",
         [&] {
             std::filesystem::rename(LogsFolder(), away);
             std::filesystem::create_directory(LogsFolder());
         },
         At::NewFolder},
        {"file deleted", [&] { std::filesystem::remove(LogPath(today)); }, At::NewFolder},
        {"folder moved away, a file in its place",
         [&] {
             std::filesystem::rename(LogsFolder(), away);
             WriteBytes(LogsFolder(), "no folder");
         },
         At::NoFile},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Both folders are cleared so the moved copy from an earlier case cannot satisfy this one.
        std::filesystem::remove_all(LogsFolder());
        std::filesystem::remove_all(away);
        std::filesystem::create_directories(LogsFolder());
        CLogFile log;
        ASSERT_TRUE(log.OpenCurrent());
        log.Info("before");
        c.make();
        log.Info("after");
        log.Info("and after");
        const std::string moved = ReadBytes(away + "/" + today);
        // With a plain file at the folder's path nothing can be made there, so every line after
        // the move goes on into the already open file, now under `away`.
        if (c.at == At::NoFile) {
            EXPECT_NE(moved.find("and after"), std::string::npos) << moved;
            continue;
        }
        const std::string text = ReadBytes(LogPath(today));
        // The file at the path must start with a header, so it is a new file and not the one that
        // was moved or deleted.
        EXPECT_EQ(text.rfind("#---", 0), 0u) << text;
        EXPECT_EQ(text.find("before"), std::string::npos) << text;
        EXPECT_NE(text.find("after"), std::string::npos) << text;
        EXPECT_NE(text.find("and after"), std::string::npos) << text;
        EXPECT_EQ(moved.find("after"), std::string::npos) << moved;
        EXPECT_EQ(std::string(log.GetFilePath()), LogPath(today));
    }
}

TEST_F(LogFileTest, LinesOfSeveralThreadsNeverMix)
{
    CLogFile log;
    ASSERT_TRUE(log.OpenCurrent());
    std::vector<std::thread> threads;
    // Four threads write 250 lines each, 1000 in total, and each line carries 100 copies of its
    // own thread's letter.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&log, t] {
            for (int i = 0; i < 250; ++i)
                log.InfoFormat("thread %d line %d %s", t, i, std::string(100, 'a' + t));
        });
    for (std::thread& thread : threads)
        thread.join();

    std::istringstream text(ReadBytes(LogPath("2026.12.14_00001.txt")));
    // The backreference requires all 100 letters to match, and the trailing \r remains because
    // getline splits only at \n. A line spliced from two threads therefore fails to match.
    const std::regex line("14\\.12\\.2026 08:30:05 [0-9a-f]+  thread ([0-3]) line [0-9]+ ([a-d])\\2{99}\r");
    int lines = 0;
    std::string current;
    while (std::getline(text, current)) {
        // Header lines do not start with the date and are skipped.
        if (current.rfind("14.12.2026", 0) != 0)
            continue;
        std::smatch match;
        ASSERT_TRUE(std::regex_match(current, match, line)) << current;
        // The letter must belong to the thread number in the same line, so whole lines swapped
        // between threads are caught too.
        EXPECT_EQ(match[1].str()[0] - '0', match[2].str()[0] - 'a');
        ++lines;
    }
    EXPECT_EQ(lines, 1000);
}

TEST_F(LogFileTest, HeaderNamesTheServerEditionWhenItIsInstalled)
{
    const std::string program = Folder() + "/sbs";
    std::filesystem::create_directories(program + "/Administration");
    HKEY key = nullptr;
    // Records the program folder under the key the header reads; the size passed includes the
    // terminating NUL.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Microsoft\\SmallBusinessServer", 0, nullptr, 0,
                              KEY_WRITE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "SBSProgramDir", 0, REG_SZ, reinterpret_cast<const BYTE*>(program.c_str()),
                             static_cast<DWORD>(program.size() + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);

    CLogFile log;
    // With only the registry value set, the edition field is empty. GetHeader looks again on each
    // call, so the same object names the edition once LaunchConsole.exe exists.
    EXPECT_NE(std::string(log.GetHeader()).find("#\t\t\t\t\r\n"), std::string::npos);
    WriteBytes(program + "/Administration/LaunchConsole.exe", "");
    EXPECT_NE(std::string(log.GetHeader()).find("#\t\t\t\tSmall Business Server Edition\r\n"), std::string::npos);
}

}  // namespace
}  // namespace SinkTest
