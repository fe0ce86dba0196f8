/*
 * Copies, stores and restores a rule's list of phrase filters. Save writes version 1, the enabled
 * flag and the non-null filters as typed objects, and Load reads them back through
 * ReadContentFilter.
 */
#include "rules/CContentFilterCollection.h"

#include "base/KvMemoryArchive.h"
#include "rules/ArchiveReads.h"
#include "rules/ArchiveWrites.h"

CContentFilterCollection::CContentFilterCollection(const CContentFilterCollection& other)
    : CRefCountedT(other), std::vector<CRefCountPtr<CContentFilter>>(), m_enabled(other.m_enabled)
{
    for (const auto& filter : other) {
        // Null entries are dropped, so the copy can be shorter than the source.
        if (filter)
            push_back(CRefCountPtr<CContentFilter>(filter->Clone()));
    }
}

CRefCountPtr<CContentFilterCollection> CContentFilterCollection::Clone() const
{
    return CRefCountPtr<CContentFilterCollection>(new CContentFilterCollection(*this));
}

void CContentFilterCollection::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1);
    archive.WriteBool(m_enabled);
    ArchiveWrites::WriteCountedObjects(archive, *this);
}

void CContentFilterCollection::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    ArchiveReads::ReadInt(archive, version);
    if (version != 1) {
        // A record of another form cannot be stepped over.
        archive.SetFailed();
        return;
    }
    ArchiveReads::ReadFlag(archive, m_enabled);
    // The list is not cleared first. A null filter, from the end of the data or an unknown id,
    // stops the loop so that no later item is read out of step.
    ArchiveReads::ReadCountedItems(archive, [&] {
        CRefCountPtr<CContentFilter> filter = ReadContentFilter(archive);
        if (filter)
            push_back(filter);
        return !filter.IsNull();
    });
}
