#include "platform/smtpsvc/PickupQueue.h"

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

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
            const std::string orphan = name + std::string(kOrphanSuffix);
            if (IsGone(pid) && std::rename(PathOf(file).c_str(), PathOf(orphan).c_str()) == 0)
                listing.orphans.push_back({orphan, pid});
            continue;
        } else if (file[0] != '.' && EndsWith(file, kOrphanSuffix)) {
            if (lstat(PathOf(file).c_str(), &st) == 0 && S_ISREG(st.st_mode) &&
                now - std::chrono::system_clock::from_time_t(st.st_mtim.tv_sec) > keepSetAside)
                unlink(PathOf(file).c_str());
            continue;
        }
        if (Platform::IsPickupFileName(file) && stat(PathOf(file).c_str(), &st) == 0 && S_ISREG(st.st_mode))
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

void PickupQueue::SetAside(const std::string& claimed, const std::string& name, const char* suffix) const
{
    std::rename(PathOf(claimed).c_str(), PathOf(name + suffix).c_str());
}

}  // namespace SmtpSvc
