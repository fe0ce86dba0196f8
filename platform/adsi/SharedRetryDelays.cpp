#include "platform/adsi/SharedRetryDelays.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <set>

#include "platform/win32/Clock.h"
#include "platform/fs/FileStamp.h"
#include "platform/fs/InstallFolder.h"

namespace Adsi {

struct SharedRetryDelays::Line {
    long long until = 0;
    HRESULT hr = 0;
    std::string uri;
    std::string settings;
    std::string words;
    std::string text;
};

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
    std::vector<Line> lines;
    if (m_file.empty() || !ReadLines(lines))
        return std::nullopt;
    for (const Line& line : lines)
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
    Rewrite(uri, std::to_string(static_cast<long long>(Platform::Time()) + seconds) + "\t" + hr + "\t" +
                     OneLine(uri) + "\t" + OneLine(settings) + "\t" + OneLine(failure.message.substr(0, kMaxWords)));
}

void SharedRetryDelays::Forget(const std::string& uri)
{
    if (!m_file.empty())
        Rewrite(uri, std::string());
}

void SharedRetryDelays::Rewrite(const std::string& uri, const std::string& newLine)
{
    std::vector<Line> lines;
    if (!ReadLines(lines))
        return;
    const long long now = static_cast<long long>(Platform::Time());
    std::vector<const std::string*> kept;
    size_t size = newLine.empty() ? 0 : newLine.size() + 1;
    if (size > kMaxFileSize)
        return;  // a server named longer than the file may be: kept in this process only
    for (const Line& line : lines)
        if (line.uri != uri && line.until > now) {
            kept.push_back(&line.text);
            size += line.text.size() + 1;
        }
    // Oldest first: they go first when the file would pass its cap.
    size_t first = 0;
    while (size > kMaxFileSize)
        size -= kept[first++]->size() + 1;
    std::string text;
    text.reserve(size);
    for (size_t i = first; i < kept.size(); ++i)
        text += *kept[i] + "\n";
    if (!newLine.empty())
        text += newLine + "\n";
    Platform::InstallFolder folder;
    std::string name, error;
    if (!OpenFolder(m_file, folder, name, error))
        return;
    // The installation's: its folder's group (and owner, when root writes),
    // so the service and root each may read and replace it.
    Platform::Making making;
    making.mode = 0660;
    making.owner = Platform::MadeFor::Folder;
    if (!folder.ReplaceFile(name, text, making, error))
        ReportOnce(error);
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
