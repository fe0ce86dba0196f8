// The RFC 822 header of a mail message as an ordered list of fields, read
// straight from the message content. A plain line reader: encoded words are
// not decoded, field bodies not interpreted, duplicates all kept.
#pragma once

#include <string_view>
#include <vector>

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "message/CInetMailHeaderValue.h"
#include "platform/win32/CStringT.h"

struct IMailMsgProperties;

class CInetMailHeader : public CRefCountedT<FreeThreadedModel> {
public:
    CInetMailHeader();
    ~CInetMailHeader() override;

    // Replaces the fields by the message's header. A null message, an empty
    // content or a content without an empty line give no fields.
    void LoadFromMailMsg(IMailMsgProperties* message);

    // The first field of that name (A-Z folded), or null.
    CRefCountPtr<CInetMailHeaderValue> FindField(const CStringA& name) const;

    // All fields as header text, in order, without the closing empty line.
    CStringA GetText() const;

    const std::vector<CRefCountPtr<CInetMailHeaderValue>>& GetFields() const { return m_fields; }

private:
    void Parse(std::string_view header);

    std::vector<CRefCountPtr<CInetMailHeaderValue>> m_fields;
};
