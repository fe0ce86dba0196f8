#include "platform/fs/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

bool ListFolder(int folderFd, std::vector<std::string>& names)
{
    names.clear();
    // A descriptor of its own, with a position of its own: closedir closes
    // it, and other threads may list the same folder through `folderFd`
    // (folders are kept open and shared).
    const int listFd = ::openat(folderFd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int code = errno;
        ::close(listFd);
        errno = code;
        return false;
    }
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry)
            break;
        const std::string name = entry->d_name;
        if (name != "." && name != "..")
            names.push_back(name);
    }
    const int code = errno;
    ::closedir(dir);
    errno = code;
    return code == 0;
}

}  // namespace Platform
