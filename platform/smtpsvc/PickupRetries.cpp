#include "platform/smtpsvc/PickupRetries.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>

#include "platform/smtpsvc/NameText.h"
#include "platform/win32/Clock.h"
#include "platform/win32/FileSystem.h"
#include "platform/fs/InstallFolder.h"

namespace SmtpSvc {
namespace {

constexpr char kStateFile[] = ".deferred";
constexpr mode_t kStateFileMode = 0660;  // root's drainers and the service user's
// Far more than the entries of any folder: what is larger is no note of ours.
constexpr size_t kLargestNote = 4 << 20;

constexpr char kLockFile[] = ".deferred.lock";

}  // namespace

PickupRetries::Entries PickupRetries::ParseNote(std::string_view text, std::vector<size_t>* damaged)
{
    Entries entries;
    size_t number = 0;
    while (!text.empty()) {
        const size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (!line.empty() && line.back() == '\r')  // a note edited with CRLF line ends
            line.remove_suffix(1);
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

PickupRetries::PickupRetries(std::string folder, std::function<void(const std::string&)> report,
                             LockWaitBudget* lockWait)
    : m_folder(Platform::ToOsPath(folder)), m_report(std::move(report)), m_lockWait(lockWait ? lockWait : &m_ownLockWait)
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
    // "<due> <delay> <name>" per line. The lock is a file of its own, of
    // the folder's group and mode 0660, that no other user may open: the
    // note itself is replaced by a new file each time. A lock held longer
    // than the run's budget for it (a process of the service that hangs) is
    // waited for no longer, and said so once. Whoever may drop a file
    // here may put anything at the note's name: only a regular file with
    // one name, of this process's user or the folder's, is read (never
    // waited on, never past its cap), and it is replaced, never written
    // through.
    const std::string path = m_folder + "/" + kStateFile;
    const auto report = [this](const std::string& what) {
        if (m_report)
            m_report(what + "; the retry delays of this process hold meanwhile");
    };
    std::string error;
    const Platform::InstallFolder folder = Platform::InstallFolder::Open(m_folder, error);
    const Platform::UniqueFd lock =
        folder ? folder.OpenOrCreateFile(kLockFile, O_RDWR, {kStateFileMode, Platform::MadeFor::Folder}, error)
               : Platform::UniqueFd();
    const LockWaitBudget::Result locked = lock ? m_lockWait->Lock(lock.Get()) : LockWaitBudget::Result::Failed;
    if (locked != LockWaitBudget::Result::Taken) {
        if (!lock)
            report(error);
        else if (locked == LockWaitBudget::Result::RanOut)
            report(m_folder + "/" + kLockFile + " is held by another process (a process of the service that hangs?) " +
                   "for longer than " + m_lockWait->TotalText() + " in all; it is waited for no longer");
        else if (locked == LockWaitBudget::Result::Failed)
            report(path + ".lock cannot be locked: " + std::strerror(errno));
        UpdateUnlocked(folder, change);
        return;
    }
    std::string bytes;
    struct stat noted {};
    bool exists = true, replace = false;
    const Platform::UniqueFd note = folder.OpenFile(kStateFile, O_RDONLY, error);
    if (!note && errno == ENOENT) {
        exists = false;
    } else if (!note && errno != EISDIR && errno != EACCES && errno != EIO) {
        // Not ours to read (a link, a FIFO, a hard link, another user's
        // file): a new note takes its name.
        if (m_report)
            m_report(error + "; a new retry note replaces it");
        replace = true;
    } else if (!note || fstat(note.Get(), &noted) != 0 || !Platform::ReadCapped(note.Get(), kLargestNote, bytes)) {
        if (note && errno == EFBIG) {
            if (m_report)
                m_report(path + " is larger than a retry note may be; a new retry note replaces it");
            bytes.clear();
            replace = true;
        } else {
            report(note ? path + " cannot be read: " + std::strerror(errno) : error);
            ChangeUnwritten(m_entries, change);
            return;
        }
    }
    if (!exists && !create && m_unwritten.empty()) {  // nothing deferred
        change(m_entries);
        return;
    }
    // An entry outlives its file by an hour: a file being tried is away
    // under its claim meanwhile.
    const int64_t forgotten = static_cast<int64_t>(Platform::Time()) - kLongestDelay.count();
    std::vector<size_t> damaged;
    Entries entries;
    for (auto [name, entry] : ParseNote(bytes, &damaged)) {
        entry = Bounded(entry);
        struct stat st {};
        if (entry.due > forgotten || fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
            entries.emplace(name, entry);
    }
    if (!damaged.empty() && m_report) {
        std::string lines;
        for (const size_t line : damaged)
            lines += (lines.empty() ? "" : ", ") + std::to_string(line);
        m_report(path + (damaged.size() == 1 ? ": line " : ": lines ") + lines +
                 (damaged.size() == 1 ? " is" : " are") + " no retry entry and passed over");
    }
    ApplyUnwritten(entries);
    const Entries unchanged = entries;
    change(entries);
    const std::string written = FormatNote(entries);
    // A note made by a process of another user for itself alone (another
    // group or mode) is made again for both.
    replace = replace ||
              (exists && note && ((noted.st_mode & 0777) != kStateFileMode || noted.st_gid != folder.Group()));
    if ((written != bytes || replace) &&
        !folder.ReplaceFile(kStateFile, written, {kStateFileMode, Platform::MadeFor::Folder}, error)) {
        report(error);
        NoteUnwritten(unchanged, entries);
    } else {
        m_unwritten.clear();
    }
    m_entries = std::move(entries);
}

template <class Change>
void PickupRetries::UpdateUnlocked(const Platform::InstallFolder& folder, Change change)
{
    // The note is replaced whole, never written in place: read without the
    // lock, it is one writer's whole note. Read as under the lock, or not.
    std::string error, bytes;
    const Platform::UniqueFd note = folder ? folder.OpenFile(kStateFile, O_RDONLY, error) : Platform::UniqueFd();
    if (note && Platform::ReadCapped(note.Get(), kLargestNote, bytes)) {
        m_entries.clear();
        for (const auto& [name, entry] : ParseNote(bytes))
            m_entries.emplace(name, Bounded(entry));
        ApplyUnwritten(m_entries);
    } else if (folder && !note && errno == ENOENT) {
        m_entries.clear();
        ApplyUnwritten(m_entries);
    }
    ChangeUnwritten(m_entries, change);
}

template <class Change>
void PickupRetries::ChangeUnwritten(Entries& entries, Change change)
{
    const Entries unchanged = entries;
    change(entries);
    NoteUnwritten(unchanged, entries);
}

void PickupRetries::NoteUnwritten(const Entries& before, const Entries& after)
{
    for (const auto& [name, entry] : before)
        if (after.find(name) == after.end())
            m_unwritten[name] = std::nullopt;
    for (const auto& [name, entry] : after) {
        const auto was = before.find(name);
        if (was == before.end() || was->second.due != entry.due || was->second.delay != entry.delay)
            m_unwritten[name] = entry;
    }
}

void PickupRetries::ApplyUnwritten(Entries& entries) const
{
    for (const auto& [name, entry] : m_unwritten) {
        if (entry)
            entries[name] = *entry;
        else
            entries.erase(name);
    }
}

PickupRetries::Entry PickupRetries::Bounded(Entry entry)
{
    // Anyone who may drop a file here may write this note: no entry waits
    // longer than the longest delay.
    entry.delay = std::min<int64_t>(entry.delay, kLongestDelay.count());
    entry.due = std::min<int64_t>(entry.due, static_cast<int64_t>(Platform::Time()) + kLongestDelay.count());
    return entry;
}

}  // namespace SmtpSvc
