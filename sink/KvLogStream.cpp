#include "sink/KvLogStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <string>
#include <utility>

#include "platform/win32/FileSystem.h"
#include "platform/fs/InstallFolder.h"
#include "platform/win32/WinError.h"

namespace {

// What the process's mask leaves of 0666, read without changing the mask
// (other threads make files meanwhile).
mode_t MaskedMode()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0)
            return 0666 & ~static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 0644;
}

}  // namespace

KvLogStream::~KvLogStream()
{
    Close();
}

bool KvLogStream::Open(const char* path, bool truncate)
{
    Close();
    return OpenInstead(path, truncate);
}

bool KvLogStream::OpenInstead(const char* path, bool truncate)
{
    if (!path || !*path) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    // The folder may be the service user's while root writes: a link, a
    // FIFO or a hard link at the name is not used. A file made here takes
    // its folder's group, and its owner when root makes it, and is writable
    // by that group: whoever writes today's log first (root running a
    // delivery by hand), the service goes on writing it.
    std::string osPath = Platform::ToOsPath(std::string_view(path));
    std::string name, error;
    const Platform::InstallFolder folder = Platform::InstallFolder::OfFile(osPath, name, error);
    Platform::UniqueFd file;
    if (folder)
        file = folder.OpenOrCreateFile(name, O_WRONLY | O_APPEND, {MaskedMode() | 0660, Platform::MadeFor::Folder},
                                       error);
    if (!file || (truncate && ::ftruncate(file.Get(), 0) != 0)) {
        m_lastError = Platform::Win32ErrorFromErrno(errno);
        return false;
    }
    Close();
    m_fd = file.Release();
    m_osPath = std::move(osPath);
    m_lastError = 0;
    return true;
}

void KvLogStream::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}

uint64_t KvLogStream::Size() const
{
    struct stat st {};
    if (m_fd < 0 || ::fstat(m_fd, &st) != 0)
        return 0;
    return static_cast<uint64_t>(st.st_size);
}

bool KvLogStream::Write(std::string_view bytes)
{
    if (m_fd < 0)
        return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(m_fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            m_lastError = Platform::Win32ErrorFromErrno(errno);
            return false;
        }
        if (n == 0) {
            m_lastError = ERROR_WRITE_FAULT;
            return false;
        }
        done += static_cast<size_t>(n);
    }
    return true;
}

bool KvLogStream::IsSameFile(const char* path) const
{
    struct stat open {};
    struct stat named {};
    if (m_fd < 0 || !path || ::fstat(m_fd, &open) != 0)
        return false;
    const std::string osPath = Platform::ToOsPath(std::string_view(path));
    if (::lstat(osPath.c_str(), &named) != 0)
        return false;
    return open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}

bool KvLogStream::IsStillAtItsPath() const
{
    struct stat open {};
    struct stat named {};
    if (m_fd < 0 || ::fstat(m_fd, &open) != 0)
        return false;
    std::string name, error;
    const Platform::InstallFolder folder = Platform::InstallFolder::OfFile(m_osPath, name, error);
    return folder && ::fstatat(folder.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           open.st_dev == named.st_dev && open.st_ino == named.st_ino;
}
