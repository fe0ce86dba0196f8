// The daily statistics CSV file: "Statistics/2026.12.14.csv", one row per
// message with nine columns, files older than the days to keep deleted.
#pragma once

#include "sink/KvCSVFileT.h"
#include "sink/KvLogFileManagedT.h"

class CStatisticsFile : public KvCSVFileT<Error::KvLogFileManagedT<FreeThreadedModel>> {
public:
    static constexpr int kDefaultDaysToKeep = 30;

    // Folder "Statistics" beside the sink library, created now; not opened.
    CStatisticsFile();

    // The file is only opened through OpenCurrent.
    CStringA GetFilePath() override { return CStringA(); }
    void CreateManager() override;
    // The manager of the statistics folder `setting` names (empty: the
    // default one), not scanned yet: the one the statistics file writes
    // through, and the one the installation check asks which file that is.
    static Error::KvLogFileManager* NewManager(const CStringA& setting, int keepCount);
    Values GetColumnNames() override;
    CStringA GetSeparator() override { return m_separator; }
    CStringA GetQuote() override { return CStringA("\""); }

    // Deletes every file of the folder whose name starts with a date at
    // least days-to-keep days old, whatever its extension. Names that only
    // look like dates, links and the open file are left alone.
    virtual void DeleteOldFiles();

    const CStringA& GetSeparatorSetting() const { return m_separator; }
    void SetSeparator(const CStringA& separator) { m_separator = separator; }
    const CStringA& GetFolder() const { return m_folder; }
    void SetFolder(const CStringA& folder) { m_folder = folder; }
    int GetDaysToKeep() const { return m_daysToKeep; }
    void SetDaysToKeep(int days) { m_daysToKeep = days; }
    // Stored only: rows are written either way.
    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

private:
    // The folder to use: an empty setting means the default folder.
    static KvFsPathA EffectiveFolder(const CStringA& setting);
    KvFsPathA GetEffectiveFolder() const;

    CStringA m_separator = ";";
    CStringA m_folder;
    int m_daysToKeep = kDefaultDaysToKeep;
    bool m_enabled = true;
};
