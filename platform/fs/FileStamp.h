// What tells one version of a file from another without reading it: the
// device and inode (a file renamed into place is another file), the size,
// and the modification and change times to the nanosecond (a rewrite in
// place within the same second, or one that kept the old modification time).
// Files read again only when they changed compare these.
#pragma once

#include <sys/stat.h>

#include <string>

namespace Platform {

struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modifiedSec = 0, modifiedNsec = 0, changedSec = 0, changedNsec = 0;

    bool operator==(const FileStamp&) const = default;
};

FileStamp FileStampOf(const struct stat& info);
// The stamp of the file at `osPath` (file-system form); `exists` is false
// when it cannot be looked at, with the reason in `*error` when given.
FileStamp GetFileStamp(const std::string& osPath, int* error = nullptr);

}  // namespace Platform
