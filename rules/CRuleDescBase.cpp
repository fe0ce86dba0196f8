/*
 * Stores the fields shared by every rule as a version-3 record and reads versions 1 to 3 of it.
 */
#include "rules/CRuleDescBase.h"

#include "base/KvMemoryArchive.h"
#include "rules/ArchiveReads.h"

void CRuleDescBase::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(3);
    archive.WriteBool(m_enabled);
    archive.WriteString(m_name);
    archive.WriteString(m_description);
    archive.WriteBool(m_processFurtherRules);
}

void CRuleDescBase::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    ArchiveReads::ReadInt(archive, version);
    // Enabled and name come in every version, so they are read before the version is examined.
    ArchiveReads::ReadFlag(archive, m_enabled);
    ArchiveReads::ReadText(archive, m_name);
    switch (version) {
    case 3:
        ArchiveReads::ReadText(archive, m_description);
        ArchiveReads::ReadFlag(archive, m_processFurtherRules);
        break;
    case 2:
        ArchiveReads::ReadText(archive, m_description);
        // Versions before 3 had no such flag, so selection stops after such a rule.
        m_processFurtherRules = false;
        break;
    case 1:
        m_processFurtherRules = false;
        break;
    default:
        m_processFurtherRules = false;
        archive.SetFailed();
        break;
    }
}
