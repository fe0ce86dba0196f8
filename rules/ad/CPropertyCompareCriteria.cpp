/*
 * Holds an ordered list of shared criterion pointers and a flag that chooses AND or OR between
 * them. Save and Load handle the flag and the non-null criteria as one record. GetDescription
 * renders the list through AppendWithSeparator.
 */
#include "rules/ad/CPropertyCompareCriteria.h"

#include <algorithm>

namespace AD {

CPropertyCompareCriteria::CPropertyCompareCriteria() = default;

// Copies the pointer vector, so the new list shares every criterion object with its source.
CPropertyCompareCriteria::CPropertyCompareCriteria(const CPropertyCompareCriteria& other)
    : CRefCountedT(other), std::vector<CPropertyCompareCriterionPtr>(other), m_matchAll(other.m_matchAll)
{
}

CPropertyCompareCriteria::~CPropertyCompareCriteria() = default;

CRefCountPtr<CPropertyCompareCriteria> CPropertyCompareCriteria::Clone() const
{
    return CRefCountPtr<CPropertyCompareCriteria>(new CPropertyCompareCriteria(*this));
}

void CPropertyCompareCriteria::Remove(const CPropertyCompareCriterionPtr& criterion)
{
    // Compares pointers, not content, so an equal but separate criterion object stays in the list.
    erase(std::remove(begin(), end(), criterion), end());
}

void CPropertyCompareCriteria::Save(KvMemoryArchive& archive) const
{
    // Null entries are left out of the count because the loop below skips them, so the stored
    // count equals the records that follow.
    const auto count = std::count_if(begin(), end(), [](const auto& criterion) { return !criterion.IsNull(); });
    archive.WriteInt(1).WriteBool(m_matchAll).WriteInt(static_cast<int32_t>(count));
    for (const CPropertyCompareCriterionPtr& criterion : *this)
        if (criterion)
            criterion->Save(archive);
}

void CPropertyCompareCriteria::Load(KvMemoryArchive& archive)
{
    clear();
    int32_t version = 0;
    int32_t count = 0;
    archive.ReadValue(version).ReadValue(m_matchAll).ReadValue(count);
    for (int32_t i = 0; i < count && !archive.IsAtEnd(); ++i) {
        const DWORD before = archive.GetPosition();
        CPropertyCompareCriterionPtr criterion(new CPropertyCompareCriterion());
        criterion->Load(archive);
        // A load that consumes no bytes would repeat without end on bad data, so the loop stops
        // there and drops that criterion.
        if (archive.GetPosition() == before)
            break;
        push_back(criterion);
    }
}

CStringA CPropertyCompareCriteria::GetDescription() const
{
    CStringA text;
    // Null criteria and empty descriptions are skipped. Two criteria with match-all give "[City]
    // equals 'Paris' AND [Title] contains 'Eng'".
    for (const CPropertyCompareCriterionPtr& criterion : *this)
        if (criterion)
            AppendWithSeparator(text, criterion->GetDescription(), m_matchAll ? " AND " : " OR ");
    return text;
}

void AppendWithSeparator(CStringA& text, const CStringA& item, const char* separator)
{
    if (item.IsEmpty())
        return;
    // The separator goes only between items, never before the first one.
    if (!text.IsEmpty())
        text += separator;
    text += item;
}

}  // namespace AD
