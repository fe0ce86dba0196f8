/*
 * Looks at log-folder entries with lstat, so a symbolic link counts as not a regular file, and
 * deletes only what that check accepts.
 */
#include "sink/LogFolderEntry.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <string_view>

#include "platform/win32/FileSystem.h"

namespace LogFolderEntry {

bool IsRegularFile(const char* path, uint64_t& size)
{
    struct stat st {};
    // A null path, a missing entry, a link or any non-regular type gives false and leaves size
    // untouched.
    if (!path || ::lstat(Platform::ToOsPath(std::string_view(path)).c_str(), &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    size = static_cast<uint64_t>(st.st_size);
    return true;
}

void DeleteRegularFile(const char* path)
{
    uint64_t size = 0;
    // The result of unlink is ignored, so a failed delete goes unnoticed.
    if (IsRegularFile(path, size))
        ::unlink(Platform::ToOsPath(std::string_view(path)).c_str());
}

}  // namespace LogFolderEntry
