// The MAPI property list carried by attMAPIProps and attAttachment: the
// properties in stream order, duplicates kept.
#pragma once

#include <vector>

#include "base/CRefCountPtr.h"
#include "message/tnef/KvTnefRawData.h"
#include "message/tnef/MapiPropertyValue.h"
#include "platform/win32/CStringT.h"

class KvTnefAttribMapiProps {
public:
    KvTnefAttribMapiProps() = default;
    // Parses the attribute data. A property that cannot be read raises
    // Error::KvExceptionText; nothing of the list survives.
    explicit KvTnefAttribMapiProps(const CRefCountPtr<KvTnefRawData>& data);
    virtual ~KvTnefAttribMapiProps();

    // The count, then every property with zero padding.
    CRefCountPtr<KvTnefRawData> ToRawData() const;

    // The first property with the id, whatever its type; null when absent.
    CRefCountPtr<CMapiPropertyValue> Find(WORD id) const;
    void Add(CRefCountPtr<CMapiPropertyValue> property);

    // The first property with the id when it is PT_UNICODE: its text up to
    // the first zero character. False, text untouched, otherwise.
    bool GetStringProperty(WORD id, CStringW& text) const;
    // The first property with the id when it is PT_LONG.
    bool GetLongProperty(WORD id, DWORD& value) const;

    const std::vector<CRefCountPtr<CMapiPropertyValue>>& GetProperties() const { return m_properties; }

private:
    std::vector<CRefCountPtr<CMapiPropertyValue>> m_properties;
};
