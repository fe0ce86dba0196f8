// The names in a folder held open by its descriptor: the one way the code
// base lists a folder another user may write, so no caller follows a path
// that may have been swapped since the folder was opened.
#pragma once

#include <string>
#include <vector>

namespace Platform {

// The names in the folder `folderFd` (not "." and ".."), in the order the
// file system gives them; false with errno set when it cannot be listed.
// The descriptor stays open and its position is not disturbed.
bool ListFolder(int folderFd, std::vector<std::string>& names);

}  // namespace Platform
