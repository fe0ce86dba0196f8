// The SMTP addresses of a message's envelope recipients, in the service's
// order, exactly as stored (case and blanks kept); recipients without an
// address are left out.
#pragma once

#include "platform/win32/CStringT.h"
#include "rules/CStrVectorT.h"

struct IMailMsgProperties;

class CMailMsgRecipients : public CStrVectorT<CStringA, STLPred::BinStrNoCaseLess, STLPred::BinStrNoCaseEqual> {
public:
    // Raises Error::KvExceptionText for a null message and
    // Error::KvExceptionCommon when the message has no recipient interface.
    explicit CMailMsgRecipients(IMailMsgProperties* message);
    ~CMailMsgRecipients() override;
};
