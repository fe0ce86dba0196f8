#include "platform/smtpsvc/PickupRetries.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>

#include "platform/smtpsvc/NameText.h"
#include "platform/win32/Clock.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/ReplaceFile.h"

namespace SmtpSvc {
namespace {

constexpr char kStateFile[] = ".deferred";
constexpr mode_t kStateFileMode = 0660;  // root's drainers and the service user's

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

PickupRetries::Entries PickupRetries::ParseNote(std::string_view text, std::vector<size_t>* damaged)
{
    Entries entries;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        ++number;
        Entry entry{};
        const char* at = line.data();
        const char* const last = line.data() + line.size();
        auto parsed = std::from_chars(at, last, entry.due);
        bool good = parsed.ec == std::errc() && parsed.ptr != last && *parsed.ptr == ' ';
        if (good) {
            parsed = std::from_chars(parsed.ptr + 1, last, entry.delay);
            good = parsed.ec == std::errc() && parsed.ptr != last && *parsed.ptr == ' ' && parsed.ptr + 1 != last &&
                   entry.delay > 0;
        }
        std::string name = good ? UnescapeName(std::string_view(parsed.ptr + 1, last - parsed.ptr - 1)) : std::string();
        if (name.empty() || name.find('/') != std::string::npos) {  // no file name of the folder
            if (damaged)
                damaged->push_back(number);
            continue;
        }
        entries[std::move(name)] = entry;
    }
    return entries;
}

std::string PickupRetries::FormatNote(const Entries& entries)
{
    std::string text;
    for (const auto& [name, entry] : entries)
        text += std::to_string(entry.due) + " " + std::to_string(entry.delay) + " " + EscapeName(name) + "\n";
    return text;
}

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
    const int64_t latest = static_cast<int64_t>(Platform::Time()) + kLongestDelay.count();
    std::vector<size_t> damaged;
    Entries entries;
    for (auto [name, entry] : ParseNote(bytes, &damaged)) {
        // Anyone who may drop a file here may write this note: no entry
        // waits longer than the longest delay.
        entry.delay = std::min<int64_t>(entry.delay, kLongestDelay.count());
        entry.due = std::min(entry.due, latest);
        struct stat st {};
        if (entry.due > forgotten || lstat((m_folder + "/" + name).c_str(), &st) == 0)
            entries.emplace(name, entry);
    }
    if (!damaged.empty() && m_report) {
        std::string lines;
        for (const size_t line : damaged)
            lines += (lines.empty() ? "" : ", ") + std::to_string(line);
        m_report(path + (damaged.size() == 1 ? ": line " : ": lines ") + lines +
                 (damaged.size() == 1 ? " is" : " are") + " no retry entry and passed over");
    }
    change(entries);
    const std::string written = FormatNote(entries);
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
