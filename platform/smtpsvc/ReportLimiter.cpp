#include "platform/smtpsvc/ReportLimiter.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <sstream>
#include <vector>

#include "base/KvFsPathT.h"
#include "platform/cdo/PickupFile.h"
#include "platform/win32/Clock.h"
#include "platform/win32/FileSystem.h"
#include "platform/fs/FolderTree.h"
#include "platform/fs/InstallFolder.h"

namespace SmtpSvc {
namespace {

// Far more than kMostPerInterval lines of the note.
constexpr size_t kMostBytes = 4096;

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

ReportLimiter::ReportLimiter(std::string stateFile)
    : m_stateFile(std::move(stateFile)), m_lockWait(std::make_unique<LockWaitBudget>(LockWaitBudget::kRunBound))
{
}

std::string ReportLimiter::DefaultStateFile()
{
    return Platform::GetPickupFolder() + "/.reported-problems";
}

bool ReportLimiter::Admit(const std::string& problem, std::string* held) const
{
    // The pickup folder is the service user's, and root may run this: the
    // note is reached through its folder's descriptor, never through a link,
    // a FIFO or a hard link, and read no further than its few lines.
    const std::string path = Platform::ToOsPath(m_stateFile);
    std::string name, error;
    Platform::InstallFolder folder = Platform::InstallFolder::OfFile(path, name, error);
    if (!folder && errno == ENOENT &&
        Platform::OpenOrMakeFolder(Platform::ToOsPath(KvFsPathA(m_stateFile.c_str()).GetFolder().view()), error))
        folder = Platform::InstallFolder::OfFile(path, name, error);
    if (!folder)
        return true;
    const Platform::UniqueFd file =
        folder.OpenOrCreateFile(name, O_RDWR, {0660, Platform::MadeFor::Folder}, error);
    if (!file)
        return true;
    const int fd = file.Get();
    const LockWaitBudget::Result locked = m_lockWait->Lock(fd);
    if (locked != LockWaitBudget::Result::Taken) {
        if (locked == LockWaitBudget::Result::RanOut && held)
            *held = m_stateFile + " is held by another process (a process of the service that hangs?) for longer than " +
                    m_lockWait->TotalText() +
                    " in all; it is waited for no longer, and problems go to the system log each time meanwhile";
        return true;
    }
    const int64_t now = Platform::Time();
    const uint64_t hash = HashOf(problem);
    std::string bytes;
    if (!Platform::ReadCapped(fd, kMostBytes, bytes))
        bytes.clear();  // damaged: started afresh
    std::vector<Noted> noted = StillNoted(bytes, now);
    bool admit = noted.size() < kMostPerInterval;
    for (const Noted& entry : noted)
        admit = admit && entry.hash != hash;
    if (admit)
        noted.push_back({now, hash});
    bytes.clear();
    for (const Noted& entry : noted) {
        char line[64];
        std::snprintf(line, sizeof line, "%" PRId64 " %016" PRIx64 "\n", entry.time, entry.hash);
        bytes += line;
    }
    if (ftruncate(fd, 0) == 0 && pwrite(fd, bytes.data(), bytes.size(), 0) < 0) {
        // A note that cannot be kept only lets the problem in again.
    }
    return admit;
}

}  // namespace SmtpSvc
