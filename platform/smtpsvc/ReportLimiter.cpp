#include "platform/smtpsvc/ReportLimiter.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <vector>

#include "base/KvFolders.h"
#include "platform/cdo/PickupFile.h"
#include "platform/win32/Clock.h"
#include "platform/win32/FileSystem.h"

namespace SmtpSvc {
namespace {

struct Noted {
    int64_t time;
    uint64_t hash;
};

// FNV-1a: the state file keeps no text of a problem.
uint64_t HashOf(const std::string& text)
{
    uint64_t hash = 14695981039346656037ull;
    for (const unsigned char c : text) {
        hash ^= c;
        hash *= 1099511628211ull;
    }
    return hash;
}

std::string ReadAll(int fd)
{
    std::string bytes;
    char buffer[4096];
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0)
        bytes.append(buffer, static_cast<size_t>(n));
    return bytes;
}

// The lines "<seconds> <hash in hex>" that are still within the interval;
// anything else in the file is dropped.
std::vector<Noted> StillNoted(const std::string& bytes, int64_t now)
{
    std::vector<Noted> noted;
    std::istringstream lines(bytes);
    std::string line;
    while (std::getline(lines, line)) {
        Noted entry{};
        if (std::sscanf(line.c_str(), "%" SCNd64 " %" SCNx64, &entry.time, &entry.hash) == 2 && entry.time <= now &&
            now - entry.time < ReportLimiter::kInterval.count())
            noted.push_back(entry);
    }
    return noted;
}

}  // namespace

ReportLimiter::ReportLimiter(std::string stateFile) : m_stateFile(std::move(stateFile)) {}

std::string ReportLimiter::DefaultStateFile()
{
    return Platform::GetPickupFolder() + "/.reported-problems";
}

bool ReportLimiter::Admit(const std::string& problem) const
{
    const std::string path = Platform::ToOsPath(m_stateFile);
    int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    const std::string folder = KvFsPathA(m_stateFile.c_str()).GetFolder().str();
    if (fd < 0 && errno == ENOENT && CreateFolderTree(folder.c_str()))
        fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return true;
    if (flock(fd, LOCK_EX) != 0) {
        close(fd);
        return true;
    }
    const int64_t now = Platform::Time();
    const uint64_t hash = HashOf(problem);
    std::vector<Noted> noted = StillNoted(ReadAll(fd), now);
    bool admit = noted.size() < kMostPerInterval;
    for (const Noted& entry : noted)
        admit = admit && entry.hash != hash;
    if (admit)
        noted.push_back({now, hash});
    std::string bytes;
    for (const Noted& entry : noted) {
        char line[64];
        std::snprintf(line, sizeof line, "%" PRId64 " %016" PRIx64 "\n", entry.time, entry.hash);
        bytes += line;
    }
    if (ftruncate(fd, 0) == 0 && pwrite(fd, bytes.data(), bytes.size(), 0) < 0) {
        // A note that cannot be kept only lets the problem in again.
    }
    close(fd);
    return admit;
}

}  // namespace SmtpSvc
