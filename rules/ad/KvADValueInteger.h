// Directory integers and booleans (as 0/1).
#pragma once

#include <vector>

#include "rules/ad/KvADValue.h"

namespace AD {

// The value kind with type id 2; its elements keep the order in which they were added or read.
class KvADValueInteger : public KvADValue {
public:
    KvADValueInteger();
    ~KvADValueInteger() override;

    int GetValueType() const override { return ADValueInteger; }
    void Save(KvMemoryArchive& archive) const override;
    void Load(KvMemoryArchive& archive) override;
    CStringW ToString() const override;

    void Add(int32_t element) { m_elements.push_back(element); }
    const std::vector<int32_t>& GetElements() const { return m_elements; }

private:
    // Held at 32 bits, the same width Save writes, so a round trip through the byte form keeps
    // every element.
    std::vector<int32_t> m_elements;
};

}  // namespace AD
