// The process id of a running service in a file, so that whoever started it
// can stop it with the right signal to the right process, however it was
// started (setsid forks where it leads a process group).
#pragma once

#include <string>

namespace SmtpSvc {

// Writes this process's id and a line end into `path` (made or emptied;
// a symbolic link there is refused). False with the reason.
bool WritePidFile(const std::string& path, std::string& error);

}  // namespace SmtpSvc
