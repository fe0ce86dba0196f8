// The RFC 822 header of a mail message as an ordered list of fields, read
// straight from the message content. A plain line reader: encoded words are
// not decoded, field bodies not interpreted, duplicates all kept. The fields
// lie in the message's bytes, which they keep: reading a header copies none
// of its text and makes one object per field, not per line.
#pragma once

#include <string_view>
#include <vector>

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "message/CInetMailHeaderValue.h"
#include "platform/com/ContentBuffer.h"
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
    CRefCountPtr<CInetMailHeaderValue> FindField(std::string_view name) const;

    // All fields as header text, in order, without the closing empty line.
    CStringA GetText() const;

    const std::vector<CRefCountPtr<CInetMailHeaderValue>>& GetFields() const { return m_fields; }

private:
    // Reads the fields of `header`, which lies in `content`.
    void Parse(const SharedBytes& content, std::string_view header);

    std::vector<CRefCountPtr<CInetMailHeaderValue>> m_fields;
};
