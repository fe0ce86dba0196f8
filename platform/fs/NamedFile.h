// A file named on a command line, opened for reading by a process that may
// have more rights than whoever can change the folders on its way (root's
// "deliver" of a message file in a user's folder, or in /tmp): the name is
// taken as the kernel has it, and what is opened is the file it names,
// never one another user made it lead to.
//
// The folders are walked as InstallFolder walks them, and the last name is
// opened O_NOFOLLOW|O_NONBLOCK: a link there is followed only where
// nobody but root and this process's user can change it (MayFollowLink),
// and what it leads to is opened the same way. Only a regular file is read,
// so nothing waits for the writer of a FIFO; in a folder another user may
// change, one with more than one name is refused too (it may be a hard link
// to a file that user may not read).
#pragma once

#include <string>

#include "platform/fs/InstallFolder.h"

namespace Platform {

// The file `osPath` (absolute, or relative to the current folder) open for
// reading; invalid with errno and `error` (why, in words that follow the
// file's name) when it cannot be opened or is refused (ELOOP: a link not
// followed; EINVAL: no regular file; EMLINK: a hard link in another user's
// folder).
UniqueFd OpenNamedFile(const std::string& osPath, std::string& error);

}  // namespace Platform
