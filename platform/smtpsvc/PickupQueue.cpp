#include "platform/smtpsvc/PickupQueue.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/cdo/PickupFile.h"
#include "platform/registry/RegKey.h"
#include "platform/smtpsvc/VirtualServers.h"
#include "platform/fs/FolderListing.h"
#include "platform/win32/FileSystem.h"

namespace SmtpSvc {
namespace {

constexpr std::string_view kClaimSuffix = ".claimed";
constexpr std::string_view kOrphanSuffix = ".orphaned";
constexpr size_t kDefaultLargestFile = size_t(1024) << 20;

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

// `name` cut so that `room` more bytes still fit the file system's limit on
// a name: the cut is made before its ".eml" (kept, so the name still names a
// pickup file) and never inside a UTF-8 sequence.
std::string FittedName(const std::string& name, size_t room)
{
    if (name.size() + room <= NAME_MAX)
        return name;
    const bool eml = name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0;
    const std::string tail = eml ? name.substr(name.size() - 4) : std::string();
    size_t keep = NAME_MAX > room + tail.size() ? NAME_MAX - room - tail.size() : 0;
    while (keep > 0 && (static_cast<unsigned char>(name[keep]) & 0xC0) == 0x80)
        --keep;
    return name.substr(0, keep) + tail;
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
    unlinkat(folder, from.c_str(), 0);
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
            Release(file, name);
            file = std::move(name);
        } else if (ParseOwnedName(file, Platform::kHeldPickupSuffix, name, pid)) {
            std::string orphan;
            if (IsGone(pid) && MoveKept(file, name, kOrphanSuffix.data(), orphan))
                listing.orphans.push_back({orphan, pid});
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
    const std::string owned = "." + std::to_string(getpid()) + std::string(kClaimSuffix);
    claimed = "." + FittedName(name, owned.size() + 1) + owned;
    return renameat(m_folder.Fd(), name.c_str(), m_folder.Fd(), claimed.c_str()) == 0;
}

void PickupQueue::Release(const std::string& claimed, const std::string& name) const
{
    renameat(m_folder.Fd(), claimed.c_str(), m_folder.Fd(), name.c_str());
}

void PickupQueue::Remove(const std::string& claimed) const
{
    unlinkat(m_folder.Fd(), claimed.c_str(), 0);
}

bool PickupQueue::SetAside(const std::string& claimed, const std::string& name, const char* suffix, std::string& kept,
                           std::string& error) const
{
    if (MoveKept(claimed, name, suffix, kept))
        return true;
    error = std::strerror(errno);
    return false;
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
    const bool moved = MoveKept(temporary, name, suffix, kept);
    if (!moved) {
        error = std::string("it cannot be put in place: ") + std::strerror(errno);
        unlinkat(m_folder.Fd(), temporary.c_str(), 0);
    }
    return moved;
}

bool PickupQueue::MoveKept(const std::string& source, const std::string& name, const char* suffix,
                           std::string& kept) const
{
    if (!m_folder) {
        errno = EBADF;
        return false;
    }
    const bool eml = name.size() > 4 && name.compare(name.size() - 4, 4, ".eml") == 0;
    const std::string stem = eml ? name.substr(0, name.size() - 4) : name;
    // "<name>", "<stem>.2.eml" ... "<stem>.100.eml", then names no other
    // process makes: a name taken by anything (a file, a link, a folder
    // someone put there) is passed over, and a free one is always found.
    for (uint64_t number = 1;; ++number) {
        std::string numbered = name;
        if (number > 100) {
            timespec now{};
            clock_gettime(CLOCK_REALTIME, &now);
            numbered = stem + "." + std::to_string(getpid()) + "-" + std::to_string(now.tv_sec) + "-" +
                       std::to_string(now.tv_nsec) + "-" + std::to_string(number) + (eml ? ".eml" : "");
        } else if (number > 1) {
            numbered = stem + "." + std::to_string(number) + (eml ? ".eml" : "");
        }
        kept = FittedName(numbered, std::strlen(suffix)) + suffix;
        if (MoveNoReplace(m_folder.Fd(), source, kept))
            return true;
        if (errno != EEXIST)
            return false;
    }
}

}  // namespace SmtpSvc
