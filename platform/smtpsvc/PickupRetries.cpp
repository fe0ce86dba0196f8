#include "platform/smtpsvc/PickupRetries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <sstream>

#include "platform/win32/Clock.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/ReplaceFile.h"

namespace SmtpSvc {
namespace {

constexpr char kStateFile[] = ".deferred";
constexpr mode_t kStateFileMode = 0660;  // root's drainers and the service user's

// A file name on a line of its own: a line break or a backslash in it is
// escaped, so no name forges a line.
std::string EscapeName(const std::string& name)
{
    std::string text;
    for (const char c : name) {
        if (c == '\\')
            text += "\\\\";
        else if (c == '\n')
            text += "\\n";
        else if (c == '\r')
            text += "\\r";
        else
            text += c;
    }
    return text;
}

std::string UnescapeName(const std::string& text)
{
    std::string name;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == '\\' || text[i + 1] == 'n' || text[i + 1] == 'r')) {
            ++i;
            name += text[i] == 'n' ? '\n' : text[i] == 'r' ? '\r' : '\\';
        } else {
            name += text[i];
        }
    }
    return name;
}

// False with errno set when the file is there but cannot be read.
bool ReadState(const std::string& path, std::string& bytes)
{
    bytes.clear();
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return errno == ENOENT;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) != 0) {
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            const int error = errno;
            close(fd);
            errno = error;
            return false;
        }
        bytes.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
    return true;
}

// A note made for the first time gets the folder's group, so that the
// service user reads what root's drainer wrote and the other way round.
void MakeStateFile(const std::string& path, gid_t group)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, kStateFileMode);
    if (fd < 0)
        return;  // there already, or the replacement below says why not
    if (fchown(fd, static_cast<uid_t>(-1), group) != 0) {
        // Not a member of the folder's group: the file keeps this process's.
    }
    fchmod(fd, kStateFileMode);
    close(fd);
}

}  // namespace

PickupRetries::PickupRetries(std::string folder, std::function<void(const std::string&)> report)
    : m_folder(Platform::ToOsPath(folder)), m_report(std::move(report))
{
}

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
    // "<due> <delay> <name>" per line. The lock is the folder's: the note
    // itself is replaced by a new file each time.
    const std::string path = m_folder + "/" + kStateFile;
    const auto report = [this, &path](const std::string& what) {
        if (m_report)
            m_report(path + " " + what + "; the retry delays of this process hold meanwhile");
    };
    const int folder = open(m_folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0 || flock(folder, LOCK_EX) != 0) {
        report(std::string("cannot be locked: ") + std::strerror(errno));
        if (folder >= 0)
            close(folder);
        change(m_entries);
        return;
    }
    std::string bytes;
    if (!ReadState(path, bytes)) {
        report(std::string("cannot be read: ") + std::strerror(errno));
        close(folder);
        change(m_entries);
        return;
    }
    struct stat noted {};
    const bool exists = lstat(path.c_str(), &noted) == 0;
    if (!exists && !create) {  // nothing deferred
        close(folder);
        change(m_entries);
        return;
    }
    // An entry outlives its file by an hour: a file being tried is away
    // under its claim meanwhile.
    const int64_t forgotten = static_cast<int64_t>(Platform::Time()) - kLongestDelay.count();
    Entries entries;
    std::istringstream lines(bytes);
    Entry entry{};
    std::string name;
    const int64_t latest = static_cast<int64_t>(Platform::Time()) + kLongestDelay.count();
    while (lines >> entry.due >> entry.delay && lines.get() == ' ' && std::getline(lines, name)) {
        name = UnescapeName(name);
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
    std::string written;
    for (const auto& [file, due] : entries)
        written += std::to_string(due.due) + " " + std::to_string(due.delay) + " " + EscapeName(file) + "\n";
    struct stat st {};
    const bool folderKnown = fstat(folder, &st) == 0;
    if (exists && folderKnown && (noted.st_mode & 0777) != kStateFileMode) {
        // A note made before by a process of another user, for it alone:
        // its owner (or root) gives it to the folder's group. Through the
        // file opened, never through a link put in its place.
        const int note = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (note >= 0) {
            if (fchown(note, static_cast<uid_t>(-1), st.st_gid) == 0 || noted.st_gid == st.st_gid)
                fchmod(note, kStateFileMode);
            close(note);
        }
    }
    if (written != bytes) {
        if (!exists && folderKnown)
            MakeStateFile(path, st.st_gid);
        const Platform::ReplaceFileResult replaced = Platform::ReplaceFileAtomically(path, written, kStateFileMode);
        if (!replaced)
            report("cannot be written: " + replaced.problem);
    }
    close(folder);
    m_entries = std::move(entries);
}

}  // namespace SmtpSvc
