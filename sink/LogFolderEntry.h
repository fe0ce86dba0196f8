// Files of a log or statistics folder, seen without following links: a
// symbolic link there is never read, reused or deleted through.
#pragma once

#include <cstdint>

namespace LogFolderEntry {

// True when the ANSI path is a regular file itself (not a link to one);
// `size` receives its size.
bool IsRegularFile(const char* path, uint64_t& size);

// Removes a regular file; anything else, and any failure, is left alone.
void DeleteRegularFile(const char* path);

}  // namespace LogFolderEntry
