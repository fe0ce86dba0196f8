// Directory times, as seconds since 1970-01-01 00:00 UTC. The byte form keeps
// only the low 32 bits (read back sign-extended), so times after 2038-01-19
// do not survive the cache.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/win32/WinTypes.h"
#include "rules/ad/KvADValue.h"

namespace AD {

class KvADValueTime : public KvADValue {
public:
    KvADValueTime();
    ~KvADValueTime() override;

    int GetValueType() const override { return ADValueTime; }
    void Save(KvMemoryArchive& archive) const override;
    void Load(KvMemoryArchive& archive) override;
    // "%Y.%m.%d %H:%M" in local time; a time that cannot be converted gives
    // an empty element text.
    CStringW ToString() const override;

    void Add(int64_t secondsSince1970) { m_elements.push_back(secondsSince1970); }
    const std::vector<int64_t>& GetElements() const { return m_elements; }

    // A directory time whose fields are read as local time (the directory's
    // own clock values); false outside year >= 1900, month 1-12, day 1-31,
    // hour 0-23, minute and second 0-59.
    static bool FromSystemTime(const SYSTEMTIME& time, int64_t& secondsSince1970);

private:
    std::vector<int64_t> m_elements;
};

}  // namespace AD
