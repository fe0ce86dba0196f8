/*
 * Decides a message's direction from its envelope. Categorize first calls HasExternalRecipient,
 * which walks every recipient, records each non-empty SMTP address and answers true when one
 * matches the registry's always-external patterns, or has no domain and no unresolved flag. Only
 * when none does is the X.500 sender read: present means internal, absent incoming. The pattern
 * list is read from the registry anew for each call, and m_recipients is only appended to, so a
 * second call on the same object adds the addresses again.
 */
#include "processor/CMessageCategorizer.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/IMailMsgRecipients.h"
#include "rules/CAddressVector.h"

namespace {

// Property buffers hold this many characters and a terminator.
constexpr DWORD kMessagePropertyLength = 1023;
constexpr DWORD kRecipientPropertyLength = 255;
constexpr DWORD kRegistryValueLength = 4095;

// The always-external patterns; empty when the key or value is missing, too
// long or empty.
CAddressVector ReadExternalAddresses()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, CMessageCategorizer::kRegistryKey, 0, KEY_READ, &key) != ERROR_SUCCESS)
        return CAddressVector();
    char text[kRegistryValueLength + 1] = {};
    // Passing 4095 as the size leaves the last byte of the zero-filled buffer untouched, so the
    // text always ends in a terminator; a longer value fails the query and gives no patterns.
    DWORD size = kRegistryValueLength;
    DWORD type = REG_NONE;
    const LSTATUS status = RegQueryValueExA(key, CMessageCategorizer::kExternalAddressesValue, nullptr, &type,
                                            reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS || (type != REG_SZ && type != REG_EXPAND_SZ) || text[0] == '\0')
        return CAddressVector();
    return CAddressVector(text);
}

}  // namespace

CMessageCategorizer::CMessageCategorizer(const CComPtr<ILogFile>& logger) : m_logger(logger) {}

CMessageCategorizer::~CMessageCategorizer() = default;

CStringA CMessageCategorizer::GetDirectionName(int direction)
{
    switch (direction) {
    case kInternal:
        return "internal";
    case kIncoming:
        return "incoming";
    case kOutgoing:
        return "outgoing";
    default:
        return "unknown";
    }
}

void CMessageCategorizer::Categorize(IMailMsgProperties* message)
{
    // Reset first, so an exception from HasExternalRecipient leaves the direction kUnknown.
    m_direction = kUnknown;
    if (HasExternalRecipient(message)) {
        m_direction = kOutgoing;
        m_logger->WriteInfo("Message classified as outgoing one.", 0);
        return;
    }
    char x500[kMessagePropertyLength + 1] = {};
    // The result is not checked: a failed read leaves the buffer zeroed, which classifies the
    // message as incoming.
    message->GetStringA(IMMPID_MP_SENDER_ADDRESS_X500, sizeof x500, x500);
    if (x500[0] != '\0') {
        m_direction = kInternal;
        m_logger->WriteInfo(StrFormat("Message classified as internal one. Sender: %s", x500), 0);
    } else {
        m_direction = kIncoming;
        m_logger->WriteInfo("Message classified as incoming one.", 0);
    }
}

bool CMessageCategorizer::HasExternalRecipient(IMailMsgProperties* message)
{
    CComPtr<IMailMsgRecipients> recipients;
    const HRESULT hr = message->QueryInterface(IID_IMailMsgRecipients, reinterpret_cast<void**>(&recipients));
    // The pointer, not hr, decides; a null interface raises the exception carrying hr.
    if (!recipients)
        throw Error::KvExceptionCommon(hr, "Failed to read message recipients.", "MessageCategorizer", __LINE__);

    DWORD count = 0;
    const HRESULT countResult = recipients->Count(&count);
    // No recipients (or an unreadable count) means nothing external, so the sender alone decides
    // internal or incoming.
    if (FAILED(countResult) || count == 0) {
        m_logger->WriteInfo(
            StrFormat("Message has no recipients. Error code: %x", static_cast<uint32_t>(countResult)), 0);
        return false;
    }

    const CAddressVector externalPatterns = ReadExternalAddresses();
    if (!externalPatterns.empty())
        m_logger->WriteInfo(
            StrFormat("Found external addresses definition in registry: '%s'", externalPatterns.Join(";")), 1);
    m_logger->WriteInfo(StrFormat("Checking message recipients. Count: %d", count), 0);

    bool external = false;
    // The loop does not stop at the first external recipient, so every address still reaches
    // m_recipients.
    for (DWORD index = 0; index < count; ++index) {
        char address[kRecipientPropertyLength + 1] = {};
        recipients->GetStringA(index, IMMPID_RP_ADDRESS_SMTP, sizeof address, address);
        if (address[0] == '\0') {
            m_logger->WriteInfo("Recipient has no address skipping.", 1);
            continue;
        }
        m_recipients.push_back(CStringA(address));

        if (!externalPatterns.empty()) {
            m_logger->WriteInfo(StrFormat("Checking recipient '%s' against external addr. defs", address), 1);
            if (externalPatterns.MatchAny(CStrVector(CStringA(address), ";", true))) {
                m_logger->WriteInfo("Recipient matches external addresses definition.", 1);
                external = true;
                // A pattern match settles this recipient as external without looking at its
                // domain.
                continue;
            }
        }

        char domain[kRecipientPropertyLength + 1] = {};
        // A recipient the service placed in a domain is internal.
        if (SUCCEEDED(recipients->GetStringA(index, IMMPID_RP_DOMAIN, sizeof domain, domain)) &&
            domain[0] != '\0') {
            m_logger->WriteInfo(
                StrFormat("Checking recipient '%s'. Domain found '%s'. Internal recipient.", address, domain), 1);
            continue;
        }
        m_logger->WriteInfo(StrFormat("Checking recipient '%s'. No domain found. External recipient.", address), 1);
        DWORD flags = 0;
        // Flags that cannot be read count as external; a set bit of the mask, e.g. flags 0x10 &
        // 0x201030 = 0x10, marks the recipient unresolved and not external.
        if (FAILED(recipients->GetDWORD(index, IMMPID_RP_RECIPIENT_FLAGS, &flags))) {
            external = true;
        } else if (flags & kUnresolvedRecipientMask) {
            m_logger->WriteInfo(
                StrFormat("Checking recipient '%s' Recipient flags '%x'. Recipient unresolved.", address, flags), 1);
        } else {
            external = true;
        }
    }
    return external;
}
