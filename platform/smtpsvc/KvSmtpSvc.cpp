// KvSmtpSvc: the SMTP service of this system. One command per first argument.
#include <sysexits.h>

#include <cstring>
#include <iostream>
#include <string>
#include <vector>

#include "platform/smtpsvc/DeliverCommand.h"
#include "platform/smtpsvc/InstallationCheck.h"
#include "platform/smtpsvc/ModuleRegistration.h"
#include "platform/smtpsvc/PidFile.h"
#include "platform/smtpsvc/serve/ServeModule.h"

namespace {

using Arguments = std::vector<std::string>;

struct Command {
    const char* name;
    const char* summary;
    int (*run)(const Arguments& args);
};

const Command kCommands[] = {
    {"check", "[--user=NAME]: show what this installation holds and what keeps it from working",
     [](const Arguments& args) { return SmtpSvc::RunInstallationCheck(args, std::cout, std::cerr); }},
    {"register", "MODULE: register a class module and its event bindings",
     [](const Arguments& args) { return SmtpSvc::RunModuleRegistration(args, true, std::cout, std::cerr); }},
    {"unregister", "MODULE: remove a class module's registration and event bindings",
     [](const Arguments& args) { return SmtpSvc::RunModuleRegistration(args, false, std::cout, std::cerr); }},
    {"deliver", "put one message through the bound sinks and deliver it (deliver --help)",
     [](const Arguments& args) { return SmtpSvc::RunDeliver(args, std::cout, std::cerr); }},
    {"serve", "take mail over SMTP as the mail server's content filter, resident (serve --help)",
     [](const Arguments& args) { return SmtpSvc::RunServeModule(args, std::cout, std::cerr); }},
    {"stop", "--pid-file=PATH [--wait=SECONDS]: stop the serve that holds that process id file, and wait until it ended (at most SECONDS, 600; exit code 75 past them)",
     [](const Arguments& args) { return SmtpSvc::RunStop(args, std::cout, std::cerr); }},
};

int Usage()
{
    std::cerr << "Usage: KvSmtpSvc <command>\nCommands:\n";
    for (const Command& command : kCommands)
        std::cerr << "  " << command.name << "  " << command.summary << "\n";
    return EX_USAGE;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return Usage();
    for (const Command& command : kCommands)
        if (std::strcmp(argv[1], command.name) == 0)
            return command.run(Arguments(argv + 2, argv + argc));
    std::cerr << "KvSmtpSvc: unknown command \"" << argv[1] << "\"\n";
    return Usage();
}
