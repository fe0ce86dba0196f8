// An ordered list of user filters that matches a user when any one does.
// Copies share the filter objects; Clone makes new ones.
#pragma once

#include <vector>

#include "rules/IUserFilter.h"

class CUserFiltersCollection : public std::vector<CRefCountPtr<IUserFilter>> {
public:
    CUserFiltersCollection() = default;
    CUserFiltersCollection(const CUserFiltersCollection&) = default;
    CUserFiltersCollection& operator=(const CUserFiltersCollection&) = default;
    virtual ~CUserFiltersCollection() = default;

    // Asks the filters in order with the same four arguments and stops at
    // the first that matches. An empty collection does not match. A filter's
    // exception leaves the collection unchanged.
    virtual bool Match(const CRefCountPtr<AD::CUserAdData>& user, const CComPtr<IADQueryResultsetCache>& cache,
                       const CRefCountPtr<CRuleSelectionTrackItemNode>& trace,
                       const CComPtr<ILogFile>& log) const;

    CUserFiltersCollection Clone() const;
    // int 1, int count, then each filter as its type id and its record.
    void Save(KvMemoryArchive& archive) const;
    // Appends the stored filters. Stops at the end of the data and at a
    // type id of no known kind (the rest cannot be read in step).
    void Load(KvMemoryArchive& archive);

    bool IsEmpty() const { return empty(); }
    void Add(const CRefCountPtr<IUserFilter>& filter) { push_back(filter); }
    // Removes every entry holding this very object.
    void Remove(const CRefCountPtr<IUserFilter>& filter);
};
