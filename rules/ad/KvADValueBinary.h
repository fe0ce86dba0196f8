// Directory octet strings (objectGUID, objectSid ...).
#pragma once

#include <vector>

#include "base/KvSimpleArrayT.h"
#include "rules/ad/KvADValue.h"

namespace AD {

using KvByteArrayPtr = CRefCountPtr<KvSimpleArrayT<BYTE>>;

class KvADValueBinary : public KvADValue {
public:
    KvADValueBinary();
    ~KvADValueBinary() override;

    int GetValueType() const override { return ADValueBinary; }
    void Save(KvMemoryArchive& archive) const override;
    // A stored element of 0 bytes is dropped.
    void Load(KvMemoryArchive& archive) override;
    // Each byte as two upper-case hex digits; empty arrays are left out.
    CStringW ToString() const override;

    void Add(const KvByteArrayPtr& element) { m_elements.push_back(element); }
    // A new array holding a copy of the bytes.
    void Add(const BYTE* data, DWORD size);
    const std::vector<KvByteArrayPtr>& GetElements() const { return m_elements; }

private:
    std::vector<KvByteArrayPtr> m_elements;
};

}  // namespace AD
