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

// ".<name>.<pid>.claimed" -> name and pid.
bool ParseClaim(const std::string& file, std::string& name, pid_t& pid)
{
    if (file.size() <= kClaimSuffix.size() + 1 || file[0] != '.' ||
        file.compare(file.size() - kClaimSuffix.size(), kClaimSuffix.size(), kClaimSuffix) != 0)
        return false;
    const std::string inner = file.substr(1, file.size() - 1 - kClaimSuffix.size());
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

std::vector<std::string> PickupQueue::List() const
{
    struct Entry {
        std::string name;
        struct timespec modified;
    };
    std::vector<Entry> entries;
    for (std::string file : ReadFolder(Platform::ToOsPath(m_folder))) {
        std::string name;
        pid_t pid = 0;
        if (ParseClaim(file, name, pid) && pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) {
            Release(file, name);
            file = name;
        }
        struct stat st {};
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
    std::vector<std::string> names;
    for (Entry& entry : entries)
        names.push_back(std::move(entry.name));
    return names;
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

void PickupQueue::SetAside(const std::string& claimed, const std::string& name) const
{
    std::rename(PathOf(claimed).c_str(), PathOf(name + ".bad").c_str());
}

}  // namespace SmtpSvc
