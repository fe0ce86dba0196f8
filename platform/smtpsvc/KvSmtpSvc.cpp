// KvSmtpSvc: the SMTP service of this system. One command per first argument.
#include <sysexits.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/smtpsvc/CommandHelp.h"
#include "platform/smtpsvc/DeliverCommand.h"
#include "platform/smtpsvc/InstallationCheck.h"
#include "platform/smtpsvc/ModuleRegistration.h"
#include "platform/smtpsvc/PidFile.h"
#include "platform/smtpsvc/TerminalOutputs.h"
#include "platform/smtpsvc/serve/ServeModule.h"

namespace {

using Arguments = std::vector<std::string>;

// Ties a first argument to its handler, which gets the arguments after the command name and
// returns the exit code.
struct Command {
    const char* name;
    int (*run)(const Arguments& args);
};

// Searched in this order by exact, case-sensitive name; each handler writes to standard output and
// standard error.
const Command kCommands[] = {
    {"check", [](const Arguments& args) { return SmtpSvc::RunInstallationCheck(args, std::cout, std::cerr); }},
    {"register",
     [](const Arguments& args) { return SmtpSvc::RunModuleRegistration(args, true, std::cout, std::cerr); }},
    {"unregister",
     [](const Arguments& args) { return SmtpSvc::RunModuleRegistration(args, false, std::cout, std::cerr); }},
    {"deliver", [](const Arguments& args) { return SmtpSvc::RunDeliver(args, std::cout, std::cerr); }},
    {"serve", [](const Arguments& args) { return SmtpSvc::RunServeModule(args, std::cout, std::cerr); }},
    {"stop", [](const Arguments& args) { return SmtpSvc::RunStop(args, std::cout, std::cerr); }},
};

// Only these three exact spellings count; "HELP" or "-help" does not.
bool IsHelpWord(const char* word)
{
    return std::strcmp(word, "help") == 0 || std::strcmp(word, "--help") == 0 || std::strcmp(word, "-h") == 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Before anything is written, and before root becomes another user.
    SmtpSvc::TerminalOutputs::Get().UseForOwnLines();
    // With no command, the program help goes to standard error and the exit code is EX_USAGE.
    if (argc < 2) {
        std::cerr << "KvSmtpSvc: no command given\n";
        SmtpSvc::WriteProgramHelp(std::cerr);
        return EX_USAGE;
    }
    // "KvSmtpSvc help COMMAND" is "KvSmtpSvc COMMAND --help".
    if (IsHelpWord(argv[1])) {
        if (argc == 2) {
            SmtpSvc::WriteProgramHelp(std::cout);
            return EX_OK;
        }
        // Only exactly one word after help can name a command; an unknown name or extra words fall
        // through to the usage error below.
        if (const SmtpSvc::CommandHelp* help = argc == 3 ? SmtpSvc::FindCommandHelp(argv[2]) : nullptr) {
            SmtpSvc::WriteCommandHelp(std::cout, *help);
            return EX_OK;
        }
        // Example: "help foo" says there is no command "foo" to help with, and "help a b" says
        // help takes one command.
        std::cerr << "KvSmtpSvc: " << (argc == 3 ? "no command \"" + std::string(argv[2]) + "\" to help with"
                                                 : std::string("help takes one command"))
                  << "\n";
        SmtpSvc::WriteProgramHelp(std::cerr);
        return EX_USAGE;
    }
    for (const Command& command : kCommands) {
        if (std::strcmp(argv[1], command.name) != 0)
            continue;
        // For "KvSmtpSvc check --user=mail" this holds just "--user=mail".
        const Arguments args(argv + 2, argv + argc);
        // A help request is answered here, and the handler never runs.
        if (SmtpSvc::AsksForHelp(args)) {
            SmtpSvc::WriteCommandHelp(std::cout, *SmtpSvc::FindCommandHelp(command.name));
            return EX_OK;
        }
        return command.run(args);
    }
    // Reached only when argv[1] matches no table entry.
    std::cerr << "KvSmtpSvc: unknown command \"" << argv[1] << "\"\n";
    SmtpSvc::WriteProgramHelp(std::cerr);
    return EX_USAGE;
}
