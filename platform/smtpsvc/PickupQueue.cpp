#include "platform/smtpsvc/PickupQueue.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "platform/cdo/PickupFile.h"
#include "platform/win32/FileSystem.h"

namespace SmtpSvc {
namespace {

constexpr std::string_view kClaimSuffix = ".claimed";
constexpr std::string_view kOrphanSuffix = ".orphaned";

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

std::vector<std::string> ReadFolder(const std::string& osFolder)
{
    std::vector<std::string> names;
    DIR* dir = opendir(osFolder.c_str());
    if (!dir)
        return names;
    while (const dirent* entry = readdir(dir))
        names.emplace_back(entry->d_name);
    closedir(dir);
    return names;
}

// Writes `bytes` into a new file at `path`, with the mode and group of
// `like`, flushed to disk; false with the reason.
bool WriteNew(const std::string& path, std::string_view bytes, const std::string& like, std::string& error)
{
    struct stat model {};
    const bool modelled = stat(like.c_str(), &model) == 0;
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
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
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0) {
            error = std::string("it cannot be written: ") + std::strerror(errno);
            close(fd);
            unlink(path.c_str());
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    if (fsync(fd) != 0 || close(fd) != 0) {
        error = std::string("it cannot be written: ") + std::strerror(errno);
        unlink(path.c_str());
        return false;
    }
    return true;
}

// Renames `from` to `to` unless `to` is there: never replaces a file. Where
// the file system cannot rename so, a hard link and the old name removed
// (a link never replaces either). False with errno set (EEXIST: taken).
bool MoveNoReplace(const std::string& from, const std::string& to)
{
    if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    if (link(from.c_str(), to.c_str()) != 0)
        return false;
    unlink(from.c_str());
    return true;
}

}  // namespace

PickupQueue::PickupQueue(std::string folder) : m_folder(std::move(folder)) {}

std::string PickupQueue::PathOf(const std::string& name) const
{
    return Platform::ToOsPath(m_folder) + "/" + name;
}

PickupQueue::Listing PickupQueue::List(std::chrono::seconds keepSetAside) const
{
    struct Entry {
        std::string name;
        struct timespec modified;
    };
    std::vector<Entry> entries;
    Listing listing;
    const auto now = std::chrono::system_clock::now();
    for (std::string file : ReadFolder(Platform::ToOsPath(m_folder))) {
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
            if (IsGone(pid) && MoveKept(PathOf(file), name, kOrphanSuffix.data(), orphan))
                listing.orphans.push_back({orphan, pid});
            continue;
        } else if (file[0] != '.' && EndsWith(file, kOrphanSuffix)) {
            if (lstat(PathOf(file).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                now - std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) > keepSetAside)
                unlink(PathOf(file).c_str());
            continue;
        }
        // A link or a FIFO of that name is taken too, to be set aside: it is
        // not followed, and not left to stick in the queue unreported.
        if (Platform::IsPickupFileName(file) && lstat(PathOf(file).c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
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
    claimed = "." + name + "." + std::to_string(getpid()) + std::string(kClaimSuffix);
    return std::rename(PathOf(name).c_str(), PathOf(claimed).c_str()) == 0;
}

void PickupQueue::Release(const std::string& claimed, const std::string& name) const
{
    std::rename(PathOf(claimed).c_str(), PathOf(name).c_str());
}

void PickupQueue::Remove(const std::string& claimed) const
{
    unlink(PathOf(claimed).c_str());
}

bool PickupQueue::SetAside(const std::string& claimed, const std::string& name, const char* suffix, std::string& kept,
                           std::string& error) const
{
    if (MoveKept(PathOf(claimed), name, suffix, kept))
        return true;
    error = std::strerror(errno);
    return false;
}

bool PickupQueue::Rewrite(const std::string& claimed, std::string_view bytes, std::string& error) const
{
    const std::string temporary = PathOf(claimed + ".tmp");
    if (!WriteNew(temporary, bytes, PathOf(claimed), error))
        return false;
    if (std::rename(temporary.c_str(), PathOf(claimed).c_str()) != 0) {
        error = std::string("it cannot be put in place: ") + std::strerror(errno);
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

bool PickupQueue::Keep(const std::string& claimed, const std::string& name, const char* suffix, std::string_view bytes,
                       std::string& kept, std::string& error) const
{
    const std::string temporary = PathOf(claimed + ".tmp");
    if (!WriteNew(temporary, bytes, PathOf(claimed), error))
        return false;
    const bool moved = MoveKept(temporary, name, suffix, kept);
    if (!moved) {
        error = std::string("it cannot be put in place: ") + std::strerror(errno);
        unlink(temporary.c_str());
    }
    return moved;
}

bool PickupQueue::MoveKept(const std::string& source, const std::string& name, const char* suffix,
                           std::string& kept) const
{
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
        kept = numbered + suffix;
        if (MoveNoReplace(source, PathOf(kept)))
            return true;
        if (errno != EEXIST)
            return false;
    }
}

}  // namespace SmtpSvc
