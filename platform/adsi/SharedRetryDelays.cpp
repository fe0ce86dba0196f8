#include "platform/adsi/SharedRetryDelays.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <vector>

#include "platform/win32/Clock.h"
#include "platform/win32/ReplaceFile.h"

namespace Adsi {
namespace {

constexpr size_t kMaxFileSize = 64 * 1024;

struct Line {
    long long until = 0;
    HRESULT hr = 0;
    std::string uri;
    std::string words;
    std::string text;
};

std::vector<Line> ReadLines(const std::string& file)
{
    std::vector<Line> lines;
    std::ifstream in(file, std::ios::binary);
    std::string text;
    size_t read = 0;
    while (in && std::getline(in, text) && (read += text.size() + 1) <= kMaxFileSize) {
        std::istringstream fields(text);
        Line line;
        std::string until, hr;
        if (!std::getline(fields, until, '\t') || !std::getline(fields, hr, '\t') ||
            !std::getline(fields, line.uri, '\t') || !std::getline(fields, line.words))
            continue;
        try {
            line.until = std::stoll(until);
            line.hr = static_cast<HRESULT>(std::stoul(hr, nullptr, 16));
        } catch (...) {
            continue;
        }
        // Only a failure is waited out: a line that says otherwise is not ours.
        if (!FAILED(line.hr) || line.until <= 0)
            continue;
        line.text = text;
        lines.push_back(std::move(line));
    }
    return lines;
}

// Tabs and line breaks would end a field or a line.
std::string OneLine(std::string text)
{
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r')
            c = ' ';
    return text;
}

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
}

}  // namespace

std::optional<SharedRetryDelays::Noted> SharedRetryDelays::Find(const std::string& uri) const
{
    if (m_file.empty())
        return std::nullopt;
    for (const Line& line : ReadLines(m_file))
        if (line.uri == uri)
            return Noted{DirectoryStatus::Error(line.hr, line.words),
                         line.until - static_cast<long long>(Platform::Time())};
    return std::nullopt;
}

void SharedRetryDelays::Note(const std::string& uri, const DirectoryStatus& failure, int seconds)
{
    if (m_file.empty() || seconds <= 0)
        return;
    char hr[16];
    std::snprintf(hr, sizeof hr, "%08x", static_cast<unsigned>(failure.hr));
    Rewrite(uri, std::to_string(static_cast<long long>(Platform::Time()) + seconds) + "\t" + hr + "\t" + OneLine(uri) +
                     "\t" + OneLine(failure.message));
}

void SharedRetryDelays::Forget(const std::string& uri)
{
    if (!m_file.empty())
        Rewrite(uri, std::string());
}

void SharedRetryDelays::Rewrite(const std::string& uri, const std::string& newLine)
{
    const long long now = static_cast<long long>(Platform::Time());
    std::string text;
    for (const Line& line : ReadLines(m_file))
        if (line.uri != uri && line.until > now)
            text += line.text + "\n";
    if (!newLine.empty())
        text += newLine + "\n";
    const bool existed = ::access(m_file.c_str(), F_OK) == 0;
    if (!Platform::ReplaceFileAtomically(m_file, text, 0660))
        return;
    // A new file belongs to the installation, not to whoever ran first (root
    // running a delivery by hand): its folder's owner and group.
    // Where that cannot be done, the process's own group stays.
    struct stat folder {};
    if (!existed && ::stat(FolderOf(m_file).c_str(), &folder) == 0)
        (void)!::chown(m_file.c_str(), geteuid() == 0 ? folder.st_uid : static_cast<uid_t>(-1), folder.st_gid);
}

}  // namespace Adsi
