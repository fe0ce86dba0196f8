/*
 * Opens or inspects a folder path with a single walk that Walk shares. OpenOrMakeFolder calls it
 * with make set, and LookAtFolder calls it without. Walk first tries InstallFolder::Open on the
 * whole path. On ENOENT it uses PathNames to open each prefix in turn, stopping at the last folder
 * that exists. It then refuses a name that exists but leads nowhere, and either reports whether
 * that folder is writable or makes the missing names through the descriptor of the folder above.
 * Each failure sets both errno and the error text.
 */
#include "platform/fs/FolderTree.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace Platform {
namespace {

// A path as the folder it starts from ("/" or ".") and the names below it.
struct PathNames {
    std::string start;
    std::vector<std::string> names;

    // Empty and "." segments are dropped, and ".." is kept as a name. For example, "/a//b/./c/"
    // gives start "/" and names {a, b, c}, while "x/y" gives start "." and names {x, y}.
    explicit PathNames(const std::string& osPath) : start(!osPath.empty() && osPath.front() == '/' ? "/" : ".")
    {
        // The loop runs while at <= size so that the last segment, which has no '/' after it, is
        // still taken.
        for (size_t at = 0; at <= osPath.size();) {
            const size_t end = std::min(osPath.find('/', at), osPath.size());
            if (end > at && osPath.compare(at, end - at, ".") != 0)
                names.push_back(osPath.substr(at, end - at));
            at = end + 1;
        }
    }

    // The path down to its first `count` names.
    std::string Down(size_t count) const
    {
        std::string path = start;
        for (size_t i = 0; i < count; ++i)
            path += (path == "/" ? "" : "/") + names[i];
        return path;
    }
};

FolderLook Failed(FolderLook look, std::string& error, const std::string& text, int code)
{
    error = text;
    errno = code;
    return look;
}

// The walk of OpenOrMakeFolder; it makes what is missing only when `make`.
FolderLook Walk(const std::string& osPath, bool make, InstallFolder& folder, std::string& error)
{
    folder = InstallFolder::Open(osPath, error);
    if (folder)
        return FolderLook::There;
    // InstallFolder::Open sets errno through Fail. Any failure other than a missing folder means
    // the path is there but cannot be used.
    if (errno != ENOENT)
        return FolderLook::Unusable;
    // The last folder on the way that is there.
    const PathNames path(osPath);
    InstallFolder last = InstallFolder::Open(path.start, error);
    size_t there = 0;
    // When the loop ends, `there` counts the names that opened. For "/a/b/c" where only /a exists,
    // there is 1 and last is /a.
    for (; last && there < path.names.size(); ++there) {
        InstallFolder next = InstallFolder::Open(path.Down(there + 1), error);
        if (!next)
            break;
        last = std::move(next);
    }
    // The walk is unusable if even the start folder fails, or if a prefix fails for a reason other
    // than ENOENT.
    if (!last || (there < path.names.size() && errno != ENOENT))
        return FolderLook::Unusable;
    // Every prefix opened even though the whole path did not at first, so someone made the folder
    // between the two tries.
    if (there == path.names.size()) {  // made meanwhile
        error.clear();
        folder = std::move(last);
        return FolderLook::There;
    }
    const std::string missing = path.Down(there + 1);
    struct stat st {};
    // The name exists in the last folder yet still gave ENOENT, so it leads to no folder, for
    // example a link whose target is gone. It is reported as unusable rather than made through.
    if (::fstatat(last.Fd(), path.names[there].c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0)
        return Failed(FolderLook::Unusable, error,
                      "\"" + missing + "\" " +
                          (S_ISLNK(st.st_mode) ? "is a symbolic link to a folder that is not there"
                                               : "leads to no folder") +
                          ", and no folder is made through it",
                      ENOENT);
    if (!make) {
        // Whether the first missing name could be made is judged by write and search permission on
        // the deepest folder that exists.
        if (::faccessat(last.Fd(), ".", W_OK | X_OK, 0) == 0) {
            error.clear();
            return FolderLook::WouldBeMade;
        }
        const int code = errno;
        return Failed(FolderLook::CannotBeMade, error,
                      "\"" + missing + "\" cannot be made in \"" + last.Path() + "\": " + std::strerror(code), code);
    }
    for (size_t i = there; i < path.names.size(); ++i) {
        // Each name is made in the folder opened just before it, through that folder's descriptor.
        // EEXIST is accepted as a concurrent creation, and the folder is then opened like any
        // other.
        if (::mkdirat(last.Fd(), path.names[i].c_str(), 0777) != 0 && errno != EEXIST) {
            const int code = errno;
            return Failed(FolderLook::CannotBeMade, error, "\"" + path.Down(i + 1) + "\" cannot be made: " +
                                                               std::strerror(code), code);
        }
        // The new folder is reopened by its full path, so it passes the same link and ownership
        // handling in InstallFolder::Open as any other folder.
        last = InstallFolder::Open(path.Down(i + 1), error);
        if (!last)
            return FolderLook::Unusable;
    }
    error.clear();
    folder = std::move(last);
    return FolderLook::There;
}

}  // namespace

InstallFolder OpenOrMakeFolder(const std::string& osPath, std::string& error)
{
    InstallFolder folder;
    // The result of the look is dropped. On failure the folder stays invalid, and errno and error
    // say why.
    Walk(osPath, true, folder, error);
    return folder;
}

FolderLook LookAtFolder(const std::string& osPath, InstallFolder& folder, std::string& error)
{
    return Walk(osPath, false, folder, error);
}

}  // namespace Platform
