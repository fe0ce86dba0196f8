/*
 * Tracks the dated, numbered files of one log folder: Scan lists them oldest first, and the writer
 * then asks which file to write, names the next one, and trims old ones. The list in m_files is
 * shared state; NewFilePath appends to it without rescanning, and DeleteOldFiles removes entries
 * from its front. A new manager must be made through Create so that Scan runs after construction.
 */
#include "sink/KvLogFileManager.h"

#include <algorithm>
#include <climits>

#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Module.h"
#include "rules/KvFileFind.h"
#include "sink/LogFileDate.h"
#include "sink/LogFolderEntry.h"

namespace Error {

namespace {

// Years outside this window are no log dates of ours.
constexpr int kFirstYear = 1971;
constexpr int kLastYear = 2090;

}  // namespace

// The folder is resolved next to this module's own file, whereas the other constructor takes the
// folder path as given.
KvLogFileManager::KvLogFileManager(int keepCount, DWORD sizeLimit, const char* extension, const char* folderName)
    : m_folder(GetModulePath(KV_THIS_MODULE).GetFolder().Combine(folderName ? folderName : "")),
      m_keepCount(keepCount),
      m_sizeLimit(sizeLimit),
      m_extension(extension ? extension : "")
{
}

KvLogFileManager::KvLogFileManager(const char* folderPath, int keepCount, DWORD sizeLimit, const char* extension)
    : m_folder(folderPath ? folderPath : ""), m_keepCount(keepCount), m_sizeLimit(sizeLimit),
      m_extension(extension ? extension : "")
{
}

KvLogFileManager::~KvLogFileManager() = default;

void KvLogFileManager::Scan(bool makeFolder)
{
    m_files.clear();
    // When the folder cannot be made, the list stays empty, so the next file is numbered 1.
    if (makeFolder && !CreateFolderTree(m_folder))
        return;
    KvFileFind find(m_folder.Combine("*." + m_extension));
    while (find.FindNext()) {
        if (find.IsDots() || find.IsDirectory())
            continue;
        const KvFsPathA path = find.GetFilePath();
        uint64_t size = 0;
        // Links and other non-regular entries are left out, so they are never reused or deleted.
        if (!LogFolderEntry::IsRegularFile(path, size))
            continue;
        int year = 0, month = 0, day = 0, number = 0;
        time_t midnight = 0;
        if (!ParseFileName(path.GetFileTitle(), year, month, day, number) || year < kFirstYear ||
            year > kLastYear || !LogFileDate::LocalMidnight(year, month, day, midnight))
            continue;
        m_files.push_back({path, static_cast<DWORD>(size), midnight, number});
    }
    // Case-insensitive path order is date order because the date parts and numbers are
    // zero-padded; the newest file ends up last.
    std::stable_sort(m_files.begin(), m_files.end());
}

CStringA KvLogFileManager::FormatFileName(time_t time, int number) const
{
    const LogFileDate::LocalDate date = LogFileDate::LocalDateOf(time);
    return StrFormat("%d.%02d.%02d_%05d.%s", date.year, date.month, date.day, number, m_extension);
}

bool KvLogFileManager::ParseFileName(const char* title, int& year, int& month, int& day, int& number) const
{
    int values[4];
    // Four numbers are needed, split by the separators '.', '.' and '_'; any other title is
    // skipped by Scan.
    if (!LogFileDate::ParseNumbers(title, ".._", values, 4))
        return false;
    year = values[0];
    month = values[1];
    day = values[2];
    number = values[3];
    return true;
}

const KvLogFileDesc* KvLogFileManager::ReusableFile() const
{
    if (m_files.empty())
        return nullptr;
    const KvLogFileDesc& last = m_files.back();
    // Only the last entry is considered. An entry added by NewFilePath records size 0, so it stays
    // reusable until a rescan reads its real size.
    return IsToday(last.time) && last.size < m_sizeLimit ? &last : nullptr;
}

CStringA KvLogFileManager::NextFilePath(time_t now, int& number) const
{
    number = 1;
    // If today's last file is number 7, the next is 8 and is named with "_00008". At INT_MAX the
    // number is not advanced, so the same name comes back.
    if (!m_files.empty() && IsToday(m_files.back().time)) {
        const int last = m_files.back().number;
        number = last < INT_MAX ? last + 1 : last;
    }
    return m_folder.Combine(FormatFileName(now, number));
}

CStringA KvLogFileManager::GetCurrentFilePath()
{
    if (const KvLogFileDesc* reusable = ReusableFile())
        return reusable->path;
    return NewFilePath();
}

CStringA KvLogFileManager::FileToWrite() const
{
    if (const KvLogFileDesc* reusable = ReusableFile())
        return reusable->path;
    int number = 0;
    return NextFilePath(Platform::Time(), number);
}

CStringA KvLogFileManager::NewFilePath()
{
    const time_t now = Platform::Time();
    int number = 0;
    const CStringA path = NextFilePath(now, number);
    // Appending keeps the order, since this file is today's highest number.
    m_files.push_back({path, 0, now, number});
    // The new file is the one about to be written.
    m_fileInUse = path;
    DeleteOldFiles();
    return path;
}

void KvLogFileManager::DeleteOldFiles()
{
    if (m_keepCount < 0)
        return;
    const size_t keep = static_cast<size_t>(m_keepCount);
    auto it = m_files.begin();
    // Trimming goes oldest first. For example, with a keep count of 10 and 12 files listed, the
    // first two are dropped unless one is in use, in which case the third goes instead.
    while (m_files.size() > keep && it != m_files.end()) {
        if (!m_fileInUse.IsEmpty() && it->path == m_fileInUse) {
            ++it;
            continue;
        }
        // The entry is erased even if the deletion fails.
        LogFolderEntry::DeleteRegularFile(it->path);
        it = m_files.erase(it);
    }
}

bool KvLogFileManager::IsOfToday(const char* path) const
{
    int year = 0, month = 0, day = 0, number = 0;
    // The date is read from the name, not the file's timestamp; a name that does not parse counts
    // as not today, which makes the writer rotate.
    if (!ParseFileName(KvFsPathA(path).GetFileTitle(), year, month, day, number))
        return false;
    const LogFileDate::LocalDate today = LogFileDate::LocalDateOf(Platform::Time());
    return today == LogFileDate::LocalDate{year, month, day};
}

bool KvLogFileManager::IsToday(time_t time)
{
    return LogFileDate::IsToday(time);
}

}  // namespace Error
