// A directory attribute with its display label, as personalisation fields and
// property criteria name it. Stored as: int version 1, narrow label, narrow
// attribute name, int kind.
#pragma once

#include "base/KvMemoryArchive.h"
#include "platform/win32/CStringT.h"

namespace AD {

class KvADPropertyName {
public:
    KvADPropertyName();
    KvADPropertyName(const CStringA& attributeName, int kind, const CStringA& label);
    KvADPropertyName(const KvADPropertyName&) = default;
    KvADPropertyName& operator=(const KvADPropertyName&) = default;
    virtual ~KvADPropertyName();

    const CStringA& GetAttributeName() const { return m_attributeName; }
    int GetKind() const { return m_kind; }
    const CStringA& GetLabel() const { return m_label; }

    void Save(KvMemoryArchive& archive) const;
    void Load(KvMemoryArchive& archive);

    // Ordered by attribute name, ignoring case.
    bool operator<(const KvADPropertyName& other) const
    {
        return m_attributeName.CompareNoCase(other.m_attributeName) < 0;
    }

private:
    CStringA m_attributeName;
    int m_kind = 0;
    CStringA m_label;
};

}  // namespace AD
