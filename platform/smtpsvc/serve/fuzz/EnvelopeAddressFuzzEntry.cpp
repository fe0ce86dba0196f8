/*
 * Checks one fuzz input against the envelope address parsers. Text that ParseSmtpPath rejects
 * passes. Text it accepts must give an address that reads back the same when sent in brackets, and
 * that ParseEnvelopeAddress reads the same way for a sender and for a recipient.
 */
#include "platform/smtpsvc/serve/fuzz/EnvelopeAddressFuzzEntry.h"

#include <string>
#include <string_view>

#include "platform/smtpsvc/SmtpAddress.h"

namespace EnvelopeAddressFuzz {

bool WhatWeSendReadsBackAsWhatWeRead(const uint8_t* data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    SmtpSvc::SmtpPath path;
    if (!SmtpSvc::ParseSmtpPath(text, path))
        return true;
    if (!path.address.empty() && path.address.front() == '@')
        return false;
    SmtpSvc::SmtpPath again;
    if (!SmtpSvc::ParseSmtpPath("<" + path.address + ">", again) || again.address != path.address ||
        !again.parameters.empty())
        return false;
    // A pickup envelope gives the address alone, with or without brackets.
    std::string address;
    // Both roles are tried. Raw text the envelope parser accepts must have had no parameters and
    // must give the same address, and a non-empty address in brackets must always be accepted
    // unchanged.
    for (const bool sender : {true, false}) {
        if (SmtpSvc::ParseEnvelopeAddress(text, sender, address) &&
            (!path.parameters.empty() || address != path.address))
            return false;
        if (!path.address.empty() && (!SmtpSvc::ParseEnvelopeAddress("<" + path.address + ">", sender, address) ||
                                      address != path.address))
            return false;
    }
    return true;
}

}  // namespace EnvelopeAddressFuzz
