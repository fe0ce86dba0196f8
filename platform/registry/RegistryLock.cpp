#include "platform/registry/RegistryLock.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace Platform {
namespace {

// A lock file nobody but this user may open: regular, one name, its own, no
// group or other permission.
bool IsPrivateLock(const struct stat& st)
{
    return S_ISREG(st.st_mode) && st.st_nlink == 1 && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// A new private lock file renamed over whatever is at `lockPath`; false
// with errno.
bool ReplaceLockFile(const std::string& lockPath)
{
    std::string temporary = lockPath + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);  // 0600, O_EXCL
    if (fd < 0)
        return false;
    close(fd);
    if (rename(temporary.c_str(), lockPath.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    return true;
}

// The lock file of the registry file, private to this user; -1 with errno.
int OpenLockFile(const std::string& lockPath)
{
    for (int replaced = 0; replaced < 3; ++replaced) {
        UniqueFd fd(open(lockPath.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600));
        struct stat st {};
        if (fd && fstat(fd.Get(), &st) == 0 && IsPrivateLock(st))
            return fd.Release();
        if (!fd && errno != ELOOP)
            return -1;
        // Another user may hold what is there: it is replaced, not used.
        if (!ReplaceLockFile(lockPath))
            return -1;
    }
    errno = EAGAIN;
    return -1;
}

bool SameFile(int fd, const std::string& path)
{
    struct stat held {}, named {};
    return fstat(fd, &held) == 0 && lstat(path.c_str(), &named) == 0 && held.st_dev == named.st_dev &&
           held.st_ino == named.st_ino;
}

}  // namespace

bool RegistryLock::Take(const std::string& path, std::chrono::milliseconds wait, std::string& problem)
{
    const std::string lockPath = path + ".lock";
    const auto end = std::chrono::steady_clock::now() + wait;
    for (;;) {
        m_fd.Reset(OpenLockFile(lockPath));
        if (!m_fd) {
            problem = "its lock file " + lockPath + " cannot be made or opened: " + std::strerror(errno);
            return false;
        }
        int locked;
        while ((locked = flock(m_fd.Get(), LOCK_EX | LOCK_NB)) != 0 && (errno == EWOULDBLOCK || errno == EINTR) &&
               std::chrono::steady_clock::now() < end)
            poll(nullptr, 0, 10);
        if (locked != 0) {
            const int error = errno;
            problem = error == EWOULDBLOCK
                          ? "its lock file " + lockPath + " is held by another process for longer than " +
                                (wait.count() % 1000 ? std::to_string(wait.count()) + " ms"
                                                     : std::to_string(wait.count() / 1000) + " s") +
                                "; nothing is written"
                          : "its lock file " + lockPath + " cannot be locked: " + std::strerror(error);
            m_fd.Reset();
            errno = error;
            return false;
        }
        // Replaced while we waited (an old lock file made private): the
        // writers meet on the file that is there now.
        if (SameFile(m_fd.Get(), lockPath))
            return true;
        if (std::chrono::steady_clock::now() >= end) {
            problem = "its lock file " + lockPath + " is replaced again and again; nothing is written";
            m_fd.Reset();
            errno = EWOULDBLOCK;
            return false;
        }
    }
}

}  // namespace Platform
