#include "platform/smtpsvc/SmtpAddress.h"

#include <algorithm>

#include "platform/cdo/MimeCharset.h"

namespace SmtpSvc {
namespace {

constexpr size_t kLongestPath = 256;
constexpr char kRouteFault[] = "an address that starts with \"@\" must be a source route before a mailbox "
                               "(\"@relay:user@domain\")";

bool IsControl(char c)
{
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
}

// The end of the address that starts at `text[0]` ('<'): the index of its
// '>', or npos. A quoted local part may hold '>' and escaped quotes.
size_t ClosingBracket(std::string_view text)
{
    bool quoted = false;
    for (size_t i = 1; i < text.size(); ++i) {
        const char c = text[i];
        if (quoted && c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && c == '>')
            return i;
    }
    return std::string_view::npos;
}

// "@relay" or "@relay,@relay...": domains, no blanks or brackets.
bool IsSourceRoute(std::string_view route)
{
    for (;;) {
        const size_t comma = route.find(',');
        const std::string_view domain = route.substr(0, comma);
        if (domain.size() < 2 || domain.front() != '@' ||
            domain.find_first_of("@ <>\"\\", 1) != std::string_view::npos)
            return false;
        if (comma == std::string_view::npos)
            return true;
        route.remove_prefix(comma + 1);
    }
}

// One mailbox: no blanks, brackets, or commas (a list of addresses) outside
// a quoted local part.
bool IsUsableAddress(std::string_view address)
{
    // Checked before the quoting: an escaped control is one all the same.
    if (address.size() > kLongestPath || std::any_of(address.begin(), address.end(), IsControl))
        return false;
    bool quoted = false;
    for (size_t i = 0; i < address.size(); ++i) {
        const char c = address[i];
        if (quoted && c == '\\')
            ++i;
        else if (c == '"')
            quoted = !quoted;
        else if (!quoted && (c == ' ' || c == '<' || c == '>' || c == ','))
            return false;
    }
    return !quoted;
}

bool Refused(std::string* fault, const char* why)
{
    if (fault)
        *fault = why;
    return false;
}

}  // namespace

bool IsAscii(std::string_view address)
{
    return std::all_of(address.begin(), address.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool ParseSmtpPath(std::string_view text, SmtpPath& path, std::string* fault)
{
    path = SmtpPath{};
    if (fault)
        fault->clear();
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    std::string_view address;
    if (!text.empty() && text.front() == '<') {
        const size_t close = ClosingBracket(text);
        if (close == std::string_view::npos)
            return false;
        address = text.substr(1, close - 1);
        text.remove_prefix(close + 1);
    } else {
        // Some clients leave the brackets out.
        const size_t end = text.find(' ');
        address = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end);
        if (address.empty())
            return false;
    }
    // A source route ("@relay,@relay:user@domain") is left out; the mailbox
    // after it must be there ("<@relay:>" is no null path). What is left
    // never starts with "@": sent on, it would be read as a route again.
    if (!address.empty() && address.front() == '@') {
        const size_t colon = address.find(':');
        if (colon == std::string_view::npos || !IsSourceRoute(address.substr(0, colon)))
            return Refused(fault, kRouteFault);
        address.remove_prefix(colon + 1);
        if (address.empty() || address.front() == '@')
            return Refused(fault, kRouteFault);
    }
    if (!IsUsableAddress(address) || (!text.empty() && text.front() != ' '))
        return false;
    path.address.assign(address);

    while (!text.empty()) {
        while (!text.empty() && text.front() == ' ')
            text.remove_prefix(1);
        if (text.empty())
            break;
        const std::string_view word = text.substr(0, text.find(' '));
        text.remove_prefix(word.size());
        const size_t equals = word.find('=');
        SmtpParameter parameter{std::string(word.substr(0, equals)),
                                equals == std::string_view::npos ? std::string() : std::string(word.substr(equals + 1))};
        if (parameter.key.empty())
            return false;
        for (const char c : word)
            if (IsControl(c))
                return false;
        path.parameters.push_back(std::move(parameter));
    }
    return true;
}

bool ParseEnvelopeAddress(std::string_view text, bool sender, std::string& address)
{
    address.clear();
    if (text.empty() || text == "<>")
        return sender;
    SmtpPath path;
    if (!ParseSmtpPath(text, path) || !path.parameters.empty() || path.address.empty())
        return false;
    address = std::move(path.address);
    return true;
}

std::string PickupEnvelopeFault(Platform::PickupEnvelope& envelope)
{
    const auto fault = [](const std::string& text, bool sender, std::string& address) -> const char* {
        if (std::any_of(text.begin(), text.end(), IsControl))
            return " holds a control character";
        if (!Cdo::IsValidUtf8(text))
            return " holds bytes that are no UTF-8";
        // The line's text is what its angle brackets held.
        if (!ParseEnvelopeAddress("<" + text + ">", sender, address))
            return " is not one address without parameters";
        return nullptr;
    };
    std::string address;
    if (const char* wrong = fault(envelope.sender, true, address))
        return std::string("the envelope sender") + wrong;
    envelope.sender = address;
    for (size_t i = 0; i < envelope.recipients.size(); ++i) {
        if (const char* wrong = fault(envelope.recipients[i], false, address))
            return "envelope recipient " + std::to_string(i + 1) + wrong;
        envelope.recipients[i] = address;
    }
    return std::string();
}

}  // namespace SmtpSvc
