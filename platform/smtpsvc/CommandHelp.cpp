/*
 * Holds the help of every command in one table and writes it out in four forms: a command's usage
 * line, a command's full help with its exit codes, the list of all commands, and the message plus
 * usage printed for a wrong command line. Commands are looked up by their exact name. Synopses and
 * exit code lists that run over several lines are indented so that the later lines line up under
 * the first.
 */
#include "platform/smtpsvc/CommandHelp.h"

#include <sysexits.h>

#include <algorithm>
#include <iterator>

namespace SmtpSvc {
namespace {

// Each entry holds a command's name, its argument synopsis, a one-line summary, the full text and
// the list of exit codes. Multi-line synopses and exit code lists rely on WriteIndented to line up
// their later lines.
const CommandHelp kCommands[] = {
    {"check", "[--user=NAME]",
     "show what this installation holds and what keeps it from working",
     "Shows what the installation holds and names every problem on a line \"Problem: ...\", as the service's\n"
     "user sees it. Root checks as the owner of the pickup folder, or as NAME with --user.\n",
     "0   no problem found\n"
     "64  a wrong command line\n"
     "67  --user names no user\n"
     "71  the user to check as cannot be become\n"
     "77  only root may check as another user\n"
     "78  a problem was found\n"},
    {"register", "MODULE",
     "register a class module and its event bindings",
     "Calls DllRegisterServer of MODULE (a path; a name alone is taken from the current folder), which\n"
     "registers its classes and binds its sinks to the post-categorize event, and writes register.log.\n",
     "0   registered\n"
     "64  a wrong command line\n"
     "66  MODULE cannot be loaded\n"
     "70  MODULE has no DllRegisterServer, or it failed\n"
     "73  the event sources cannot be written to the registry\n"},
    {"unregister", "MODULE",
     "remove a class module's registration and event bindings",
     "Calls DllUnregisterServer of MODULE (a path; a name alone is taken from the current folder), which\n"
     "removes its classes and the bindings of its sinks, and writes register.log.\n",
     "0   unregistered\n"
     "64  a wrong command line\n"
     "66  MODULE cannot be loaded\n"
     "70  MODULE has no DllUnregisterServer, or it failed\n"},
    {"deliver",
     "--sender=ADDRESS --recipient=ADDRESS... [--local-domain=DOMAIN...]\n"
     "[--sender-dn=DN] [--instance=N] [--output=FOLDER] [FILE... | -]\n"
     "[-- PROGRAM [ARGUMENT...]]",
     "put messages through the bound sinks and deliver them, then what waits in the pickup folder",
     "Reads each message (the files named, or standard input), puts it through the sinks bound to virtual\n"
     "server N (default 1) and delivers it: into FOLDER (default Output beside the program), or to PROGRAM,\n"
     "given with its path and started directly with %sender% and %recipients% in its arguments replaced.\n"
     "Then delivers what waits in the pickup folder. A message whose footer could not be added still goes\n"
     "out, unchanged. The null sender of a bounce is --sender= (empty).\n",
     "0   delivered (in a batch: every message)\n"
     "64  a wrong command line\n"
     "65  the envelope cannot be handed to PROGRAM, or a message is larger than 4 GB\n"
     "66  a message file cannot be opened\n"
     "75  not delivered: the mail server keeps the message and tries again\n"
     "    (in a batch, the code of the first message that was not delivered)\n"},
    {"serve",
     "[--listen=ADDRESS:PORT] [--next-hop=ADDRESS:PORT] [--local-domain=DOMAIN...]\n"
     "[--instance=N] [--connections=N] [--max-size=BYTES] [--allow-peer=ADDRESS...]\n"
     "[--reply-time=SECONDS] [--idle-time=SECONDS] [--command-time=SECONDS]\n"
     "[--session-time=SECONDS] [--error-limit=N] [--user=NAME] [--pid-file=PATH]",
     "take mail over SMTP as the mail server's content filter, resident",
     "Listens for the mail server's SMTP client (default 127.0.0.1:10025), puts each message through the\n"
     "bound sinks and hands it to the next hop (default 127.0.0.1:10026). Started as root it needs --user\n"
     "and becomes that user. SIGTERM, SIGINT or SIGHUP stop it once the messages in hand are answered.\n",
     "0   stopped by a signal\n"
     "64  a wrong command line\n"
     "69  it cannot listen, another serve holds PATH, PATH was removed or replaced while it ran,\n"
     "    or its module cannot be loaded\n"
     "73  PATH cannot be made\n"
     "77  started as root without --user, or NAME cannot be become\n"
     "78  the installation keeps it from working (KvSmtpSvc check says what)\n"},
    {"stop", "--pid-file=PATH [--wait=SECONDS]",
     "stop the serve that holds a process id file, and wait until it ended",
     "Stops the KvSmtpSvc serve of this installation that holds PATH (the process that holds its lock;\n"
     "a number written in it is not used) and waits at most SECONDS (0 to 999999, default 600) for it to end.\n",
     "0   it ended\n"
     "64  a wrong command line\n"
     "66  PATH cannot be opened (its folder is missing, or this user may not read it)\n"
     "69  no serve holds PATH\n"
     "75  it still runs after the wait\n"
     "77  PATH is held by another program, or this user may not stop the serve\n"},
};

constexpr char kProgram[] = "KvSmtpSvc";

// `text` with `indent` before each line but the first.
void WriteIndented(std::ostream& out, std::string_view text, size_t indent)
{
    size_t start = 0;
    while (start < text.size()) {
        // Each line runs to the next newline or to the end of the text. A trailing newline ends
        // the loop without an empty extra line, and text without one still gets its newline
        // written; "x\ny" with indent 4 becomes "x\n    y\n".
        const size_t end = std::min(text.find('\n', start), text.size());
        // The first line continues text that is already on the output, so it gets no indent.
        if (start > 0)
            out << std::string(indent, ' ');
        out << text.substr(start, end - start) << "\n";
        start = end + 1;
    }
}

void WriteUsage(std::ostream& out, const CommandHelp& help)
{
    // The indent for later lines equals the length of the head. For deliver, "Usage: KvSmtpSvc
    // deliver " is 25 characters, so its second and third synopsis lines start in column 26.
    const std::string head = std::string("Usage: ") + kProgram + " " + help.name + " ";
    out << head;
    WriteIndented(out, help.arguments, head.size());
}

}  // namespace

const CommandHelp* FindCommandHelp(std::string_view name)
{
    // The match is exact and case-sensitive, and an unknown name gives null.
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [name](const CommandHelp& help) { return name == help.name; });
    return found == std::end(kCommands) ? nullptr : &*found;
}

bool AsksForHelp(const std::vector<std::string>& args)
{
    for (const std::string& arg : args) {
        // Nothing after "--" is examined, so a --help among deliver's PROGRAM arguments does not
        // count as a request for help.
        if (arg == "--")
            return false;
        if (arg == "--help" || arg == "-h")
            return true;
    }
    return false;
}

void WriteCommandHelp(std::ostream& out, const CommandHelp& help)
{
    WriteUsage(out, help);
    out << "\n" << help.text << "\nExit codes:\n";
    // Two spaces are added before the first line here and WriteIndented adds two before each later
    // one, so every exit code line is indented by two. A table line that already starts with
    // spaces, such as "    (in a batch ...", ends up with six.
    WriteIndented(out, std::string("  ") + help.exitCodes, 2);
}

void WriteProgramHelp(std::ostream& out)
{
    out << "Usage: " << kProgram << " COMMAND [ARGUMENT...]\n\nCommands:\n";
    for (const CommandHelp& help : kCommands)
        out << "  " << help.name << std::string(12 - std::string_view(help.name).size(), ' ') << help.summary << "\n";
    out << "\n" << kProgram << " COMMAND --help says what COMMAND takes and its exit codes.\n"
        << "\nExit codes:\n  0   the help was asked for\n  64  no command, or an unknown one\n";
}

int UsageError(std::ostream& err, std::string_view name, const std::string& what)
{
    err << kProgram << " " << name << ": " << what << "\n";
    // An unknown command name gets only the message line, with no usage after it.
    if (const CommandHelp* help = FindCommandHelp(name)) {
        WriteUsage(err, *help);
        err << "(" << kProgram << " " << name << " --help says more)\n";
    }
    // EX_USAGE from sysexits.h is 64, which is the code every table entry lists for a wrong
    // command line.
    return EX_USAGE;
}

}  // namespace SmtpSvc
