// The path argument of MAIL FROM and RCPT TO: "<address>" and the
// parameters after it ("SIZE=1234 BODY=8BITMIME"); and an envelope address
// that comes otherwise (a pickup file's), checked alike.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/cdo/PickupFile.h"

namespace SmtpSvc {

struct SmtpParameter {
    std::string key;
    std::string value;  // empty for a key without "="
};

struct SmtpPath {
    std::string address;  // without the angle brackets and a source route; empty for "<>"
    std::vector<SmtpParameter> parameters;
};

// False for a path that cannot be used: unbalanced brackets or quotes, an
// address with control characters, white space or an unquoted comma (more
// than one address), or longer than the 256 characters a path may have, one
// that starts with "@" but is no source route before a mailbox, or an empty
// parameter name. The address kept reads back the same when sent as
// "<address>". `fault`, when given, says why where more than "bad syntax"
// helps (empty otherwise).
bool ParseSmtpPath(std::string_view text, SmtpPath& path, std::string* fault = nullptr);

// One envelope address as a pickup file gives it ("user@example.com" or
// "<user@example.com>"), into `address` as MAIL or RCPT would take it: false
// for parameters after it, a list, or what ParseSmtpPath refuses. Empty
// stands for the null sender "<>", which only a sender may be.
bool ParseEnvelopeAddress(std::string_view text, bool sender, std::string& address);

// What is wrong with the envelope of a pickup file; empty when nothing is.
// Each address must be one that MAIL or RCPT would take, alone: a control
// character (a NUL, a CR), parameters after it, a list or bytes that are no
// UTF-8 would reach the next hop or the directory otherwise than we read
// them. The addresses are taken as MAIL and RCPT would give them.
std::string PickupEnvelopeFault(Platform::PickupEnvelope& envelope);

// True for an address of ASCII only: one that needs no SMTPUTF8.
bool IsAscii(std::string_view address);

}  // namespace SmtpSvc
