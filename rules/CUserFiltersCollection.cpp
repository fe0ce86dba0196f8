/*
 * Treats a list of filters as an OR over its entries, deep-copies it, and writes and reads it as a
 * versioned, counted list of typed filter records. The kind of each stored record is created
 * through ReadUserFilter.
 */
#include "rules/CUserFiltersCollection.h"

#include <algorithm>

#include "base/KvMemoryArchive.h"
#include "rules/ArchiveReads.h"
#include "rules/ArchiveWrites.h"
#include "rules/ad/CUserAdData.h"

bool CUserFiltersCollection::Match(const CRefCountPtr<AD::CUserAdData>& user,
                                   const CComPtr<IADQueryResultsetCache>& cache,
                                   const CRefCountPtr<CRuleSelectionTrackItemNode>& trace,
                                   const CComPtr<ILogFile>& log) const
{
    for (const auto& filter : *this) {
        // Null entries are skipped; they count neither as a match nor as an error.
        if (filter && filter->Match(user, cache, trace, log))
            return true;
    }
    return false;
}

CUserFiltersCollection CUserFiltersCollection::Clone() const
{
    CUserFiltersCollection copy;
    for (const auto& filter : *this)
        copy.push_back(filter ? CRefCountPtr<IUserFilter>(filter->Clone()) : CRefCountPtr<IUserFilter>());
    return copy;
}

void CUserFiltersCollection::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1);
    ArchiveWrites::WriteCountedObjects(archive, *this);
}

void CUserFiltersCollection::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    ArchiveReads::ReadInt(archive, version);
    // When the lambda returns false, the counted read stops. Data that ends early or an unknown
    // kind therefore ends the load, and the filters read before it stay appended.
    ArchiveReads::ReadCountedItems(archive, [&] {
        CRefCountPtr<IUserFilter> filter = ReadUserFilter(archive);
        if (filter)
            push_back(filter);
        return !filter.IsNull();
    });
}

void CUserFiltersCollection::Remove(const CRefCountPtr<IUserFilter>& filter)
{
    // A copy: the argument may be an entry of this very list.
    const CRefCountPtr<IUserFilter> target = filter;
    erase(std::remove(begin(), end(), target), end());
}
