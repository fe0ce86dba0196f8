/*
 * Checks CToolsFileSettings. A new object saves a default record, and Load replaces empty or blank
 * folders with Statistics, Logs and Archive under the module folder and creates them. Records of
 * versions 1, 2 and 3 are read, with fields missing from older versions keeping their defaults.
 * ResetToDefaults puts the held values back.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "base/KvMemoryArchive.h"
#include "rules/CToolsFileSettings.h"
#include "rules/tests/support/SettingsImages.h"
#include "rules/tests/support/TempModuleFolder.h"

using namespace TestSupport;

namespace {

// A ToolsRecord left at its defaults gives the exact bytes that a newly constructed object saves.
ArchiveBytes DefaultRecord() { return ToolsRecord().Bytes(); }

class ToolsFileSettingsTest : public testing::Test {
protected:
    // Loads the record bytes from an in-memory archive into a fresh object. The default folders it
    // creates go under the fixture's module folder.
    CToolsFileSettings Loaded(const ArchiveBytes& record)
    {
        CToolsFileSettings settings(nullptr);
        KvMemoryArchive archive;
        FillArchive(archive, record.Bytes());
        settings.Load(archive);
        return settings;
    }

    TempModuleFolder folder;
};

TEST_F(ToolsFileSettingsTest, ConstructedObjectSavesTheDefaultRecord)
{
    const CToolsFileSettings settings(nullptr);
    KvMemoryArchive archive;
    settings.Save(archive);
    // The default record is 147 bytes long. Saving creates no folder; folders appear only through
    // Load or ResetToDefaults in these tests.
    EXPECT_EQ(archive.GetSize(), 147u);
    EXPECT_EQ(BytesOf(archive), DefaultRecord().Bytes());
    EXPECT_FALSE(std::filesystem::exists(folder / "Logs"));
}

TEST_F(ToolsFileSettingsTest, EmptyFoldersBecomeCreatedDefaults)
{
    // All three stored folders are empty in the default record. Each one becomes a default folder
    // under the module folder and exists on disk afterwards.
    const CToolsFileSettings settings = Loaded(DefaultRecord());
    EXPECT_EQ(settings.GetStatisticsFolder(), CStringA((folder / "Statistics").c_str()));
    EXPECT_EQ(settings.GetLogsFolder(), CStringA((folder / "Logs").c_str()));
    EXPECT_EQ(settings.GetArchiveFolder(), CStringA((folder / "Archive").c_str()));
    for (const char* name : {"Statistics", "Logs", "Archive"})
        EXPECT_TRUE(std::filesystem::is_directory(folder / name)) << name;
    EXPECT_EQ(settings.GetCsvSeparator(), ";");
    EXPECT_EQ(settings.GetArchiveFileNamePattern(), "[sender]_[recipients]_[subject]");
}

TEST_F(ToolsFileSettingsTest, LoadCases)
{
    const CStringA logs((folder / "Logs").c_str());

    // Version 3: every field; the stored logs folder is dropped.
    ToolsRecord v3;
    v3.statisticsInternalIncoming = 1;
    v3.statisticsOutgoing = 0;
    v3.logsFolder = "D:\\L";
    v3.logEnabled = false;
    v3.logDaysToKeep = 5;
    v3.logLevel = 1;
    v3.statisticsFolder = " /srv/stats ";
    v3.statisticsEnabled = false;
    v3.statisticsDaysToKeep = 7;
    v3.csvSeparator = ",";
    v3.archiveOutgoing = 1;
    v3.archiveInternalIncoming = 1;
    v3.archiveFolder = "/srv/archive";
    v3.archiveDeleteOld = 0;
    v3.archiveDaysToKeep = 9;
    v3.archiveFileNamePattern = "[subject]";
    CToolsFileSettings s = Loaded(v3.Bytes());
    EXPECT_EQ(s.GetStatisticsInternalIncoming(), 1);
    EXPECT_EQ(s.GetStatisticsOutgoing(), 0);
    // The logs folder comes out as the default under the module folder, even though the record
    // stores "D:\L".
    EXPECT_EQ(s.GetLogsFolder(), logs);
    EXPECT_FALSE(s.GetLogEnabled());
    EXPECT_EQ(s.GetLogDaysToKeep(), 5);
    EXPECT_EQ(s.GetLogLevel(), 1);
    EXPECT_EQ(s.GetStatisticsFolder(), "/srv/stats");  // trimmed
    EXPECT_FALSE(s.GetStatisticsEnabled());
    EXPECT_EQ(s.GetStatisticsDaysToKeep(), 7);
    EXPECT_EQ(s.GetCsvSeparator(), ",");
    EXPECT_EQ(s.GetArchiveOutgoing(), 1);
    EXPECT_EQ(s.GetArchiveInternalIncoming(), 1);
    EXPECT_EQ(s.GetArchiveFolder(), "/srv/archive");
    EXPECT_EQ(s.GetArchiveDeleteOld(), 0);
    EXPECT_EQ(s.GetArchiveDaysToKeep(), 9);
    EXPECT_EQ(s.GetArchiveFileNamePattern(), "[subject]");

    // Version 2 keeps its logs folder; the archive fields keep their defaults.
    s = Loaded(ArchiveBytes().Int(2).Int(1).Int(1).Str("D:\\L").Flag(true).Int(3));
    EXPECT_EQ(s.GetLogsFolder(), "D:\\L");
    EXPECT_EQ(s.GetLogDaysToKeep(), 3);
    // The archive fields are absent from version 2, so they keep their defaults: 30 days, and
    // Archive under the module folder.
    EXPECT_EQ(s.GetArchiveDaysToKeep(), 30);
    EXPECT_EQ(s.GetArchiveFolder(), CStringA((folder / "Archive").c_str()));

    // Version 1: one switch for both statistics; the logs folder is the default.
    s = Loaded(ArchiveBytes().Int(1).Int(1).Str("D:\\L").Flag(true).Int(4));
    EXPECT_EQ(s.GetStatisticsInternalIncoming(), 1);
    EXPECT_EQ(s.GetStatisticsOutgoing(), 1);
    // The stored "D:\L" is ignored in version 1, just as in version 3.
    EXPECT_EQ(s.GetLogsFolder(), logs);
    s = Loaded(ArchiveBytes().Int(1).Int(0).Str("").Flag(true).Int(4));
    EXPECT_EQ(s.GetStatisticsInternalIncoming(), 0);
    // The single switch at 0 turns off only the internal incoming statistics; outgoing statistics
    // stay at 1.
    EXPECT_EQ(s.GetStatisticsOutgoing(), 1);

    // Blanks only, and an empty separator, which keeps the value held.
    ToolsRecord blanks;
    blanks.statisticsFolder = "   ";
    blanks.csvSeparator = "";
    blanks.archiveFileNamePattern = "";
    s = Loaded(blanks.Bytes());
    // A folder of blanks is trimmed to empty and then replaced by the default.
    EXPECT_EQ(s.GetStatisticsFolder(), CStringA((folder / "Statistics").c_str()));
    EXPECT_EQ(s.GetCsvSeparator(), ";");
    // An empty pattern also keeps the held default pattern.
    EXPECT_EQ(s.GetArchiveFileNamePattern(), "[sender]_[recipients]_[subject]");
}

TEST_F(ToolsFileSettingsTest, ResetToDefaults)
{
    CToolsFileSettings s(nullptr);
    s.SetLogLevel(1);
    s.SetCsvSeparator("|");
    s.SetArchiveDaysToKeep(2);
    // After the reset, the log level is 0, the separator is ";" and archive days are 30. The
    // default folders are filled in and created as well.
    s.ResetToDefaults();
    EXPECT_EQ(s.GetLogLevel(), 0);
    EXPECT_EQ(s.GetCsvSeparator(), ";");
    EXPECT_EQ(s.GetArchiveDaysToKeep(), 30);
    EXPECT_EQ(s.GetLogsFolder(), CStringA((folder / "Logs").c_str()));
    EXPECT_TRUE(std::filesystem::is_directory(folder / "Archive"));
}

}  // namespace
