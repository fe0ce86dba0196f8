#include "sink/KvLogStream.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/FileSystem.h"
#include "platform/win32/WinError.h"

namespace {

// A file made here takes its folder's group, and its owner when root makes
// it, and is writable by that group: whoever writes today's log first (root
// running a delivery by hand), the service goes on writing it.
void ShareWithFolder(int fd, const std::string& osPath)
{
    const size_t slash = osPath.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : osPath.substr(0, slash);
    struct stat folderStat {};
    struct stat made {};
    if (::stat(folder.c_str(), &folderStat) != 0 || ::fstat(fd, &made) != 0)
        return;
    if (::geteuid() == 0) {
        if (::fchown(fd, folderStat.st_uid, folderStat.st_gid) != 0)
            return;
    } else if (made.st_gid != folderStat.st_gid && ::fchown(fd, static_cast<uid_t>(-1), folderStat.st_gid) != 0) {
        return;  // not of the folder's group: the file stays the maker's
    }
    // After the owner: a change of owner may clear mode bits.
    (void)!::fchmod(fd, (made.st_mode & 0777) | 0660);
}

}  // namespace

KvLogStream::~KvLogStream()
{
    Close();
}

bool KvLogStream::Open(const char* path, bool truncate)
{
    Close();
    if (!path || !*path) {
        m_lastError = ERROR_INVALID_PARAMETER;
        return false;
    }
    int flags = O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW;
    if (truncate)
        flags |= O_TRUNC;
    const std::string osPath = Platform::ToOsPath(std::string_view(path));
    int fd;
    bool made = false;
    do {
        // Made here, or found there.
        fd = ::open(osPath.c_str(), flags | O_EXCL, 0666);
        made = fd >= 0;
        if (fd < 0 && errno == EEXIST)
            fd = ::open(osPath.c_str(), flags, 0666);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        m_lastError = Platform::Win32ErrorFromErrno(errno);
        return false;
    }
    if (made)
        ShareWithFolder(fd, osPath);
    m_fd = fd;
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
