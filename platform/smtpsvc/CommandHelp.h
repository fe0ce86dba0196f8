// What each command of KvSmtpSvc says of itself: one form for all of them.
// "KvSmtpSvc COMMAND --help" writes the command's help to standard output
// and exits with 0; a wrong command line names what is wrong, then the
// usage, on standard error, and exits with 64 (EX_USAGE).
#pragma once

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace SmtpSvc {

struct CommandHelp {
    const char* name;
    // After "KvSmtpSvc NAME "; a line break starts an aligned further line.
    const char* arguments;
    // One line for the list of commands.
    const char* summary;
    // What the command does, in lines of at most 100 characters.
    const char* text;
    // "CODE  meaning" lines.
    const char* exitCodes;
};

// The help of `name`; null for no command of ours.
const CommandHelp* FindCommandHelp(std::string_view name);

// Whether the command line asks for help: --help or -h before any "--"
// (after it, the words are a delivery program's).
bool AsksForHelp(const std::vector<std::string>& args);

// "Usage: KvSmtpSvc NAME ARGUMENTS", then the text and the exit codes.
void WriteCommandHelp(std::ostream& out, const CommandHelp& help);
// The usage and the list of commands.
void WriteProgramHelp(std::ostream& out);
// "KvSmtpSvc NAME: WHAT", the usage line and where more is said; returns
// EX_USAGE.
int UsageError(std::ostream& err, std::string_view name, const std::string& what);

}  // namespace SmtpSvc
