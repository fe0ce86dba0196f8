#include "platform/fs/ReplaceFile.h"

#include <fcntl.h>
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "platform/fs/InstallFolder.h"

namespace Platform {
namespace {

std::string FolderOf(const std::string& path)
{
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string GroupName(gid_t gid)
{
    const struct group* entry = ::getgrgid(gid);
    return entry ? entry->gr_name : std::to_string(gid);
}

// The file a chain of symbolic links ends at: a link is kept as it is and
// its target replaced. A path that is no link is its own target.
bool FollowLinks(std::string& path)
{
    for (int hop = 0; hop < 40; ++hop) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return true;
        char target[PATH_MAX];
        const ssize_t length = ::readlink(path.c_str(), target, sizeof target);
        if (length < 0)
            return false;
        if (static_cast<size_t>(length) == sizeof target) {
            errno = ENAMETOOLONG;
            return false;
        }
        const std::string next(target, static_cast<size_t>(length));
        path = !next.empty() && next.front() == '/' ? next : FolderOf(path) + "/" + next;
    }
    errno = ELOOP;
    return false;
}

ReplaceFileResult Failure(int error, std::string problem)
{
    if (error == 0)
        error = EIO;  // a failure never reads as success
    return {error, std::move(problem) + ": " + std::strerror(error), {}};
}

}  // namespace

ReplaceFileResult ReplaceFileAtomically(const std::string& givenPath, std::string_view bytes, mode_t newFileMode)
{
    std::string osPath = givenPath;
    if (!FollowLinks(osPath))
        return Failure(errno, "cannot follow the link '" + givenPath + "'");
    const std::string folder = FolderOf(osPath);
    struct stat old {};
    const bool replacing = ::stat(osPath.c_str(), &old) == 0;

    std::string temporary = osPath + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == EACCES || error == EPERM || error == EROFS)
            return Failure(error, "the folder '" + folder + "' cannot be written, and '" + osPath +
                                      "' is replaced by a new file made there (write access to the file alone "
                                      "is not enough)");
        return Failure(error, "cannot make a new file in the folder '" + folder + "'");
    }
    auto fail = [&](int error, std::string problem) {
        ::close(fd);
        ::unlink(temporary.c_str());
        return Failure(error, std::move(problem));
    };

    mode_t mode = newFileMode & 07777;
    if (replacing) {
        mode = old.st_mode & 07777;
        // The owner where this process may give it away (root); the group
        // always, since the service may read the file through it. The new
        // file's own are compared: a setgid folder gives it the folder's group.
        struct stat made {};
        if (::fstat(fd, &made) != 0) {
            const int error = errno;
            return fail(error, "cannot read back a new file in '" + folder + "'");
        }
        if (old.st_uid != made.st_uid || old.st_gid != made.st_gid) {
            if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
                const int error = errno;  // before the group's name is looked up
                return fail(error, "cannot give the new '" + osPath + "' the group '" + GroupName(old.st_gid) +
                                       "' of the old one (only its members may save it)");
            }
        }
    }
    // After the owner: a change of owner clears the set-id bits.
    if (::fchmod(fd, mode) != 0) {
        const int error = errno;
        return fail(error, "cannot set the mode of a new file in '" + folder + "'");
    }
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        const int error = errno;
        return fail(error, "cannot write a new file in '" + folder + "'");
    }
    if (::close(fd) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failure(error, "cannot write a new file in '" + folder + "'");
    }
    if (::rename(temporary.c_str(), osPath.c_str()) != 0) {
        const int error = errno;
        ::unlink(temporary.c_str());
        return Failure(error, "cannot rename a new file to '" + osPath + "'");
    }
    // The rename itself lasts only once the folder is on disk; readers see
    // the new file already, so a failed sync is no failed replacement.
    const int folderFd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const int synced = folderFd < 0 ? -1 : ::fsync(folderFd);
    const int error = errno;
    if (folderFd >= 0)
        ::close(folderFd);
    if (synced != 0 && error != EINVAL) {
        ReplaceFileResult result;
        result.warning = "'" + osPath + "' is replaced, but the folder '" + folder + "' cannot be synced (" +
                         std::strerror(error) + "): a crash of the machine now may bring back the old file";
        return result;
    }
    return {};
}

}  // namespace Platform
