// A list of property criteria joined by AND (match-all) or OR.
// Stored as: int version 1, flag match-all, int count, count criterion
// records (no type id before them).
#pragma once

#include <vector>

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "base/KvMemoryArchive.h"
#include "platform/win32/CStringT.h"
#include "rules/ad/CPropertyCompareCriterion.h"

namespace AD {

class CPropertyCompareCriteria : public CRefCountedT<FreeThreadedModel>,
                                 public std::vector<CPropertyCompareCriterionPtr> {
public:
    // Empty, joined by OR.
    CPropertyCompareCriteria();
    // The same flag and the same (shared) criterion objects.
    CPropertyCompareCriteria(const CPropertyCompareCriteria& other);
    CPropertyCompareCriteria& operator=(const CPropertyCompareCriteria&) = delete;
    ~CPropertyCompareCriteria() override;

    // A new list with the same flag sharing the criterion objects (they are
    // never changed, so sharing is safe).
    CRefCountPtr<CPropertyCompareCriteria> Clone() const;

    bool GetMatchAll() const { return m_matchAll; }
    void SetMatchAll(bool matchAll) { m_matchAll = matchAll; }
    // Removes every entry holding that object.
    void Remove(const CPropertyCompareCriterionPtr& criterion);

    void Save(KvMemoryArchive& archive) const;
    // Clears the list first; stops when the data ends.
    void Load(KvMemoryArchive& archive);

    // The criteria texts joined by " AND " or " OR ".
    CStringA GetDescription() const;

private:
    bool m_matchAll = false;
};

using CPropertyCompareCriteriaPtr = CRefCountPtr<CPropertyCompareCriteria>;

// Appends `item` after `separator` when `text` is not empty; an empty item
// is skipped.
void AppendWithSeparator(CStringA& text, const CStringA& item, const char* separator);

}  // namespace AD
