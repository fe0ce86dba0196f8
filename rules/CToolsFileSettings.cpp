/*
 * Writes the statistics, log and archive settings as a versioned record in the settings archive,
 * and reads them back. Save always writes version 3. Load chooses its read order from the stored
 * version and afterwards fills any blank folder with a default under the module folder.
 * ResetToDefaults resets every value and creates the three default folders.
 */
#include "rules/CToolsFileSettings.h"

#include "base/KvFolders.h"
#include "base/KvMemoryArchive.h"
#include "rules/ArchiveReads.h"

namespace {

constexpr const char* kDefaultSeparator = ";";

}  // namespace

// Only the separator and the pattern are set here. The other values take their in-class defaults,
// and the folders stay empty until Load or ResetToDefaults fills them.
CToolsFileSettings::CToolsFileSettings(HMODULE module)
    : m_csvSeparator(kDefaultSeparator), m_archiveFileNamePattern(kDefaultArchiveFileNamePattern), m_module(module)
{
}

void CToolsFileSettings::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(3);
    archive.WriteInt(m_statisticsInternalIncoming);
    archive.WriteInt(m_statisticsOutgoing);
    // Version-3 readers skip this text and use the default logs folder instead.
    archive.WriteString(m_logsFolder);
    archive.WriteBool(true);
    archive.WriteInt(m_logDaysToKeep);
    archive.WriteInt(m_logLevel);
    archive.WriteString(m_statisticsFolder);
    archive.WriteBool(true);
    archive.WriteInt(m_statisticsDaysToKeep);
    archive.WriteString(m_csvSeparator);
    archive.WriteInt(m_archiveOutgoing);
    archive.WriteInt(m_archiveInternalIncoming);
    archive.WriteString(m_archiveFolder);
    archive.WriteInt(m_archiveDeleteOld);
    archive.WriteInt(m_archiveDaysToKeep);
    archive.WriteString(m_archiveFileNamePattern);
}

void CToolsFileSettings::Load(KvMemoryArchive& archive)
{
    using namespace ArchiveReads;
    int32_t version = 0;
    ReadInt(archive, version);
    // Version 1 held a single statistics switch. Off keeps only outgoing statistics (internal 0,
    // outgoing 1); on turns both on (1, 1).
    if (version == 1) {
        m_statisticsInternalIncoming = 0;
        m_statisticsOutgoing = 1;
        int32_t statistics = 0;
        ReadInt(archive, statistics);
        if (statistics != 0) {
            m_statisticsInternalIncoming = 1;
            m_statisticsOutgoing = 1;
        }
        ReadText(archive, m_logsFolder);
        ReadFlag(archive, m_logEnabled);
        ReadInt(archive, m_logDaysToKeep);
        // The logs folder just read is replaced by the default one.
        SetDefaultLogsFolder();
    } else if (version == 3) {
        ReadInt(archive, m_statisticsInternalIncoming);
        ReadInt(archive, m_statisticsOutgoing);
        // The logs always go to the default folder; the stored one is dropped.
        CStringA storedLogsFolder;
        ReadText(archive, storedLogsFolder);
        ReadFlag(archive, m_logEnabled);
        ReadInt(archive, m_logDaysToKeep);
        ReadInt(archive, m_logLevel);
        ReadText(archive, m_statisticsFolder);
        ReadFlag(archive, m_statisticsEnabled);
        ReadInt(archive, m_statisticsDaysToKeep);
        ReadText(archive, m_csvSeparator);
        ReadInt(archive, m_archiveOutgoing);
        ReadInt(archive, m_archiveInternalIncoming);
        ReadText(archive, m_archiveFolder);
        ReadInt(archive, m_archiveDeleteOld);
        ReadInt(archive, m_archiveDaysToKeep);
        ReadText(archive, m_archiveFileNamePattern);
    } else {
        // Any other version, 2 among them, reads only these five items. The later fields keep
        // their current values.
        ReadInt(archive, m_statisticsInternalIncoming);
        ReadInt(archive, m_statisticsOutgoing);
        ReadText(archive, m_logsFolder);
        ReadFlag(archive, m_logEnabled);
        ReadInt(archive, m_logDaysToKeep);
    }

    // Trim strips the member itself, so a folder with spaces around it is kept trimmed. A blank
    // folder is replaced by the default, which is also created.
    if (m_statisticsFolder.Trim().IsEmpty())
        SetDefaultStatisticsFolder();
    if (m_logsFolder.Trim().IsEmpty())
        SetDefaultLogsFolder();
    if (m_archiveFolder.Trim().IsEmpty())
        SetDefaultArchiveFolder();
}

void CToolsFileSettings::ResetValues()
{
    // The folders are left as they are; ResetToDefaults sets them right after.
    m_statisticsInternalIncoming = 0;
    m_statisticsOutgoing = 1;
    m_statisticsEnabled = true;
    m_statisticsDaysToKeep = 30;
    m_csvSeparator = kDefaultSeparator;
    m_logEnabled = true;
    m_logDaysToKeep = 10;
    m_logLevel = 0;
    m_archiveOutgoing = 0;
    m_archiveInternalIncoming = 0;
    m_archiveDeleteOld = 1;
    m_archiveDaysToKeep = 30;
    m_archiveFileNamePattern = kDefaultArchiveFileNamePattern;
}

void CToolsFileSettings::ResetToDefaults()
{
    ResetValues();
    SetDefaultStatisticsFolder();
    SetDefaultLogsFolder();
    SetDefaultArchiveFolder();
}

CStringA CToolsFileSettings::DefaultFolder(const char* name) const
{
    const KvFsPathA folder = GetModulePath(m_module).GetFolder().Combine(name);
    // A folder that cannot be made is still the setting; its users report.
    CreateFolderTree(folder);
    return folder;
}

// Each of these also creates the folder on disk, so both Load and ResetToDefaults can create
// folders.
void CToolsFileSettings::SetDefaultStatisticsFolder() { m_statisticsFolder = DefaultFolder("Statistics"); }
void CToolsFileSettings::SetDefaultLogsFolder() { m_logsFolder = DefaultFolder("Logs"); }
void CToolsFileSettings::SetDefaultArchiveFolder() { m_archiveFolder = DefaultFolder("Archive"); }
