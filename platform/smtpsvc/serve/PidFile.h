// The process id of a running service in a file, so that whoever started it
// can stop it with the right signal to the right process, however it was
// started (setsid forks where it leads a process group).
#pragma once

#include <ostream>
#include <string>

namespace SmtpSvc {

// Writes this process's id and a line end into `path` (made or emptied;
// a symbolic link there is refused). False with the reason.
bool WritePidFile(const std::string& path, std::string& error);

// Removes `path` while it still holds this process's id (a later service
// may have written its own there); false with the reason when that fails.
bool RemovePidFile(const std::string& path, std::string& error);

// The file written at the start is removed whichever way the service ends,
// so that its number never leads a stop script to another process.
class PidFileRemoval {
public:
    PidFileRemoval(std::string path, std::ostream& err) : m_path(std::move(path)), m_err(err) {}
    ~PidFileRemoval();
    PidFileRemoval(const PidFileRemoval&) = delete;
    PidFileRemoval& operator=(const PidFileRemoval&) = delete;

private:
    std::string m_path;  // empty: none was written
    std::ostream& m_err;
};

}  // namespace SmtpSvc
