/*
 * Stores and restores a footer rule. The shared base record comes first, then the rule's own
 * version, sender lists, template paths, reply position, only-when-absent value, recipient lists
 * and content filters. Load reads versions 4 and 5 directly and hands versions 0 to 3 to
 * LoadOldLayout.
 */
#include "rules/CRuleDescDisclaimer.h"

#include "base/KvMemoryArchive.h"
#include "rules/ArchiveReads.h"
#include "rules/CAddressVector.h"
#include "rules/CUserFilterSmtpAddress.h"

CRuleDescDisclaimer::CRuleDescDisclaimer() : m_contentFilters(new CContentFilterCollection) {}

void CRuleDescDisclaimer::Save(KvMemoryArchive& archive) const
{
    CRuleDescBase::Save(archive);
    archive.WriteInt(5);
    m_acceptedSenders.Save(archive);
    m_blockedSenders.Save(archive);
    archive.WriteString(m_textTemplatePath);
    archive.WriteString(m_htmlTemplatePath);
    archive.WriteInt(m_replyPosition);
    archive.WriteInt(m_onlyWhenAbsent);
    m_acceptedRecipients.Save(archive);
    m_blockedRecipients.Save(archive);
    // A missing collection is written as an empty one, so the record keeps the same layout for
    // Load.
    if (m_contentFilters)
        m_contentFilters->Save(archive);
    else
        CContentFilterCollection().Save(archive);
}

void CRuleDescDisclaimer::Load(KvMemoryArchive& archive)
{
    CRuleDescBase::Load(archive);
    int32_t stored = 0;
    ArchiveReads::ReadInt(archive, stored);
    // Read as unsigned, a negative stored value such as -1 becomes 4294967295 and is rejected as
    // newer.
    const uint32_t version = static_cast<uint32_t>(stored);
    if (version > 5) {
        // A newer record: its layout is unknown, the rest cannot be read.
        archive.SetFailed();
        return;
    }
    if (version < 4) {
        LoadOldLayout(archive, version);
        return;
    }
    m_acceptedSenders.Load(archive);
    m_blockedSenders.Load(archive);
    ArchiveReads::ReadText(archive, m_textTemplatePath);
    ArchiveReads::ReadText(archive, m_htmlTemplatePath);
    ArchiveReads::ReadInt(archive, m_replyPosition);
    ArchiveReads::ReadInt(archive, m_onlyWhenAbsent);
    // Version 4 records end before the recipient lists and content filters, which keep their
    // values.
    if (version == 4)
        return;
    m_acceptedRecipients.Load(archive);
    m_blockedRecipients.Load(archive);
    if (!m_contentFilters)
        m_contentFilters = new CContentFilterCollection;
    // The collection's Load appends, so any filters already present stay in front of the stored
    // ones.
    m_contentFilters->Load(archive);
}

// Versions 0 to 3 kept the sender lists as address texts, one address
// filter each.
void CRuleDescDisclaimer::LoadOldLayout(KvMemoryArchive& archive, uint32_t version)
{
    CStringA acceptedText;
    CStringA blockedText;
    ArchiveReads::ReadText(archive, acceptedText);
    ArchiveReads::ReadText(archive, blockedText);
    ArchiveReads::ReadText(archive, m_textTemplatePath);
    ArchiveReads::ReadText(archive, m_htmlTemplatePath);
    int32_t mainAddressOnly = 0;
    // Versions 0 and 1 lack this value, so it stays 0 and the filters are made with false.
    if (version == 2 || version == 3)
        ArchiveReads::ReadInt(archive, mainAddressOnly);
    if (version == 3) {
        ArchiveReads::ReadInt(archive, m_replyPosition);
        ArchiveReads::ReadInt(archive, m_onlyWhenAbsent);
    }
    // An empty text adds no filter and leaves the list empty.
    if (!acceptedText.IsEmpty())
        m_acceptedSenders.Add(new CUserFilterSmtpAddress(CAddressVector(acceptedText), mainAddressOnly == 1));
    if (!blockedText.IsEmpty())
        m_blockedSenders.Add(new CUserFilterSmtpAddress(CAddressVector(blockedText), mainAddressOnly == 1));
}
