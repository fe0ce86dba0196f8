/*
 * Opens a file named by a path for reading without following a link that another user may change.
 * OpenFollowing opens the path's folder through InstallFolder::OfFile, then opens the last name
 * with O_NOFOLLOW. On ELOOP it reads the link and calls itself on the target, with one fewer hop
 * left out of kMostLinks. It keeps only a regular file, and in a folder others may change, only
 * one with a single link; every refusal goes through Refuse.
 */
#include "platform/fs/NamedFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

namespace Platform {
namespace {

// Links followed on the way to one file, as the kernel allows.
constexpr int kMostLinks = 40;

// Returns an empty descriptor, with `error` and errno both set, as every refusal below does.
UniqueFd Refuse(std::string& error, const std::string& why, int code)
{
    error = why;
    errno = code;
    return {};
}

// Whether a user other than root and this process's may change the names
// in the folder `folderFd`.
bool OthersMayChangeNames(int folderFd)
{
    struct stat folder {};
    // When the folder cannot be examined, it is treated as one that others may change, the
    // stricter case.
    if (::fstat(folderFd, &folder) != 0)
        return true;
    const bool ours = folder.st_uid == 0 || folder.st_uid == ::geteuid();
    return !ours || (folder.st_mode & (S_IWGRP | S_IWOTH)) != 0;
}

// The folder part of `osPath` ("." for a bare name).
std::string FolderOf(const std::string& osPath)
{
    const size_t slash = osPath.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : osPath.substr(0, slash);
}

UniqueFd OpenFollowing(const std::string& osPath, int linksLeft, std::string& error)
{
    std::string name, folderError;
    const InstallFolder folder = InstallFolder::OfFile(osPath, name, folderError);
    if (!folder) {
        // errno is saved here because building the message strings below may change it.
        const int code = errno;
        if (name.empty())
            return Refuse(error, "it names no file in a folder", code);
        return Refuse(error,
                      code == ELOOP ? "a folder on its way is a symbolic link another user may change, which is not "
                                      "followed"
                                    : "its folder cannot be opened: " + std::string(std::strerror(code)),
                      code);
    }
    int fd;
    do
        fd = ::openat(folder.Fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    while (fd < 0 && errno == EINTR);
    if (fd < 0 && errno == ELOOP) {
        // Each hop uses up one of kMostLinks; starting from 40, the 41st link in a chain is
        // refused with ELOOP.
        if (linksLeft == 0 || !MayFollowLink(folder.Fd(), name))
            return Refuse(error, "it is a symbolic link another user may change, which is not followed", ELOOP);
        char target[PATH_MAX];
        const ssize_t length = ::readlinkat(folder.Fd(), name.c_str(), target, sizeof target);
        // A result that fills the whole buffer may have been cut short, so it is refused with
        // ENAMETOOLONG rather than used.
        if (length <= 0 || static_cast<size_t>(length) >= sizeof target)
            return Refuse(error, "it is a symbolic link that cannot be read", length < 0 ? errno : ENAMETOOLONG);
        std::string to(target, static_cast<size_t>(length));
        // A relative target is taken from the link's own folder: "/home/u/m" leading to "x"
        // becomes "/home/u/x".
        if (to.front() != '/')
            to = FolderOf(osPath) + "/" + to;
        return OpenFollowing(to, linksLeft - 1, error);
    }
    if (fd < 0)
        return Refuse(error, std::strerror(errno), errno);
    // From here on, `held` closes the descriptor on every refusal.
    UniqueFd held(fd);
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return Refuse(error, std::strerror(errno), errno);
    if (S_ISDIR(st.st_mode))
        return Refuse(error, "it is a folder, not a file", EISDIR);
    if (!S_ISREG(st.st_mode))
        return Refuse(error, "it is no regular file (a FIFO, a device or a socket is not read)", EINVAL);
    // A file with several names is refused only where another user could have made that name.
    if (st.st_nlink > 1 && OthersMayChangeNames(folder.Fd()))
        return Refuse(error, "it has more than one name in a folder another user may change (a hard link is not read)",
                      EMLINK);
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    return held;
}

}  // namespace

UniqueFd OpenNamedFile(const std::string& osPath, std::string& error)
{
    return OpenFollowing(osPath, kMostLinks, error);
}

}  // namespace Platform
