/*
 * Saves one footer-suppression phrase filter as a version-1 record and moves it through an archive
 * as a typed object, with CreateContentFilter as the factory that turns the stored id back into a
 * new filter.
 */
#include "rules/CContentFilter.h"

#include "base/KvMemoryArchive.h"
#include "rules/ArchiveReads.h"

void CContentFilter::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1);
    archive.WriteString(m_phrase);
    archive.WriteInt(m_searchIn);
    archive.WriteBool(m_removePhrase);
}

void CContentFilter::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    ArchiveReads::ReadInt(archive, version);
    // Any version but 1 leaves the phrase, search-in value and flag as they were.
    if (version != 1) {
        // A record of another form cannot be stepped over.
        archive.SetFailed();
        return;
    }
    ArchiveReads::ReadText(archive, m_phrase);
    ArchiveReads::ReadInt(archive, m_searchIn);
    ArchiveReads::ReadFlag(archive, m_removePhrase);
}

CContentFilter* CreateContentFilter(int typeId)
{
    return typeId == CContentFilter::kTypeId ? new CContentFilter(CStringA(), CContentFilter::kSubjectAndBody, true)
                                             : nullptr;
}

void WriteContentFilter(KvMemoryArchive& archive, const CContentFilter& filter)
{
    archive.WriteObject(filter);
}

CRefCountPtr<CContentFilter> ReadContentFilter(KvMemoryArchive& archive)
{
    // ReadTyped probes the id first, so an image that ends before the id gives null without
    // failing the archive.
    return ArchiveReads::ReadTyped<CContentFilter>(archive, CreateContentFilter);
}
