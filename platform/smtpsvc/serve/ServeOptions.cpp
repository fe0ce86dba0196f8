/*
 * Parses the arguments of the serve command into a ServeOptions that starts from the struct's
 * defaults. Each argument must be a known "--name"; TakeOption supplies its value, and a branch
 * per option checks and stores it. Numeric options are checked against kNumberRanges, which also
 * supplies the wording of the refusal message through TakenValues. Once all arguments are read, a
 * next hop that Reaches the listening endpoint is refused, and a connection count that was not
 * given comes from the processor cores.
 */
#include "platform/smtpsvc/serve/ServeOptions.h"

#include <arpa/inet.h>

#include <algorithm>
#include <thread>

#include "platform/smtpsvc/DeliveryOptions.h"

namespace SmtpSvc {
namespace {

// A whole number from `least` to `most`.
bool ParseNumber(const std::string& text, size_t least, size_t most, size_t& number)
{
    // Refuses empty text, signs, spaces and anything past 12 digits. Twelve digits always fit an
    // unsigned long long, so stoull cannot throw, and the largest range maximum (4294967295) has
    // only 10 digits. "0042" passes as 42; "1e3" is refused.
    if (text.empty() || text.size() > 12 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    // The number is written even when it is out of range, but callers use it only when the result
    // is true.
    number = std::stoull(text);
    return number >= least && number <= most;
}

// Only literal addresses pass, never host names; 16 bytes is room enough for an IPv6 address.
bool IsNumericAddress(const std::string& text)
{
    unsigned char binary[16];
    return inet_pton(AF_INET, text.c_str(), binary) == 1 || inet_pton(AF_INET6, text.c_str(), binary) == 1;
}

// Every option takes a value.
bool IsServeOption(const std::string& name)
{
    // A name listed here but handled by no branch of ParseServeOptions ends in that function's
    // "cannot take" error.
    static const char* const kNames[] = {"--listen",     "--next-hop",     "--local-domain", "--instance",
                                         "--connections", "--max-size",    "--allow-peer",   "--user",
                                         "--reply-time",  "--command-time", "--session-time", "--error-limit",
                                         "--pid-file",   "--idle-time"};
    return std::find(std::begin(kNames), std::end(kNames), name) != std::end(kNames);
}

// The whole numbers an option takes, and what they count.
struct NumberRange {
    // Matched exactly against the option name, dashes included.
    const char* name;
    // The bounds are inclusive.
    size_t least;
    size_t most;
    // The wording that TakenValues puts into the refusal message.
    const char* unit;
};

// --max-size tops out at 2^32-1 bytes. The --instance maximum stays below INT_MAX, so the later
// cast to int keeps the value.
constexpr NumberRange kNumberRanges[] = {
    {"--instance", 1, 999999999, "a virtual server's number"},
    {"--connections", 1, 1000, "a number of connections"},
    {"--max-size", 1024, (size_t(1) << 32) - 1, "a number of bytes"},
    {"--reply-time", 1, 86400, "a whole number of seconds"},
    {"--idle-time", 1, 86400, "a whole number of seconds"},
    {"--command-time", 1, 86400, "a whole number of seconds"},
    {"--session-time", 1, 604800, "a whole number of seconds"},
    {"--error-limit", 1, 1000000, "a number of refused commands"},
};

// A linear search; nullptr for an option that takes no number, such as --user.
const NumberRange* RangeOf(const std::string& name)
{
    for (const NumberRange& range : kNumberRanges)
        if (name == range.name)
            return &range;
    return nullptr;
}

// `value` of the numeric option `name` within its range.
bool ParseOptionNumber(const std::string& name, const std::string& value, size_t& number)
{
    // An option without a range gives false, and so does a value outside its range.
    const NumberRange* range = RangeOf(name);
    return range && ParseNumber(value, range->least, range->most, number);
}

// What an option takes, for the message that refuses a value.
std::string TakenValues(const std::string& name)
{
    // For example, "--connections" gives ": it takes a number of connections from 1 to 1000".
    if (const NumberRange* range = RangeOf(name))
        return std::string(": it takes ") + range->unit + " from " + std::to_string(range->least) + " to " +
               std::to_string(range->most);
    if (name == "--allow-peer")
        return ": it takes a numeric IPv4 or IPv6 address";
    return ": it takes a value that is not empty";
}

}  // namespace

bool ParseServeOptions(const std::vector<std::string>& args, ServeOptions& options, std::string& error)
{
    // Clears anything from an earlier parse into the same object.
    options = ServeOptions{};
    for (size_t i = 0; i < args.size(); ++i) {
        // Needs at least one character after "--": "--", "-x" and bare words are refused.
        if (args[i].size() < 3 || args[i].compare(0, 2, "--") != 0) {
            error = "unexpected argument \"" + args[i] + "\"";
            return false;
        }
        // The name is the text before '=', or the whole argument when there is none; value starts
        // empty.
        std::string name = args[i].substr(0, args[i].find('=')), value;
        if (!IsServeOption(name)) {
            error = "unknown option " + name;
            return false;
        }
        if (!TakeOption(args, i, name, value, error))
            return false;
        size_t number = 0;
        // The option name is put before ParseSmtpEndpoint's own error. A repeated --listen or
        // --next-hop replaces the earlier endpoint.
        if (name == "--listen" || name == "--next-hop") {
            if (!ParseSmtpEndpoint(value, name == "--listen" ? options.listen : options.nextHop, error)) {
                error = name + ": " + error;
                return false;
            }
        } else if (name == "--local-domain" && !value.empty()) {
            options.localDomains.push_back(value);
        } else if (name == "--instance" && ParseOptionNumber(name, value, number)) {
            options.instance = static_cast<int>(number);
        } else if (name == "--connections" && ParseOptionNumber(name, value, number)) {
            options.connections = number;
        } else if (name == "--max-size" && ParseOptionNumber(name, value, number)) {
            options.maxSize = number;
        } else if (name == "--allow-peer" && IsNumericAddress(value)) {
            options.allowedPeers.push_back(value);
        } else if (name == "--user" && !options.user.empty()) {
            error = "the option --user is given twice";
            return false;
        } else if (name == "--user" && !value.empty()) {
            options.user = value;
        } else if (name == "--pid-file" && !value.empty()) {
            options.pidFile = value;
            if (!MakeAbsoluteOsPath(options.pidFile)) {
                error = "--pid-file: the current folder cannot be told, so \"" + value + "\" names no file";
                return false;
            }
        } else if (name == "--reply-time" && ParseOptionNumber(name, value, number)) {
            options.replyTime = std::chrono::seconds(number);
        } else if (name == "--idle-time" && ParseOptionNumber(name, value, number)) {
            options.limits.idleTime = std::chrono::seconds(number);
        } else if (name == "--command-time" && ParseOptionNumber(name, value, number)) {
            options.limits.commandTime = std::chrono::seconds(number);
        } else if (name == "--session-time" && ParseOptionNumber(name, value, number)) {
            options.limits.sessionTime = std::chrono::seconds(number);
        } else if (name == "--error-limit" && ParseOptionNumber(name, value, number)) {
            options.limits.errorLimit = number;
        } else {
            error = "the option " + name + " cannot take \"" + value + "\"" + TakenValues(name);
            return false;
        }
    }
    if (Reaches(options.nextHop, options.listen)) {
        // Every message would come back to this service, without end.
        error = "the next hop " + FormatSmtpEndpoint(options.nextHop) + " is where this service listens";
        return false;
    }
    // Zero here can only mean the option was absent, because its range starts at 1. The max guards
    // against hardware_concurrency reporting 0.
    if (options.connections == 0)
        options.connections = std::max(1u, std::thread::hardware_concurrency());
    return true;
}

}  // namespace SmtpSvc
