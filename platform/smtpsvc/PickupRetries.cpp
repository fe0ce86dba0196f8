#include "platform/smtpsvc/PickupRetries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <sstream>

#include "platform/win32/Clock.h"
#include "platform/win32/FileSystem.h"

namespace SmtpSvc {
namespace {

constexpr char kStateFile[] = ".deferred";

std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = pread(fd, buffer, sizeof buffer, static_cast<off_t>(bytes.size()))) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

}  // namespace

PickupRetries::PickupRetries(std::string folder) : m_folder(Platform::ToOsPath(folder)) {}

void PickupRetries::Load()
{
    Update(false, [](Entries&) {});
}

bool PickupRetries::IsDue(const std::string& name) const
{
    const auto found = m_entries.find(name);
    return found == m_entries.end() || found->second.due <= static_cast<int64_t>(Platform::Time());
}

std::chrono::seconds PickupRetries::Deferred(const std::string& name)
{
    int64_t delay = kFirstDelay.count();
    Update(true, [&](Entries& entries) {
        const auto found = entries.find(name);
        if (found != entries.end())
            delay = std::min<int64_t>(found->second.delay * 2, kLongestDelay.count());
        entries[name] = {static_cast<int64_t>(Platform::Time()) + delay, delay};
    });
    return std::chrono::seconds(delay);
}

void PickupRetries::Forget(const std::string& name)
{
    Update(false, [&](Entries& entries) { entries.erase(name); });
}

template <class Change>
void PickupRetries::Update(bool create, Change change)
{
    // "<due> <delay> <name>" per line.
    const std::string path = m_folder + "/" + kStateFile;
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | (create ? O_CREAT : 0), 0600);
    if (fd < 0 && !create && errno == ENOENT) {  // nothing deferred
        change(m_entries);
        return;
    }
    if (fd < 0 || flock(fd, LOCK_EX) != 0) {
        // Without the shared note the delays of this process still hold.
        if (fd >= 0)
            close(fd);
        change(m_entries);
        return;
    }
    // An entry outlives its file by an hour: a file being tried is away
    // under its claim meanwhile.
    const int64_t forgotten = static_cast<int64_t>(Platform::Time()) - kLongestDelay.count();
    Entries entries;
    std::istringstream lines(ReadAll(fd));
    Entry entry{};
    std::string name;
    const int64_t latest = static_cast<int64_t>(Platform::Time()) + kLongestDelay.count();
    while (lines >> entry.due >> entry.delay && lines.get() == ' ' && std::getline(lines, name)) {
        // Anyone who may drop a file here may write this note: no entry
        // waits longer than the longest delay.
        entry.delay = std::min<int64_t>(entry.delay, kLongestDelay.count());
        entry.due = std::min(entry.due, latest);
        struct stat st {};
        if (entry.delay > 0 && !name.empty() &&
            (entry.due > forgotten || lstat((m_folder + "/" + name).c_str(), &st) == 0))
            entries[name] = entry;
    }
    change(entries);
    std::string bytes;
    for (const auto& [file, noted] : entries)
        if (file.find('\n') == std::string::npos)  // a name that would forge a line of its own
            bytes += std::to_string(noted.due) + " " + std::to_string(noted.delay) + " " + file + "\n";
    if (ftruncate(fd, 0) == 0 && pwrite(fd, bytes.data(), bytes.size(), 0) < 0) {
        // A note that cannot be kept only makes the file due again.
    }
    close(fd);
    m_entries = std::move(entries);
}

}  // namespace SmtpSvc
