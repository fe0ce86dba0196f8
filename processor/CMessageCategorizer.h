// Decides whether a message is outgoing, internal or incoming from its
// envelope: a recipient the SMTP service could not place in a local domain
// (and did not mark unresolved), or one matching the registry's list of
// always-external address patterns, makes it outgoing; otherwise a sender
// with a directory name makes it internal, anyone else incoming.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/IMailMsgProperties.h"
#include "rules/CStrVectorT.h"
#include "sink/ServiceInterfaces.h"

class CMessageCategorizer {
public:
    enum Direction : int { kUnknown = 0, kInternal = 1, kIncoming = 2, kOutgoing = 3 };

    // Recipient flags that mark a recipient the categorizer could not resolve.
    static constexpr DWORD kUnresolvedRecipientMask = 0x201030;
    static constexpr const char* kRegistryKey = "Software\\Karvelo\\Ordanza\\Categorizer";
    static constexpr const char* kExternalAddressesValue = "ExternalAddresses";

    explicit CMessageCategorizer(const CComPtr<ILogFile>& logger);
    virtual ~CMessageCategorizer();

    // Sets the direction and fills the recipient list. Raises
    // Error::KvExceptionCommon when the message has no recipient interface.
    void Categorize(IMailMsgProperties* message);
    // Examines every recipient (the list gets all non-empty addresses) and
    // answers whether one of them makes the message outgoing.
    bool HasExternalRecipient(IMailMsgProperties* message);

    int GetDirection() const { return m_direction; }
    CStringA GetDirectionName() const { return GetDirectionName(m_direction); }
    static CStringA GetDirectionName(int direction);
    CStrVector GetRecipients() const { return m_recipients; }

private:
    CComPtr<ILogFile> m_logger;
    int m_direction = kUnknown;
    CStrVector m_recipients;
};
