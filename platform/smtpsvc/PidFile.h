// The process id file of "serve", which names the running service or
// nothing. The service holds a lock (fcntl, a read lock on a read-only
// descriptor) on the file for its whole life, and its id is in the file; the
// kernel lets the lock go when the process ends, however it ends. So a file
// left by a crash is known as stale (nobody holds it), a second service
// started with the same file finds the first one there and leaves its file
// alone, and "KvSmtpSvc stop" asks the kernel which process holds the lock
// instead of trusting the number written in the file, which whoever may
// write its folder can change. The file is root's alone (0600), so no other
// user can lock it. The file is reached as Platform::InstallFolder reaches
// files: its folder may be the service user's.
#pragma once

#include <sys/types.h>

#include <ostream>
#include <string>
#include <vector>

#include "platform/fs/InstallFolder.h"

namespace SmtpSvc {

class PidFile {
public:
    PidFile() = default;
    // Removes the file while it is still this one.
    ~PidFile();
    PidFile(const PidFile&) = delete;
    PidFile& operator=(const PidFile&) = delete;

    // Takes `path` for this process: made, or one that no process holds
    // (left by one that ended), and writes this process's id into it. False
    // with the reason; `running` gets the id of the process that holds it
    // (0 when none does).
    bool Take(const std::string& path, std::string& error, pid_t& running);
    // Removes the file now, as the destructor would; false with the reason.
    bool Remove(std::string& error);
    // Whether the file at the path is still the one this process holds
    // (true when none was taken). One removed or replaced lets a second
    // service take the path while this one runs, unseen by "stop".
    bool StillOurs() const;

private:
    Platform::InstallFolder m_folder;
    Platform::UniqueFd m_file;
    std::string m_name;
    std::string m_path;
};

// The process that holds the pid file `path`: 0 when none does (no file, or
// one left by a process that ended), -1 with `error` when the file cannot be
// used.
pid_t PidFileHolder(const std::string& path, std::string& error);

// The exit code of "stop" when the service did not end within its wait.
inline constexpr int kStopTimedOut = 75;  // EX_TEMPFAIL

// "KvSmtpSvc stop --pid-file=PATH [--wait=SECONDS]": stops the service that
// holds the file, once the kernel says it holds it and it is this
// installation's "KvSmtpSvc serve", and waits until it has ended, at most
// SECONDS (600 by default; then kStopTimedOut).
int RunStop(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace SmtpSvc
