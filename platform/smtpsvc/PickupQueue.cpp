#include "platform/smtpsvc/PickupQueue.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "platform/cdo/PickupFile.h"
#include "platform/registry/RegKey.h"
#include "platform/smtpsvc/PickupNames.h"
#include "platform/smtpsvc/VirtualServers.h"
#include "platform/fs/FolderListing.h"
#include "platform/win32/FileSystem.h"

namespace SmtpSvc {
namespace {

constexpr std::string_view kClaimSuffix = ".claimed";
constexpr std::string_view kOrphanSuffix = ".orphaned";
// Handled like any message, a pickup file may cost three times its size and
// 100 MB more while it is processed (plain text costs the most, about 4.3
// times its size): below this size it stays within that bound. Above
// serve's largest message (50 MB), with room for a copy a sink rebuilt.
constexpr size_t kDefaultLargestFile = size_t(64) << 20;

bool EndsWith(std::string_view text, std::string_view suffix)
{
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// ".<name>.<pid><suffix>" (a claim or a held copy) -> name and pid.
bool ParseOwnedName(const std::string& file, std::string_view suffix, std::string& name, pid_t& pid)
{
    if (file.size() <= suffix.size() + 1 || file[0] != '.' || !EndsWith(file, suffix))
        return false;
    const std::string inner = file.substr(1, file.size() - 1 - suffix.size());
    const size_t dot = inner.rfind('.');
    if (dot == std::string::npos || dot + 1 >= inner.size() ||
        inner.find_first_not_of("0123456789", dot + 1) != std::string::npos)
        return false;
    // Anyone may drop a file here: a number too large for a pid is no claim.
    const char* digits = inner.data() + dot + 1;
    const char* end = inner.data() + inner.size();
    const auto parsed = std::from_chars(digits, end, pid);
    if (parsed.ec != std::errc() || parsed.ptr != end)
        return false;
    name = inner.substr(0, dot);
    return Platform::IsPickupFileName(name);
}

bool IsGone(pid_t pid)
{
    return pid > 0 && kill(pid, 0) != 0 && errno == ESRCH;
}

// A hidden name of this process for a file being written.
std::string TemporaryName()
{
    static std::atomic<unsigned> number{0};
    return ".written." + std::to_string(getpid()) + "-" + std::to_string(++number) + ".tmp";
}

// Writes `bytes` into a new file `name` of `folder`, with the mode and
// group of `like` there, flushed to disk; false with the reason.
bool WriteNew(int folder, const std::string& name, std::string_view bytes, const std::string& like,
              std::string& error)
{
    struct stat model {};
    const bool modelled = fstatat(folder, like.c_str(), &model, AT_SYMLINK_NOFOLLOW) == 0;
    const int fd = openat(folder, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                          modelled ? (model.st_mode & 0666) : 0640);
    if (fd < 0) {
        error = std::string("it cannot be made: ") + std::strerror(errno);
        return false;
    }
    if (modelled) {
        // The group of the claimed file, so that whoever could read it still can.
        if (fchown(fd, static_cast<uid_t>(-1), model.st_gid) == 0)
            fchmod(fd, model.st_mode & 0666);
    }
    if (!Platform::WriteAll(fd, bytes)) {
        error = std::string("it cannot be written: ") + std::strerror(errno);
        close(fd);
        unlinkat(folder, name.c_str(), 0);
        return false;
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        error = std::string("it cannot be written: ") + std::strerror(errno);
        unlinkat(folder, name.c_str(), 0);
        return false;
    }
    return true;
}

// Renames `from` to `to` in `folder` unless `to` is there: never replaces a
// file. Where the file system cannot rename so, a hard link and the old name
// removed (a link never replaces either). False with errno set (EEXIST:
// taken).
bool MoveNoReplace(int folder, const std::string& from, const std::string& to)
{
    if (renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (linkat(folder, from.c_str(), folder, to.c_str(), 0) != 0)
        return false;
    if (unlinkat(folder, from.c_str(), 0) != 0 && errno == ENOENT) {
        // Another process moved the same file meanwhile: it is that one's.
        unlinkat(folder, to.c_str(), 0);
        errno = ENOENT;
        return false;
    }
    return true;
}

}  // namespace

PickupQueue::PickupQueue(const std::string& folder)
{
    std::string error;
    m_folder = Platform::InstallFolder::Open(Platform::ToOsPath(folder), error);
}

size_t PickupQueue::LargestFile()
{
    CRegKey key;
    DWORD megabytes = 0;
    if (key.Open(HKEY_LOCAL_MACHINE, kSmtpSvcKey, KEY_READ) == ERROR_SUCCESS &&
        key.QueryDWORDValue(kLargestFileValue, megabytes) == ERROR_SUCCESS && megabytes > 0)
        return static_cast<size_t>(megabytes) << 20;
    return kDefaultLargestFile;
}

int PickupQueue::OpenFile(const std::string& name) const
{
    int fd;
    do
        fd = openat(m_folder.Fd(), name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY);
    while (fd < 0 && errno == EINTR);
    return fd;
}

bool PickupQueue::Examine(const std::string& name, struct stat& st) const
{
    return fstatat(m_folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
}

PickupQueue::Listing PickupQueue::List(std::chrono::seconds keepSetAside) const
{
    struct Entry {
        std::string name;
        struct timespec modified;
    };
    std::vector<Entry> entries;
    Listing listing;
    std::vector<std::string> files;
    if (!m_folder || !Platform::ListFolder(m_folder.Fd(), files))
        return listing;
    const auto now = std::chrono::system_clock::now();
    for (std::string file : files) {
        std::string name;
        pid_t pid = 0;
        struct stat st {};
        if (ParseOwnedName(file, kClaimSuffix, name, pid)) {
            if (!IsGone(pid))
                continue;
            std::string released = Release(file, name);
            if (released == file)
                continue;  // no name of its own is free: its claim waits
            file = std::move(released);
        } else if (ParseOwnedName(file, Platform::kHeldPickupSuffix, name, pid)) {
            if (!IsGone(pid))
                continue;
            std::string orphan, error;
            if (MoveKept(file, name, kOrphanSuffix.data(), orphan, error))
                listing.orphans.push_back({orphan, pid, {}});
            else
                listing.orphans.push_back({file, pid, error});
            continue;
        } else if (file[0] != '.' && EndsWith(file, kOrphanSuffix)) {
            if (Examine(file, st) && S_ISREG(st.st_mode) &&
                now - std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) > keepSetAside)
                unlinkat(m_folder.Fd(), file.c_str(), 0);
            continue;
        }
        // A link or a FIFO of that name is taken too, to be set aside: it is
        // not followed, and not left to stick in the queue unreported.
        if (Platform::IsPickupFileName(file) && Examine(file, st) && !S_ISDIR(st.st_mode))
            entries.push_back({file, st.st_mtim});
    }
    std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
        if (a.modified.tv_sec != b.modified.tv_sec)
            return a.modified.tv_sec < b.modified.tv_sec;
        if (a.modified.tv_nsec != b.modified.tv_nsec)
            return a.modified.tv_nsec < b.modified.tv_nsec;
        return a.name < b.name;
    });
    for (Entry& entry : entries)
        listing.waiting.push_back(std::move(entry.name));
    return listing;
}

bool PickupQueue::Claim(const std::string& name, std::string& claimed) const
{
    // A name near the file system's limit is claimed under a shorter one.
    // A claim never replaces a file: a file this process keeps claimed (it
    // could not be set aside) holds its claim's name until the process ends.
    const std::string owned = "." + std::to_string(getpid()) + std::string(kClaimSuffix);
    claimed = "." + FitPickupName(name, "", owned.size() + 1) + owned;
    return m_folder && MoveNoReplace(m_folder.Fd(), name, claimed);
}

std::string PickupQueue::Release(const std::string& claimed, const std::string& name) const
{
    // A file dropped under the same name meanwhile is not replaced: this one
    // goes back under another name, as a file set aside would.
    for (unsigned attempt = 0; m_folder && attempt < kSetAsideNameTries; ++attempt) {
        const std::string back = SetAsideName(name, "", attempt);
        if (MoveNoReplace(m_folder.Fd(), claimed, back))
            return back;
        if (errno != EEXIST)
            break;
    }
    return claimed;
}

void PickupQueue::Remove(const std::string& claimed) const
{
    unlinkat(m_folder.Fd(), claimed.c_str(), 0);
}

bool PickupQueue::SetAside(const std::string& claimed, const std::string& name, const char* suffix, std::string& kept,
                           std::string& error) const
{
    return MoveKept(claimed, name, suffix, kept, error);
}

bool PickupQueue::Rewrite(const std::string& claimed, std::string_view bytes, std::string& error) const
{
    const std::string temporary = TemporaryName();
    if (!WriteNew(m_folder.Fd(), temporary, bytes, claimed, error))
        return false;
    if (renameat(m_folder.Fd(), temporary.c_str(), m_folder.Fd(), claimed.c_str()) != 0) {
        error = std::string("it cannot be put in place: ") + std::strerror(errno);
        unlinkat(m_folder.Fd(), temporary.c_str(), 0);
        return false;
    }
    return true;
}

bool PickupQueue::Keep(const std::string& claimed, const std::string& name, const char* suffix, std::string_view bytes,
                       std::string& kept, std::string& error) const
{
    const std::string temporary = TemporaryName();
    if (!WriteNew(m_folder.Fd(), temporary, bytes, claimed, error))
        return false;
    const bool moved = MoveKept(temporary, name, suffix, kept, error);
    if (!moved) {
        error = "it cannot be put in place: " + error;
        unlinkat(m_folder.Fd(), temporary.c_str(), 0);
    }
    return moved;
}

bool PickupQueue::MoveKept(const std::string& source, const std::string& name, const char* suffix,
                           std::string& kept, std::string& error) const
{
    if (!m_folder) {
        error = std::strerror(EBADF);
        return false;
    }
    // A name taken by anything (a file, a link, a folder someone put there)
    // is passed over; past the last try the file stays where it is.
    for (unsigned attempt = 0; attempt < kSetAsideNameTries; ++attempt) {
        kept = SetAsideName(name, suffix, attempt);
        if (MoveNoReplace(m_folder.Fd(), source, kept))
            return true;
        if (errno != EEXIST) {
            error = std::strerror(errno);
            return false;
        }
    }
    error = "no name is free to keep it under (" + std::to_string(kSetAsideNameTries) + " names tried, from " +
            SetAsideName(name, suffix, 0) + ")";
    kept.clear();
    return false;
}

}  // namespace SmtpSvc
