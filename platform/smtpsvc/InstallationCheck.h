// "KvSmtpSvc check": what the program finds of its installation.
#pragma once

#include <ostream>

namespace SmtpSvc {

// Writes the installation folder, the registry files, the ANSI code page and
// which data folders exist; returns the exit code (0).
int RunInstallationCheck(std::ostream& out);

}  // namespace SmtpSvc
