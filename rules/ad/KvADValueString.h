// Directory strings (DN, case-exact, case-ignore, printable, numeric).
#pragma once

#include <vector>

#include "rules/ad/KvADValue.h"

namespace AD {

class KvADValueString : public KvADValue {
public:
    KvADValueString();
    explicit KvADValueString(const CStringW& element);
    ~KvADValueString() override;

    int GetValueType() const override { return ADValueString; }
    void Save(KvMemoryArchive& archive) const override;
    void Load(KvMemoryArchive& archive) override;
    // Each element trimmed; elements blank after trimming are left out.
    CStringW ToString() const override;

    void Add(const CStringW& element) { m_elements.push_back(element); }
    const std::vector<CStringW>& GetElements() const { return m_elements; }

private:
    std::vector<CStringW> m_elements;
};

}  // namespace AD
