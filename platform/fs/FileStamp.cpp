/*
 * Builds a FileStamp from stat data, either from a given struct or by calling stat on a path.
 */
#include "platform/fs/FileStamp.h"

#include <cerrno>

namespace Platform {

FileStamp FileStampOf(const struct stat& info)
{
    FileStamp stamp;
    stamp.exists = true;
    stamp.device = info.st_dev;
    stamp.inode = info.st_ino;
    stamp.size = info.st_size;
    // st_mtim and st_ctim are POSIX timespecs, so the seconds and nanoseconds are kept apart.
    stamp.modifiedSec = info.st_mtim.tv_sec;
    stamp.modifiedNsec = info.st_mtim.tv_nsec;
    stamp.changedSec = info.st_ctim.tv_sec;
    stamp.changedNsec = info.st_ctim.tv_nsec;
    return stamp;
}

FileStamp GetFileStamp(const std::string& osPath, int* error)
{
    struct stat info {};
    if (::stat(osPath.c_str(), &info) != 0) {
        if (error)
            *error = errno;
        // A missing file yields an all-default stamp, so two missing files compare equal.
        return FileStamp();
    }
    return FileStampOf(info);
}

}  // namespace Platform
