// Takes the TNEF stream out of a message whose content is TNEF: the bytes
// after the header, decoded when the header says they are base64.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/KvMemoryBuffer.h"
#include "message/CInetMailHeader.h"
#include "platform/smtpsvc/IMailMsgProperties.h"

class CTnefDataExtractor {
public:
    // The message and its parsed header are not owned and outlive the
    // extractor.
    CTnefDataExtractor(IMailMsgProperties* message, const CInetMailHeader& header)
        : m_message(message), m_header(header)
    {
    }
    virtual ~CTnefDataExtractor();

    // Everything after the first CR LF CR LF of the content (decoded from
    // base64 where it is, as it is where it cannot be); an empty buffer
    // (never null) when there is no content or no end of the header.
    CRefCountPtr<KvMemoryBuffer> Extract();

private:
    IMailMsgProperties* m_message;
    const CInetMailHeader& m_header;
};
