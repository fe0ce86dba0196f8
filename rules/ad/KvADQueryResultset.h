// One directory record: attribute name -> typed value, names compared
// ignoring case. Its byte form is what the directory cache keeps per address:
//   int version 1, int N, N x { narrow name, int type id, value body }
// in case-insensitive name order. An empty set stands for a user who is not
// in the directory.
#pragma once

#include <map>
#include <vector>

#include "base/CCriticalSectionObject.h"
#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "base/KvMemoryArchive.h"
#include "platform/win32/CStringT.h"
#include "rules/STLPred.h"
#include "rules/ad/KvADValue.h"
#include "rules/ad/KvADValueString.h"

namespace AD {

class KvADQueryResultset : public CRefCountedT<FreeThreadedModel> {
public:
    KvADQueryResultset();
    ~KvADQueryResultset() override;

    bool IsEmpty() const;
    int GetCount() const;
    // The names in stored order.
    std::vector<CStringA> GetAttributeNames() const;

    // Null when there is no such attribute.
    KvADValuePtr GetValue(const CStringA& name) const;
    // Null when absent or not a string value.
    CRefCountPtr<KvADValueString> GetStringValue(const CStringA& name) const;
    // Replaces a value stored under a name that compares equal; a null
    // value is not stored.
    void SetValue(const CStringA& name, const KvADValuePtr& value);

    void Save(KvMemoryArchive& archive) const;
    // Empties the set, then reads the byte form. An attribute of unknown kind
    // ends the reading (the rest is out of step); so does the end of the data.
    void Load(KvMemoryArchive& archive);

private:
    mutable CCriticalSectionObject m_lock;
    std::map<CStringA, KvADValuePtr, STLPred::BinStrNoCaseLess> m_attributes;
};

using KvADQueryResultsetPtr = CRefCountPtr<KvADQueryResultset>;

}  // namespace AD
