// "KvSmtpSvc check [--user=NAME]": what the program finds of its
// installation, and what keeps the service from working there, as the user
// the service runs as sees it (root checks for another user by becoming it).
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace SmtpSvc {

// Writes the installation folder, the registry files, the ANSI code page,
// the data folders and what the sink module beside the program finds of
// the rules and the directory; every fault on a line "Problem: ...".
// Returns 0 without problems, EX_CONFIG with some, another sysexits code
// when the check could not run.
int RunInstallationCheck(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// The same checks for "serve" at its start, as the user it became: false,
// with the problems on `err`, when its user cannot read what the service
// reads for every message (registry.reg, settings.dat, the sink module).
bool CheckInstallationForService(std::ostream& err);

}  // namespace SmtpSvc
