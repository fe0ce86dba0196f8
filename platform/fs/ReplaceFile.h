// Replaces a file that other processes read (a service's settings, the
// registry) so that a reader sees the old file or the new one, never a part:
// the new bytes go to a temporary file in the same folder, which takes the
// old file's owner (as far as this process may), group and mode, is synced,
// renamed into place, and the folder is synced too. A symbolic link stays a
// link: the file it leads to is the one replaced. Once the rename is done the
// file is replaced: a folder that cannot be synced after it is a warning.
//
// The folder must be writable: a file that may be written but sits in a
// folder that may not is refused with an error that names the folder (an
// in-place rewrite could leave a reader with half a file, and a crash with a
// cut-off one).
#pragma once

#include <sys/types.h>

#include <string>
#include <string_view>

namespace Platform {

struct ReplaceFileResult {
    int error = 0;        // 0, or the errno value of the step that failed
    std::string problem;  // what failed, in words that name the file or folder
    std::string warning;  // replaced, but the folder was not synced (a crash may bring back the old file)
    explicit operator bool() const { return error == 0; }
};

// `osPath` is in file-system form. A new file (none there before) gets
// `newFileMode` as it stands. A file whose group cannot be kept is not
// replaced: the processes that read it through its group would lose it.
ReplaceFileResult ReplaceFileAtomically(const std::string& osPath, std::string_view bytes, mode_t newFileMode);

}  // namespace Platform
