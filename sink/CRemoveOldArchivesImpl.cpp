/*
 * Deletes the archive's day folders once they reach the retention age. RemoveOldArchives decides
 * under the object's lock whether a direction is due, by date or by a changed retention.
 * CleanFolder then opens the direction's folder without following links, parses each subfolder
 * name as a date and measures its age from local midnight. Each old folder goes to RemoveTree,
 * which walks below it through descriptors. Every step uses the *at calls on an open folder
 * descriptor, so a name swapped for a symbolic link mid-walk is unlinked rather than entered.
 */
#include "sink/CRemoveOldArchivesImpl.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <vector>

#include "base/KvFsPathT.h"
#include "base/StrFormat.h"
#include "platform/fs/FolderListing.h"
#include "platform/win32/Clock.h"
#include "platform/win32/FileSystem.h"
#include "sink/LogFileDate.h"

namespace {

// Deeper nesting is left in place: each level holds a descriptor and a frame.
constexpr int kMaxDepth = 256;

// The names in an open folder, without "." and "..", sorted.
std::vector<std::string> ListNames(int folderFd)
{
    std::vector<std::string> names;
    Platform::ListFolder(folderFd, names);
    // Sorted so that folders are visited and logged in a fixed order.
    std::sort(names.begin(), names.end());
    return names;
}

bool IsRealFolder(int parentFd, const std::string& name)
{
    struct stat info {};
    // Does not follow links, so a link to a folder reads as false and is unlinked, not walked.
    return ::fstatat(parentFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
}

// Deletes `name` in the folder `parentFd` with everything below it. Links
// are removed, never followed: a folder is opened with O_NOFOLLOW, so one
// swapped for a link meanwhile is not entered. What cannot be deleted stays.
void RemoveTree(int parentFd, const std::string& name, int depth)
{
    // Fails for files, links and anything else that is not a folder, which are then unlinked as
    // plain entries.
    const int fd = ::openat(parentFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        ::unlinkat(parentFd, name.c_str(), 0);
        return;
    }
    // At kMaxDepth the contents stay, so the final AT_REMOVEDIR fails and the folder remains.
    if (depth < kMaxDepth) {
        for (const std::string& child : ListNames(fd)) {
            if (IsRealFolder(fd, child))
                RemoveTree(fd, child, depth + 1);
            else
                ::unlinkat(fd, child.c_str(), 0);
        }
    }
    ::close(fd);
    ::unlinkat(parentFd, name.c_str(), AT_REMOVEDIR);
}

}  // namespace

HRESULT CRemoveOldArchivesImpl::FinalConstruct()
{
    // With both dates at today, a call on the same day cleans only when `days` differs from
    // m_daysToKeep, which starts at 0.
    const KvDateValue today = KvDateValue::Today();
    m_lastOutgoing = today;
    m_lastInternalAndIncoming = today;
    return S_OK;
}

bool CRemoveOldArchivesImpl::ParseDayFolderName(const char* name, int& year, int& month, int& day)
{
    int values[3];
    if (!LogFileDate::ParseNumbers(name, "--", values, 3, true))
        return false;
    year = values[0];
    month = values[1];
    // The outputs are set only when all three numbers were read.
    day = values[2];
    return true;
}

HRESULT CRemoveOldArchivesImpl::RemoveOldArchives(const char* archiveRoot, int days, bool outgoing)
{
    // No root: nothing to clean (an empty one would mean the current folder).
    if (!archiveRoot || !*archiveRoot)
        return S_OK;
    // Guards the two dates and m_daysToKeep, which SetDaysToKeep also writes.
    ObjectLock lock(this);
    const KvDateValue today = KvDateValue::Today();
    const char* folder = nullptr;
    // The first outgoing call on a new day cleans Outgoing and records today. A repeat that day
    // returns at the next branch when `days` equals m_daysToKeep; this method never updates
    // m_daysToKeep, so a different `days` cleans on every call.
    if (outgoing && m_lastOutgoing < today) {
        m_lastOutgoing = today;
        folder = kOutgoingFolder;
    } else if (!outgoing && m_lastInternalAndIncoming < today) {
        m_lastInternalAndIncoming = today;
        folder = kInternalAndIncomingFolder;
    } else if (days == m_daysToKeep) {
        return S_OK;
    } else {
        (outgoing ? m_lastOutgoing : m_lastInternalAndIncoming) = today;
        folder = outgoing ? kOutgoingFolder : kInternalAndIncomingFolder;
    }
    KvFsPathA path(archiveRoot);
    path.Append(folder);
    CleanFolder(std::string(path.GetString()), days);
    return S_OK;
}

void CRemoveOldArchivesImpl::SetDaysToKeep(int days)
{
    ObjectLock lock(this);
    m_daysToKeep = days;
}

void CRemoveOldArchivesImpl::CleanFolder(const std::string& folder, int days)
{
    const std::string osFolder = Platform::ToOsPath(folder);
    // O_NOFOLLOW makes a root that is a link fail here; lstat tells that case apart so it is
    // logged, while a missing folder is silent.
    const int fd = ::open(osFolder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        struct stat info {};
        if (::lstat(osFolder.c_str(), &info) == 0 && S_ISLNK(info.st_mode))
            m_log.Error(StrFormat("Archive folder '%s' is a symbolic link; old archives are not removed from it.",
                                  folder.c_str()),
                        0);
        return;  // a missing folder has nothing to clean
    }
    // Read once, so every folder in one scan is aged against the same moment.
    const time_t now = Platform::Time();
    for (const std::string& name : ListNames(fd)) {
        if (!IsRealFolder(fd, name))
            continue;
        int year = 0;
        int month = 0;
        int day = 0;
        if (!ParseDayFolderName(name.c_str(), year, month, day))
            continue;  // not a day folder
        const CStringA path = KvFsPathA(folder.c_str()).Combine(CStringA(Platform::FromOsPath(name).c_str()));
        // A name that parses but is out of range, such as month 13, is logged and skipped.
        if (year < 1900 || month < 1 || month > 12 || day < 1 || day > 31) {
            m_log.Error(StrFormat("Archive folder '%s' is not named by a date (year-month-day); skipped.", path), 0);
            continue;
        }
        // Local midnight; a day past the month's end rolls into the next.
        struct tm local {};
        local.tm_year = year - 1900;
        local.tm_mon = month - 1;
        local.tm_mday = day;
        // -1 lets mktime decide daylight saving, so midnight is right in either season.
        local.tm_isdst = -1;
        const time_t midnight = ::mktime(&local);
        if (midnight == static_cast<time_t>(-1)) {
            m_log.Error(StrFormat("The date of archive folder '%s' cannot be converted; skipped.", path), 0);
            continue;
        }
        // Whole days, truncated: a midnight 36 hours back gives 129600 / 86400 = 1, kept with days
        // 2 and removed with days 1; with days 0 today's folder (age 0) is removed too.
        const int64_t age = (static_cast<int64_t>(now) - static_cast<int64_t>(midnight)) / 86400;
        if (age < days)
            continue;
        RemoveTree(fd, name, 0);
        // Still a folder means RemoveTree left something behind.
        if (IsRealFolder(fd, name))
            m_log.Error(StrFormat("Old archive folder '%s' could not be removed completely.", path), 0);
        else
            m_log.Info(StrFormat("Old archive folder '%s' removed.", path), 1);
    }
    ::close(fd);
}
