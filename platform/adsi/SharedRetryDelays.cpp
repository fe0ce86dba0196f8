#include "platform/adsi/SharedRetryDelays.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <system_error>
#include <thread>

#include "platform/win32/Clock.h"
#include "platform/fs/FileStamp.h"
#include "platform/fs/InstallFolder.h"

namespace Adsi {

namespace {

// A server's words are cut here: a line is about one server, not a log.
constexpr size_t kMaxWords = 1024;

// Tabs and line breaks would end a field or a line.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::string Describe(const std::string& why)
{
    return "Directory: the servers' shared retry state is not used: " + why +
           "; each process waits again for a server that does not answer until it is mended";
}

// Once per process and problem, on standard error and in the system log:
// every message would say it again.
void ReportOnce(const std::string& why)
{
    static std::mutex mutex;
    static std::set<std::string>* reported = new std::set<std::string>;
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!reported->insert(why).second)
            return;
    }
    ReportDirectoryProblem(Describe(why) + ".");
}

enum class LockTaken { Yes, NotInTime, Failed };

// flock(LOCK_EX) on `fd`, waited for at most `wait` in the kernel's queue
// of waiters, so that a process taking the lock again and again cannot keep
// this one out. A wait given up leaves its thread, which lets the lock go
// as soon as it gets it: the open file is then its alone.
LockTaken TakeLock(int fd, std::chrono::milliseconds wait)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
        return LockTaken::Yes;
    if (errno != EWOULDBLOCK && errno != EINTR)
        return LockTaken::Failed;
    if (wait.count() <= 0)
        return LockTaken::NotInTime;
    struct Waiting {
        std::mutex mutex;
        std::condition_variable ended;
        bool done = false;
        int error = 0;  // of flock; 0 when it was taken
    };
    const auto waiting = std::make_shared<Waiting>();
    const int same = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);  // the same open file, so the same lock
    if (same < 0)
        return LockTaken::Failed;
    try {
        std::thread([waiting, same] {
            int rc;
            while ((rc = ::flock(same, LOCK_EX)) != 0 && errno == EINTR) {
            }
            const int error = rc == 0 ? 0 : errno;
            ::close(same);
            const std::lock_guard<std::mutex> guard(waiting->mutex);
            waiting->done = true;
            waiting->error = error;
            waiting->ended.notify_all();
        }).detach();
    } catch (const std::system_error&) {
        ::close(same);
        return LockTaken::Failed;
    }
    std::unique_lock<std::mutex> lock(waiting->mutex);
    if (!waiting->ended.wait_for(lock, wait, [&] { return waiting->done; }))
        return LockTaken::NotInTime;
    errno = waiting->error;
    return waiting->error == 0 ? LockTaken::Yes : LockTaken::Failed;
}

// What the passes of this process learnt while a Hold lives, by file.
struct Held {
    std::mutex mutex;
    int holds = 0;
    std::map<std::string, std::map<std::string, std::string>> changes;
};

Held& HeldBack()
{
    static Held* held = new Held;  // used by threads until the process ends
    return *held;
}

// `later` laid over `earlier`: the newer line of a uri wins.
void LayOver(std::map<std::string, std::string>& earlier, std::map<std::string, std::string>&& later)
{
    for (auto& [uri, line] : later)
        earlier[uri] = std::move(line);
}

// The folder of `file` and the file in it; false (with errno and `error`)
// when the folder cannot be used.
bool OpenFolder(const std::string& file, Platform::InstallFolder& folder, std::string& name, std::string& error)
{
    folder = Platform::InstallFolder::OfFile(file, name, error);
    return static_cast<bool>(folder);
}

// until TAB hr TAB uri TAB settings TAB words: `fields` gets the last three.
bool ParseLine(const std::string& text, long long& until, HRESULT& hr, std::string fields[3])
{
    size_t at = 0;
    std::string parts[4];
    for (std::string& part : parts) {
        const size_t tab = text.find('\t', at);
        if (tab == std::string::npos)
            return false;
        part = text.substr(at, tab - at);
        at = tab + 1;
    }
    try {
        size_t used = 0;
        until = std::stoll(parts[0], &used);
        if (used != parts[0].size())
            return false;
        hr = static_cast<HRESULT>(std::stoul(parts[1], &used, 16));
        if (used != parts[1].size())
            return false;
    } catch (...) {
        return false;
    }
    fields[0] = parts[2];
    fields[1] = parts[3];
    fields[2] = text.substr(at);
    return true;
}

}  // namespace

bool SharedRetryDelays::ReadLines(std::vector<Line>& lines) const
{
    lines.clear();
    Platform::InstallFolder folder;
    std::string name, error;
    if (!OpenFolder(m_file, folder, name, error)) {
        // No Temp folder: nothing is shared, which "check" names.
        if (errno != ENOENT)
            ReportOnce(error);
        return false;
    }
    const Platform::UniqueFd fd = folder.OpenFile(name, O_RDONLY, error);
    if (!fd) {
        if (errno == ENOENT)
            return true;
        ReportOnce(error);
        return false;
    }
    // A file over the cap (written by something else) is read from its end,
    // where the newest lines are.
    struct stat st {};
    if (::fstat(fd.Get(), &st) != 0)
        return false;
    const bool cut = st.st_size > static_cast<off_t>(kMaxFileSize);
    if (cut && ::lseek(fd.Get(), st.st_size - static_cast<off_t>(kMaxFileSize), SEEK_SET) < 0)
        return false;
    std::string bytes;
    if (!Platform::ReadCapped(fd.Get(), kMaxFileSize, bytes)) {
        if (errno != EFBIG)  // it grew while it was read: taken as empty, and cut back when written
            return false;
        bytes.clear();
    }
    size_t at = 0;
    if (cut)
        at = bytes.find('\n') == std::string::npos ? bytes.size() : bytes.find('\n') + 1;
    // Only whole lines: a last one without its line break is cut off.
    for (size_t end; (end = bytes.find('\n', at)) != std::string::npos; at = end + 1) {
        Line line;
        line.text = bytes.substr(at, end - at);
        std::string fields[3];
        if (!ParseLine(line.text, line.until, line.hr, fields))
            continue;
        line.uri = fields[0];
        line.settings = fields[1];
        line.words = fields[2];
        // Only a failure is waited out: a line that says otherwise is not ours.
        if (!FAILED(line.hr) || line.until <= 0)
            continue;
        lines.push_back(std::move(line));
    }
    return true;
}

std::optional<SharedRetryDelays::Noted> SharedRetryDelays::Find(const std::string& uri,
                                                               const std::string& settings) const
{
    if (m_file.empty())
        return std::nullopt;
    const std::lock_guard<std::mutex> guard(m_mutex);
    if (!m_read) {
        std::vector<Line> lines;
        if (!ReadLines(lines))
            return std::nullopt;  // read again by the next Find
        m_read = std::move(lines);
    }
    for (const Line& line : *m_read)
        if (line.uri == uri)
            return Noted{DirectoryStatus::Error(line.hr, line.words),
                         line.until - static_cast<long long>(Platform::Time()), line.settings == settings};
    return std::nullopt;
}

void SharedRetryDelays::Note(const std::string& uri, const std::string& settings, const DirectoryStatus& failure,
                             int seconds)
{
    if (m_file.empty() || seconds <= 0)
        return;
    char hr[16];
    std::snprintf(hr, sizeof hr, "%08x", static_cast<unsigned>(failure.hr));
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_changes[uri] = std::to_string(static_cast<long long>(Platform::Time()) + seconds) + "\t" + hr + "\t" +
                     OneLine(uri) + "\t" + OneLine(settings) + "\t" +
                     OneLine(failure.message.substr(0, kMaxWords));
}

void SharedRetryDelays::Forget(const std::string& uri)
{
    if (m_file.empty())
        return;
    const std::lock_guard<std::mutex> guard(m_mutex);
    m_changes[uri].clear();
}

void SharedRetryDelays::Flush()
{
    std::map<std::string, std::string> changes;
    {
        const std::lock_guard<std::mutex> guard(m_mutex);
        m_read.reset();
        changes.swap(m_changes);
    }
    {
        Held& held = HeldBack();
        const std::lock_guard<std::mutex> guard(held.mutex);
        if (held.holds > 0) {
            LayOver(held.changes[m_file], std::move(changes));
            return;
        }
        // What a hold could not write goes with this pass.
        if (const auto it = held.changes.find(m_file); it != held.changes.end()) {
            LayOver(it->second, std::move(changes));
            changes = std::move(it->second);
            held.changes.erase(it);
        }
    }
    if (changes.empty() || Rewrite(changes))
        return;
    // Kept for the next pass, under what was learnt since.
    const std::lock_guard<std::mutex> guard(m_mutex);
    LayOver(changes, std::move(m_changes));
    m_changes.swap(changes);
}

bool SharedRetryDelays::Rewrite(const std::map<std::string, std::string>& changes)
{
    Platform::InstallFolder folder;
    std::string name, error;
    if (!OpenFolder(m_file, folder, name, error)) {
        if (errno != ENOENT)
            ReportOnce(error);
        return true;  // nothing is shared: nothing to keep for later
    }
    // The installation's: its folder's group (and owner, when root writes),
    // so the service and root each may read and replace it.
    Platform::Making making;
    making.mode = 0660;
    making.owner = Platform::MadeFor::Folder;
    const Platform::UniqueFd lock = folder.OpenOrCreateFile(name + ".lock", O_RDWR, making, error);
    if (!lock) {
        ReportOnce(error);
        return true;
    }
    switch (TakeLock(lock.Get(), m_lockRanOut ? std::chrono::milliseconds(0) : kLockWait)) {
    case LockTaken::Yes:
        m_lockRanOut = false;
        break;
    case LockTaken::NotInTime:
        if (!m_lockRanOut)
            ReportOnce(folder.Path() + "/" + name + ".lock is held by another process (one that hangs?) for longer "
                       "than " + std::to_string(kLockWait.count() / 1000) + " s; it is only tried from now on");
        m_lockRanOut = true;
        return false;
    case LockTaken::Failed:
        ReportOnce(folder.Path() + "/" + name + ".lock cannot be locked: " + std::strerror(errno));
        return true;
    }

    std::vector<Line> lines;
    if (!ReadLines(lines))
        return true;
    const long long now = static_cast<long long>(Platform::Time());
    std::vector<const std::string*> kept;
    size_t size = 0;
    for (const Line& line : lines)
        if (!changes.contains(line.uri) && line.until > now) {
            kept.push_back(&line.text);
            size += line.text.size() + 1;
        }
    // A server named longer than the file may be is kept in this process only.
    for (const auto& [uri, line] : changes)
        if (!line.empty() && line.size() < kMaxFileSize) {
            kept.push_back(&line);
            size += line.size() + 1;
        }
    // Oldest first: they go first when the file would pass its cap.
    size_t first = 0;
    while (size > kMaxFileSize)
        size -= kept[first++]->size() + 1;
    std::string text;
    text.reserve(size);
    for (size_t i = first; i < kept.size(); ++i)
        text += *kept[i] + "\n";
    if (!folder.ReplaceFile(name, text, making, error))
        ReportOnce(error);
    return true;
}

SharedRetryDelays::Hold::Hold()
{
    Held& held = HeldBack();
    const std::lock_guard<std::mutex> guard(held.mutex);
    ++held.holds;
}

SharedRetryDelays::Hold::~Hold()
{
    Held& held = HeldBack();
    std::map<std::string, std::map<std::string, std::string>> changes;
    {
        const std::lock_guard<std::mutex> guard(held.mutex);
        if (--held.holds > 0)
            return;
        changes.swap(held.changes);
    }
    for (auto& [file, lines] : changes) {
        SharedRetryDelays shared(file);
        {
            const std::lock_guard<std::mutex> guard(shared.m_mutex);
            shared.m_changes = std::move(lines);
        }
        shared.Flush();  // what it cannot write waits for the next pass on the file
        const std::lock_guard<std::mutex> guard(shared.m_mutex);
        if (!shared.m_changes.empty()) {
            const std::lock_guard<std::mutex> heldGuard(held.mutex);
            LayOver(shared.m_changes, std::move(held.changes[file]));
            held.changes[file] = std::move(shared.m_changes);
        }
    }
}

std::string SharedRetryDelays::Problem(const std::string& file)
{
    Platform::InstallFolder folder;
    std::string name, error;
    if (!OpenFolder(file, folder, name, error))
        return errno == ENOENT ? std::string() : Describe(error);
    if (!folder.OpenFile(name, O_RDONLY, error) && errno != ENOENT)
        return Describe(error);
    return {};
}

std::string ConnectionSettings(const std::string& uri, const DirectoryConfig& config)
{
    // A file by its path and its version: a file mended in place counts too.
    auto file = [](const std::string& path) {
        if (path.empty())
            return std::string("-\n");
        const Platform::FileStamp stamp = Platform::GetFileStamp(path);
        char version[160];
        std::snprintf(version, sizeof version, "%d %llu %llu %lld %lld.%lld %lld.%lld", stamp.exists ? 1 : 0,
                      static_cast<unsigned long long>(stamp.device), static_cast<unsigned long long>(stamp.inode),
                      static_cast<long long>(stamp.size), stamp.modifiedSec, stamp.modifiedNsec, stamp.changedSec,
                      stamp.changedNsec);
        return path + "\t" + version + "\n";
    };
    const bool tls = uri.starts_with("ldaps://") || (config.startTls && uri.starts_with("ldap://"));
    std::string text = uri + "\n" + (config.startTls ? "StartTls" : "-") + "\n";
    if (tls)
        text += file(config.tlsCaFile) + file(config.tlsCertFile) + file(config.tlsKeyFile);
    text += std::to_string(static_cast<int>(config.bindMethod)) + "\n" + config.bindDn + "\n" +
            file(config.passwordFile) + std::to_string(config.networkTimeoutSeconds) + " " +
            std::to_string(config.searchTimeoutSeconds);
    // FNV-1a: short, and enough to tell one setting from another.
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(hash));
    return hex;
}

}  // namespace Adsi
