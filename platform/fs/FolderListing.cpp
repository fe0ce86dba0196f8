#include "platform/fs/FolderListing.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace Platform {

bool ListFolder(int folderFd, std::vector<std::string>& names)
{
    names.clear();
    // A descriptor of its own: closedir closes it. It shares the position of
    // `folderFd`, so the listing starts from the beginning.
    const int listFd = ::fcntl(folderFd, F_DUPFD_CLOEXEC, 0);
    if (listFd < 0)
        return false;
    DIR* dir = ::fdopendir(listFd);
    if (!dir) {
        const int code = errno;
        ::close(listFd);
        errno = code;
        return false;
    }
    ::rewinddir(dir);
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
