/*
 * Tests the archive cleanup service. Day-folder names are parsed, and a call deletes day folders
 * whose date is at least the retention in days old, under either the Outgoing or the "Internal and
 * Incoming" subfolder of the root. The outgoing flag selects the subfolder. The clock is set by
 * the fixture, and a RecordingLog, reached through the services container, captures the service's
 * log lines. The tests cover links, files held open, one run per day and direction, a rerun when
 * the retention changes, missing or linked folders, and contents that cannot be deleted.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <filesystem>
#include <string>

#include "sink/CRemoveOldArchivesImpl.h"
#include "sink/tests/RecordingLog.h"
#include "sink/tests/SinkFilesFixture.h"

namespace SinkTest {
namespace {

namespace fs = std::filesystem;

class ArchiveCleanupTest : public SinkFilesFixture {
protected:
    void SetUp() override
    {
        SinkFilesFixture::SetUp();
        SetNow(2009, 1, 31, 12);
        m_log = RecordingLog::Create();
        m_container = ContainerWithLog(m_log);
        m_service = MakeService<CRemoveOldArchivesImpl>();
        // The service finds its log through this container, so m_log sees every line it writes.
        m_service->SetServices(m_container);
    }
    std::string Root() const { return Folder() + "/Archive"; }
    std::string Outgoing() const { return Root() + "/Outgoing"; }
    std::string Incoming() const { return Root() + "/Internal and Incoming"; }
    // A day folder holding a message and a nested folder with a file.
    static void MakeDay(const std::string& folder)
    {
        // The nested folders make each deletion cover more than one level.
        fs::create_directories(folder + "/nested/deeper");
        WriteBytes(folder + "/message.eml", "Subject: x\r\n\r\nbody\r\n");
        WriteBytes(folder + "/nested/deeper/file.txt", "x");
    }
    HRESULT Run(int days, bool outgoing = true)
    {
        return m_service->RemoveOldArchives(Root().c_str(), days, outgoing);
    }

    CComPtr<RecordingLog> m_log;
    CComPtr<IServicesContainer> m_container;
    CComPtr<CComObjectCached<CRemoveOldArchivesImpl>> m_service;
};

TEST(ArchiveDayFolderNameTest, ReadsThreeNumbersLikeScanf)
{
    struct Case {
        const char* name;
        bool read;
        int year, month, day;
    };
    // Spaces before a number and a leading sign are accepted, text after the third number is
    // ignored, a space before a '-' stops the read, an empty name fails, and the test expects an
    // overflowing year to read as INT_MAX.
    const Case cases[] = {
        {"2009-01-31", true, 2009, 1, 31},   {"2009-1-4", true, 2009, 1, 4},
        {" 2009- 1-+4", true, 2009, 1, 4},   {"2008-12-31abc", true, 2008, 12, 31},
        {"12-31-2009", true, 12, 31, 2009},  {"2009-02", false, 0, 0, 0},
        {"notes", false, 0, 0, 0},           {"2009 -01-01", false, 0, 0, 0},
        {"2009--1-5", true, 2009, -1, 5},    {"99999999999-1-1", true, INT_MAX, 1, 1},
        {"", false, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int year = 0, month = 0, day = 0;
        // On a failed read the outputs are not checked.
        ASSERT_EQ(CRemoveOldArchivesImpl::ParseDayFolderName(c.name, year, month, day), c.read);
        if (c.read) {
            EXPECT_EQ(year, c.year);
            EXPECT_EQ(month, c.month);
            EXPECT_EQ(day, c.day);
        }
    }
}

TEST_F(ArchiveCleanupTest, RemovesOnlyDayFoldersAtLeastAsOldAsTheRetention)
{
    // A folder outside the root shows that nothing outside it is removed, even through links.
    const std::string outside = Folder() + "/outside";
    fs::create_directories(outside + "/2001-01-01");
    WriteBytes(outside + "/keep.txt", "mine");

    struct Case {
        const char* name;
        bool kept;
    };
    // At run time the case ages run as listed; a folder is removed when its age is at least the
    // retention, so with 30 days age 30 goes and age 29 stays.
    const Case cases[] = {
        {"2009-01-01", false},    // age 31
        {"2009-01-02", false},    // age 30: exactly the retention
        {"2009-01-03", true},     // age 29
        {"2009-01-31", true},     // age 1
        {"2009-1-4", true},       // age 28, single digits
        {"2008-12-31abc", false}, // three numbers, then anything
        {"2008-11-31", false},    // rolls over into December 1
        {"2009-02-30", true},     // rolls into March: the future
        {"notes", true},          // no date
        {"2009-02", true},        // two numbers only
        {"12-31-2009", true},     // three numbers, but no date: logged, skipped
        {"2009-13-01", true},
    };
    for (const Case& c : cases)
        MakeDay(Outgoing() + "/" + c.name);
    MakeDay(Incoming() + "/2000-01-01");
    // A plain file with a day's name stays, because only folders count as day folders.
    WriteBytes(Outgoing() + "/2008-01-01", "a file named like a day");
    // A link named like a day folder is no day folder; a link inside an old
    // day folder goes, and what it points at stays.
    fs::create_directory_symlink(outside, Outgoing() + "/2008-06-01");
    fs::create_directory_symlink(outside, Outgoing() + "/2009-01-01/escape");
    fs::create_symlink(outside + "/keep.txt", Outgoing() + "/2009-01-01/nested/link.txt");
    // On Linux a file that is open elsewhere can be deleted: it goes, and the
    // one who holds it open still reads it.
    const int inUse = ::open((Outgoing() + "/2009-01-01/message.eml").c_str(), O_RDONLY);
    ASSERT_GE(inUse, 0);

    // The run takes place one day after the time set in SetUp.
    SetNow(2009, 2, 1, 9);
    EXPECT_EQ(Run(30), S_OK);

    for (const Case& c : cases)
        EXPECT_EQ(Exists(Outgoing() + "/" + c.name), c.kept) << c.name;
    EXPECT_TRUE(Exists(Outgoing() + "/2009-01-03/nested/deeper/file.txt"));
    EXPECT_TRUE(Exists(Incoming() + "/2000-01-01/message.eml"));
    EXPECT_TRUE(Exists(Outgoing() + "/2008-01-01"));
    EXPECT_TRUE(Exists(Outgoing() + "/2008-06-01"));
    EXPECT_EQ(ReadBytes(outside + "/keep.txt"), "mine");
    EXPECT_TRUE(Exists(outside + "/2001-01-01"));
    char head[8] = {};
    EXPECT_EQ(::pread(inUse, head, 7, 0), 7);
    EXPECT_STREQ(head, "Subject");
    ::close(inUse);

    // Both folders that are no date are logged; the scan went on past them.
    const std::vector<std::string> errors = [&] {
        std::vector<std::string> found;
        for (const std::string& line : m_log->lines)
            if (line.starts_with("E "))
                found.push_back(line);
        return found;
    }();
    // The test expects exactly two errors, in this order, which shows that the scan went on after
    // each one.
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("12-31-2009"), std::string::npos);
    EXPECT_NE(errors[1].find("2009-13-01"), std::string::npos);
}

TEST_F(ArchiveCleanupTest, RunsOncePerDayAndDirectionAndAgainWhenTheRetentionChanges)
{
    SetNow(2009, 2, 1, 9);
    MakeDay(Outgoing() + "/2009-01-01");
    MakeDay(Incoming() + "/2009-01-01");
    Run(30, true);
    Run(30, false);
    m_service->SetDaysToKeep(30);
    EXPECT_FALSE(Exists(Outgoing() + "/2009-01-01"));
    EXPECT_FALSE(Exists(Incoming() + "/2009-01-01"));

    // Same day, same retention: nothing, though old folders appeared.
    MakeDay(Outgoing() + "/2009-01-01");
    MakeDay(Incoming() + "/2009-01-01");
    MakeDay(Outgoing() + "/2009-01-20");
    // On the same day with the same retention, each direction runs once only, so the newly made
    // old folders survive.
    Run(30, true);
    Run(30, false);
    EXPECT_TRUE(Exists(Outgoing() + "/2009-01-01"));
    EXPECT_TRUE(Exists(Incoming() + "/2009-01-01"));

    // A new retention: one more run per direction.
    Run(10, true);
    EXPECT_FALSE(Exists(Outgoing() + "/2009-01-01"));
    EXPECT_FALSE(Exists(Outgoing() + "/2009-01-20"));
    Run(10, false);
    EXPECT_FALSE(Exists(Incoming() + "/2009-01-01"));
    m_service->SetDaysToKeep(10);
    MakeDay(Outgoing() + "/2009-01-01");
    // Once 10 has already run today, another 10-day run does nothing.
    Run(10, true);
    EXPECT_TRUE(Exists(Outgoing() + "/2009-01-01"));

    // The next day runs again.
    SetNow(2009, 2, 2, 0, 0, 1);
    Run(10, true);
    EXPECT_FALSE(Exists(Outgoing() + "/2009-01-01"));
}

TEST_F(ArchiveCleanupTest, LinkedDirectionFolderAndMissingRootChangeNothing)
{
    const std::string elsewhere = Folder() + "/elsewhere";
    MakeDay(elsewhere + "/2000-01-01");
    fs::create_directories(Root());
    // The direction folder itself is a link: it is not followed, and exactly one log line mentions
    // the symbolic link.
    fs::create_directory_symlink(elsewhere, Outgoing());
    SetNow(2009, 2, 1, 9);
    EXPECT_EQ(Run(30), S_OK);
    EXPECT_TRUE(Exists(elsewhere + "/2000-01-01/message.eml"));
    ASSERT_EQ(m_log->lines.size(), 1u);
    EXPECT_NE(m_log->lines[0].find("symbolic link"), std::string::npos);

    // A missing direction folder, a null root and an empty root each return S_OK and add no log
    // line.
    EXPECT_EQ(Run(30, false), S_OK);  // no such folder
    EXPECT_EQ(m_service->RemoveOldArchives(nullptr, 1, true), S_OK);
    EXPECT_EQ(m_service->RemoveOldArchives("", 1, false), S_OK);
    EXPECT_EQ(m_log->lines.size(), 1u);
}

TEST_F(ArchiveCleanupTest, WhatCannotBeDeletedStaysAndTheScanGoesOn)
{
    // Root ignores permissions, so the undeletable case cannot be built.
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not stop root";
    MakeDay(Outgoing() + "/2009-01-01");
    MakeDay(Outgoing() + "/2009-01-02");
    // Without write permission on `deeper`, the file inside it cannot be unlinked.
    fs::permissions(Outgoing() + "/2009-01-01/nested/deeper", fs::perms::owner_read | fs::perms::owner_exec);
    SetNow(2009, 2, 1, 9);
    Run(30);
    // Write permission is restored before the checks, so the fixture can clean up afterwards.
    fs::permissions(Outgoing() + "/2009-01-01/nested/deeper", fs::perms::owner_all);
    EXPECT_TRUE(Exists(Outgoing() + "/2009-01-01/nested/deeper/file.txt"));
    // Everything else in the day folder, and the next folder, is still removed.
    EXPECT_FALSE(Exists(Outgoing() + "/2009-01-01/message.eml"));
    EXPECT_FALSE(Exists(Outgoing() + "/2009-01-02"));
}

}  // namespace
}  // namespace SinkTest
