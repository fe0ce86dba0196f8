// One condition on a directory attribute: the attribute, the value to compare
// with (always a string value as the system builds it) and the operator.
// Stored as: int version 1, attribute name record, value as typed object
// (int type id and body; type id 0 when there is no value), int operator.
// Never changed once built: lists share criteria.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "base/KvMemoryArchive.h"
#include "rules/ad/KvADPropertyName.h"
#include "rules/ad/KvADValue.h"

namespace AD {

enum CompareOperator : int {
    CompareEquals = 0,
    CompareContains = 1,
};

class CPropertyCompareCriterion : public CRefCountedT<FreeThreadedModel> {
public:
    CPropertyCompareCriterion();
    CPropertyCompareCriterion(const KvADPropertyName& attribute, const KvADValuePtr& value, int op);
    // The same attribute and operator, and a new string value holding the
    // text of the copied value (no value when there was none).
    CPropertyCompareCriterion(const CPropertyCompareCriterion& other);
    CPropertyCompareCriterion& operator=(const CPropertyCompareCriterion&) = delete;
    ~CPropertyCompareCriterion() override;

    CRefCountPtr<CPropertyCompareCriterion> Clone() const;

    KvADPropertyName GetPropertyName() const { return m_attribute; }
    KvADValuePtr GetValue() const { return m_value; }
    int GetOperator() const { return m_operator; }

    void Save(KvMemoryArchive& archive) const;
    void Load(KvMemoryArchive& archive);

    // e.g. "[Department] equals 'Sales'"; "empty" for a missing value.
    CStringA GetDescription() const;

private:
    KvADPropertyName m_attribute;
    KvADValuePtr m_value;
    int m_operator = CompareEquals;
};

using CPropertyCompareCriterionPtr = CRefCountPtr<CPropertyCompareCriterion>;

// A new empty string value, the kind every criterion holds.
KvADValue* CreateCriterionValue();

// Reads a criterion's typed value: type 0 gives no value; an unknown type
// gives none and marks the archive failed (what follows is out of step).
KvADValuePtr ReadCriterionValue(KvMemoryArchive& archive);

}  // namespace AD
