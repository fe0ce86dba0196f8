// The lock the writers of one registry file take, on "<file>.lock" beside
// it: a file only this process's user may open (mode 0600, made O_EXCL and
// renamed into place), so no other account can hold the writers up. An
// existing lock file another user could open or hold (another owner, a
// wider mode, as earlier versions made it; a link, a FIFO) is replaced by a
// new one, never followed or used. The lock is waited for within a bound.
#pragma once

#include <chrono>
#include <string>

#include "platform/fs/InstallFolder.h"

namespace Platform {

class RegistryLock {
public:
    // How long a writer waits for another before it gives up.
    static constexpr std::chrono::milliseconds kLongestWait{5000};

    // Takes the lock of the registry file `path` within `wait`. False with
    // errno (EWOULDBLOCK: still held by then) and `problem` in words.
    bool Take(const std::string& path, std::chrono::milliseconds wait, std::string& problem);

private:
    UniqueFd m_fd;
};

}  // namespace Platform
