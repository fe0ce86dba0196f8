// A rule's suppression phrases and the switch for the whole list.
#pragma once

#include <vector>

#include "rules/CContentFilter.h"

class CContentFilterCollection : public CRefCountedT<FreeThreadedModel>,
                                 public std::vector<CRefCountPtr<CContentFilter>> {
public:
    CContentFilterCollection() = default;
    // A deep copy: the flag and a copy of every phrase filter.
    CContentFilterCollection(const CContentFilterCollection& other);
    CContentFilterCollection& operator=(const CContentFilterCollection&) = delete;
    ~CContentFilterCollection() override = default;

    CRefCountPtr<CContentFilterCollection> Clone() const;

    bool IsEnabled() const { return m_enabled; }
    void SetEnabled(bool enabled) { m_enabled = enabled; }

    // int 1, the flag, the count, the typed filters.
    void Save(KvMemoryArchive& archive) const;
    // Appends the stored filters. Stops at the end of the data; another
    // version or an unknown type id marks the archive failed.
    void Load(KvMemoryArchive& archive);

private:
    bool m_enabled = false;
};
