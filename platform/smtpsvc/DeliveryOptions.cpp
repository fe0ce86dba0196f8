/*
 * Reads the "deliver" command line into DeliveryOptions and checks it before any message is
 * handled. ParseDeliveryOptions walks the arguments once: words not starting with "--" become
 * message files, options go through TakeOption, and the first "--" hands everything after it to
 * the delivery program. Relative paths are made absolute as they are met. Only after the walk come
 * the checks that span several options: recipients, sender, control characters, the program's
 * path, and --output against a program. IsLocalAddress stands apart and matches an address's
 * domain against the local domains.
 */
#include "platform/smtpsvc/DeliveryOptions.h"

#include <unistd.h>

#include <cstdlib>

#include "platform/smtpsvc/NameText.h"
#include "platform/win32/CStringT.h"

namespace SmtpSvc {
namespace {

// Line breaks and other control characters would break the envelope lines
// of the pickup and output files.
bool IsUsableAddress(const std::string& address)
{
    // Bytes from 0x80 up pass unchanged, so UTF-8 addresses are kept; only C0 controls and DEL are
    // refused.
    for (const char c : address)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F)
            return false;
    return true;
}

bool ParseInstance(const std::string& text, int& instance)
{
    // Nine digits at most keeps the number below 1,000,000,000, inside int, so std::stoi cannot
    // throw. "+1" and "-1" fail the digit test, and "0" fails the check below.
    if (text.empty() || text.size() > 9 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    instance = std::stoi(text);
    return instance >= 1;
}

}  // namespace

bool MakeAbsoluteOsPath(std::string& osPath)
{
    // An empty name stays empty, because an empty input file name stands for standard input.
    if (osPath.empty() || osPath.front() == '/')
        return true;
    // With a null buffer and size 0, getcwd allocates the buffer itself, and free releases it
    // below.
    char* current = getcwd(nullptr, 0);
    if (!current)
        return false;
    osPath = std::string(current) + "/" + osPath;
    free(current);
    return true;
}

bool TakeOption(const std::vector<std::string>& args, size_t& i, std::string& name, std::string& value,
                std::string& error)
{
    // Only the first '=' splits, so "--sender-dn=cn=x,o=y" gives the value "cn=x,o=y"; without
    // '=', the whole argument is the name.
    const size_t equals = args[i].find('=');
    name = args[i].substr(0, equals);
    if (equals != std::string::npos) {
        value = args[i].substr(equals + 1);
    } else if (i + 1 < args.size()) {
        // The next argument is taken even when it looks like an option: "--sender --recipient"
        // makes "--recipient" the sender.
        value = args[++i];
    } else {
        error = "the option " + EscapeName(name) + " needs a value";
        return false;
    }
    return true;
}

bool ParseDeliveryOptions(const std::vector<std::string>& args, DeliveryOptions& options, std::string& error)
{
    // Resets to the defaults (instance 1, no files) so that nothing from an earlier call is left.
    options = DeliveryOptions{};
    bool senderGiven = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Everything after the first "--" belongs to the program, even arguments that look
            // like options.
            options.command.assign(args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            if (options.command.empty()) {
                error = "no program after \"--\"";
                return false;
            }
            // A program given by a path of its own ("./deliver.sh") is the
            // one the administrator meant, wherever the process works later.
            if (options.command.front().find('/') != std::string::npos &&
                !MakeAbsoluteOsPath(options.command.front())) {
                error = "the current folder cannot be told, so \"" + EscapeName(options.command.front()) +
                        "\" names no program";
                return false;
            }
            break;
        }
        // Any word not starting with "--", "-" and "-x" included, is a message file; "-" is kept
        // as an empty name.
        if (arg.size() < 2 || arg[0] != '-' || arg[1] != '-') {
            const std::string file = arg == "-" ? std::string() : arg;
            // "a b" passes, but "- a", "a -" and "- -" fail, since standard input can only be read
            // as the single message.
            if (!options.inputFiles.empty() && (file.empty() || options.inputFiles.front().empty())) {
                error = "standard input (\"-\") cannot be one of several messages";
                return false;
            }
            options.inputFiles.push_back(file);
            if (!MakeAbsoluteOsPath(options.inputFiles.back())) {
                error = "the current folder cannot be told, so \"" + EscapeName(arg) + "\" names no file";
                return false;
            }
            continue;
        }
        std::string name, value;
        if (!TakeOption(args, i, name, value, error))
            return false;
        // A repeated --sender keeps the last value, while --recipient and --local-domain add one
        // entry each.
        if (name == "--sender") {
            options.sender = value;
            senderGiven = true;
        } else if (name == "--recipient") {
            options.recipients.push_back(value);
        } else if (name == "--local-domain") {
            options.localDomains.push_back(value);
        } else if (name == "--sender-dn") {
            options.senderDn = value;
        } else if (name == "--instance") {
            if (!ParseInstance(value, options.instance)) {
                error = "the virtual server must be a number from 1: \"" + EscapeName(value) + "\"";
                return false;
            }
        } else if (name == "--output") {
            options.outputFolder = value;
            if (!MakeAbsoluteOsPath(options.outputFolder)) {
                error = "--output: the current folder cannot be told, so \"" + EscapeName(value) + "\" names no folder";
                return false;
            }
        } else {
            error = "unknown option " + EscapeName(name);
            return false;
        }
    }
    if (options.recipients.empty()) {
        error = "no recipient (--recipient)";
        return false;
    }
    // Given always, so that a forgotten one is not taken for a bounce.
    if (!senderGiven) {
        error = "no sender (--sender; \"--sender=\" for the null sender of a bounce)";
        return false;
    }
    if (!IsUsableAddress(options.sender)) {
        error = "the sender holds a control character";
        return false;
    }
    for (const std::string& recipient : options.recipients)
        if (recipient.empty() || !IsUsableAddress(recipient)) {
            error = "a recipient is empty or holds a control character";
            return false;
        }
    // It is started directly, not looked for along a PATH: without its
    // path it could never run, and every retry of the mail server would fail.
    if (!options.command.empty() && options.command.front().find('/') == std::string::npos) {
        error = "the program after \"--\" (\"" + EscapeName(options.command.front()) +
                "\") must be given with its path, such as /usr/sbin/sendmail";
        return false;
    }
    if (!options.command.empty() && !options.outputFolder.empty()) {
        error = "--output and a delivery program exclude each other";
        return false;
    }
    return true;
}

bool IsLocalAddress(const std::string& address, const std::vector<std::string>& domains)
{
    const size_t at = address.rfind('@');
    if (at == std::string::npos)
        return false;
    const std::string_view domain = std::string_view(address).substr(at + 1);
    for (const std::string& local : domains)
        if (!local.empty() && Platform::CompareNoCase<char>(domain, local) == 0)
            return true;
    return false;
}

}  // namespace SmtpSvc
