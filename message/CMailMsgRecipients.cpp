/*
 * Reads each envelope recipient's SMTP address through the message's recipient interface into this
 * string vector.
 */
#include "message/CMailMsgRecipients.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "platform/smtpsvc/IMailMsgRecipients.h"

CMailMsgRecipients::CMailMsgRecipients(IMailMsgProperties* message)
{
    if (!message)
        throw Error::KvExceptionText(
            StrFormat("Invalid parameter in %s: pMailMsg", "CMailMsgRecipients::CMailMsgRecipients"));
    CComPtr<IMailMsgRecipients> recipients;
    const HRESULT hr = message->QueryInterface(IID_IMailMsgRecipients, reinterpret_cast<void**>(&recipients));
    // Only the returned pointer decides; hr is just carried into the exception.
    if (!recipients)
        KV_THROW(Error::KvExceptionCommon, hr, "Failed to read message recipients.");
    DWORD count = 0;
    // A count that cannot be read gives an empty list, not an error.
    if (FAILED(recipients->Count(&count)))
        return;
    for (DWORD index = 0; index < count; ++index) {
        // Zeroed with 255 passed, so the last byte stays a terminator; a read that leaves the
        // buffer empty skips the recipient.
        char address[256] = {};
        recipients->GetStringA(index, IMMPID_RP_ADDRESS_SMTP, 255, address);
        if (address[0])
            push_back(CStringA(address));
    }
}

CMailMsgRecipients::~CMailMsgRecipients() = default;
