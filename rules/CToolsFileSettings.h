// Settings of the statistics files, the log files and the message archive,
// stored after the rules. Empty folders fall back to folders next to the
// module, which are then created.
#pragma once

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

class KvMemoryArchive;

class CToolsFileSettings {
public:
    static constexpr const char* kDefaultArchiveFileNamePattern = "[sender]_[recipients]_[subject]";

    explicit CToolsFileSettings(HMODULE module);
    virtual ~CToolsFileSettings() = default;

    // The version-3 record (17 items).
    void Save(KvMemoryArchive& archive) const;
    // Versions 1 to 3. A version-3 record's logs folder is not taken: the
    // logs are always in the default folder then.
    void Load(KvMemoryArchive& archive);
    // Every field to its default, the three folders to their defaults.
    void ResetToDefaults();
    void SetDefaultStatisticsFolder();
    void SetDefaultLogsFolder();
    void SetDefaultArchiveFolder();

    int GetStatisticsInternalIncoming() const { return m_statisticsInternalIncoming; }
    void SetStatisticsInternalIncoming(int value) { m_statisticsInternalIncoming = value; }
    int GetStatisticsOutgoing() const { return m_statisticsOutgoing; }
    void SetStatisticsOutgoing(int value) { m_statisticsOutgoing = value; }
    const CStringA& GetStatisticsFolder() const { return m_statisticsFolder; }
    void SetStatisticsFolder(const CStringA& folder) { m_statisticsFolder = folder; }
    bool GetStatisticsEnabled() const { return m_statisticsEnabled; }
    void SetStatisticsEnabled(bool enabled) { m_statisticsEnabled = enabled; }
    int GetStatisticsDaysToKeep() const { return m_statisticsDaysToKeep; }
    void SetStatisticsDaysToKeep(int days) { m_statisticsDaysToKeep = days; }
    const CStringA& GetCsvSeparator() const { return m_csvSeparator; }
    void SetCsvSeparator(const CStringA& separator) { m_csvSeparator = separator; }

    const CStringA& GetLogsFolder() const { return m_logsFolder; }
    void SetLogsFolder(const CStringA& folder) { m_logsFolder = folder; }
    bool GetLogEnabled() const { return m_logEnabled; }
    void SetLogEnabled(bool enabled) { m_logEnabled = enabled; }
    int GetLogDaysToKeep() const { return m_logDaysToKeep; }
    void SetLogDaysToKeep(int days) { m_logDaysToKeep = days; }
    // 0 Normal, 1 Detailed.
    int GetLogLevel() const { return m_logLevel; }
    void SetLogLevel(int level) { m_logLevel = level; }

    int GetArchiveOutgoing() const { return m_archiveOutgoing; }
    void SetArchiveOutgoing(int value) { m_archiveOutgoing = value; }
    int GetArchiveInternalIncoming() const { return m_archiveInternalIncoming; }
    void SetArchiveInternalIncoming(int value) { m_archiveInternalIncoming = value; }
    const CStringA& GetArchiveFolder() const { return m_archiveFolder; }
    void SetArchiveFolder(const CStringA& folder) { m_archiveFolder = folder; }
    int GetArchiveDeleteOld() const { return m_archiveDeleteOld; }
    void SetArchiveDeleteOld(int value) { m_archiveDeleteOld = value; }
    int GetArchiveDaysToKeep() const { return m_archiveDaysToKeep; }
    void SetArchiveDaysToKeep(int days) { m_archiveDaysToKeep = days; }
    const CStringA& GetArchiveFileNamePattern() const { return m_archiveFileNamePattern; }
    void SetArchiveFileNamePattern(const CStringA& pattern) { m_archiveFileNamePattern = pattern; }

    HMODULE GetModule() const { return m_module; }

private:
    // The module folder joined with `name`, created with its whole tree.
    CStringA DefaultFolder(const char* name) const;
    void ResetValues();

    int m_statisticsInternalIncoming = 0;
    int m_statisticsOutgoing = 1;
    CStringA m_statisticsFolder;
    bool m_statisticsEnabled = true;
    int m_statisticsDaysToKeep = 30;
    CStringA m_csvSeparator;
    CStringA m_logsFolder;
    bool m_logEnabled = true;
    int m_logDaysToKeep = 10;
    int m_logLevel = 0;
    int m_archiveOutgoing = 0;
    int m_archiveInternalIncoming = 0;
    CStringA m_archiveFolder;
    int m_archiveDeleteOld = 1;
    int m_archiveDaysToKeep = 30;
    CStringA m_archiveFileNamePattern;
    HMODULE m_module;
};
