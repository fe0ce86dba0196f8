// KvSmtpSvc: the SMTP service of this system. One command per first argument.
#include <cstring>
#include <iostream>

#include "platform/smtpsvc/InstallationCheck.h"

namespace {

// Exit code for a wrong command line (sysexits EX_USAGE).
constexpr int kUsageError = 64;

struct Command {
    const char* name;
    const char* summary;
    int (*run)(int argc, char** argv);
};

const Command kCommands[] = {
    {"check", "show what this installation holds", [](int, char**) { return SmtpSvc::RunInstallationCheck(std::cout); }},
};

int Usage()
{
    std::cerr << "Usage: KvSmtpSvc <command>\nCommands:\n";
    for (const Command& command : kCommands)
        std::cerr << "  " << command.name << "  " << command.summary << "\n";
    return kUsageError;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    for (const Command& command : kCommands)
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(argc - 1, argv + 1);
    std::cerr << "KvSmtpSvc: unknown command \"" << argv[1] << "\"\n";
    return Usage();
}
