/*
 * Configures the daily statistics CSV writer and cleans its folder. An empty folder setting falls
 * back to the Statistics folder beside the library. CreateManager builds and scans the per-day
 * manager only when none exists yet. NewManager is also what the installation check uses, so both
 * name the same file. DeleteOldFiles removes dated files that are past the days to keep.
 */
#include "sink/CStatisticsFile.h"

#include "base/KvFolders.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Module.h"
#include "rules/KvFileFind.h"
#include "sink/CStatisticsFileManager.h"
#include "sink/LogFileDate.h"
#include "sink/LogFolderEntry.h"

namespace {
// No size limit: the day's file is reused whatever its size.
constexpr DWORD kNoSizeLimit = 0xFFFFFFFF;
constexpr int64_t kSecondsPerDay = 86400;

KvFsPathA DefaultFolder()
{
    return GetModulePath(KV_THIS_MODULE).GetFolder().Combine("Statistics");
}
}  // namespace

// The default folder is made at construction, even if a folder setting later replaces it.
CStatisticsFile::CStatisticsFile() : KvCSVFileT("csv"), m_folder(DefaultFolder())
{
    CreateFolderTree(m_folder);
}

KvFsPathA CStatisticsFile::EffectiveFolder(const CStringA& setting)
{
    // Never the working folder: clean-up there could delete unrelated files.
    return setting.IsEmpty() ? DefaultFolder() : KvFsPathA(setting);
}

KvFsPathA CStatisticsFile::GetEffectiveFolder() const
{
    return EffectiveFolder(m_folder);
}

Error::KvLogFileManager* CStatisticsFile::NewManager(const CStringA& setting, int keepCount)
{
    // With no size limit the manager keeps a single file per day; the extension matches the one
    // given to the CSV base.
    return new CStatisticsFileManager(EffectiveFolder(setting), keepCount, kNoSizeLimit, "csv");
}

void CStatisticsFile::CreateManager()
{
    if (!m_manager) {
        m_manager = NewManager(m_folder, m_daysToKeep);
        m_manager->Scan();
    }
}

CStatisticsFile::Values CStatisticsFile::GetColumnNames()
{
    return {"subject",        "date time delivery", "sender address",
            "recipients",     "message size",       "attachments count",
            "attachments list", "internal/incoming or outgoing", "rules applied"};
}

void CStatisticsFile::DeleteOldFiles()
{
    Guard guard(m_lock);
    const time_t now = Platform::Time();
    KvFileFind find(GetEffectiveFolder().Combine("*.*"));
    while (find.FindNext()) {
        if (find.IsDots() || find.IsDirectory())
            continue;
        const KvFsPathA path = find.GetFilePath();
        uint64_t size = 0;
        // Anything that is not a regular file is skipped, and so is the file the writer has open,
        // so today's file is never deleted under the writer.
        if (!LogFolderEntry::IsRegularFile(path, size) || m_stream.IsSameFile(path))
            continue;
        int date[3];
        time_t midnight = 0;
        // The file title must yield three numbers and a real local date; otherwise the file is
        // kept.
        if (!LogFileDate::ParseNumbers(path.GetFileTitle(), "..", date, 3) ||
            !LogFileDate::LocalMidnight(date[0], date[1], date[2], midnight))
            continue;
        // Whole days since the local midnight of the name's date, rounded down. A file named for
        // yesterday, looked at today at 10:00, is 34 hours old, so ageDays is 1 and it stays with
        // 30 days to keep. A future date gives a negative age and is kept.
        const int64_t ageDays = (static_cast<int64_t>(now) - static_cast<int64_t>(midnight)) / kSecondsPerDay;
        if (ageDays >= m_daysToKeep)
            LogFolderEntry::DeleteRegularFile(path);
    }
}
