/*
 * Matches a user against a list of attribute criteria read from the user's directory record. Match
 * loads the record and MatchCriteria walks the criteria as an AND or OR list. For each criterion,
 * ApplyCompareExecutor hands the attribute value to a CPropertyCompareExecutor, and the visit for
 * the value's kind sets its result. Clones share the criteria list, so Load builds a new list
 * instead of changing the one it holds.
 */
#include "rules/ad/CUserFilterAdProperty.h"

#include "base/StrFormat.h"
#include "rules/ad/CUserAdData.h"
#include "rules/ad/KvADValueInteger.h"
#include "rules/ad/KvADValueString.h"

CUserFilterAdProperty::CPropertyCompareExecutor::CPropertyCompareExecutor(
    const AD::CPropertyCompareCriterionPtr& criterion)
    : m_criterion(criterion)
{
}

CUserFilterAdProperty::CPropertyCompareExecutor::~CPropertyCompareExecutor() = default;

void CUserFilterAdProperty::CPropertyCompareExecutor::VisitString(const AD::KvADValueString& value)
{
    m_result = false;
    if (!m_criterion)
        return;
    const AD::KvADValuePtr wantedValue = m_criterion->GetValue();
    if (!wantedValue || wantedValue->GetValueType() != AD::ADValueString)
        return;
    const auto& wantedElements = static_cast<const AD::KvADValueString&>(*wantedValue).GetElements();
    if (wantedElements.empty())
        return;
    // Only the first wanted element counts, trimmed; the lowered copy serves the contains test.
    CStringW wanted = wantedElements.front();
    wanted.Trim();
    CStringW wantedLower = wanted;
    wantedLower.MakeLower();

    for (CStringW element : value.GetElements()) {
        element.Trim();
        switch (m_criterion->GetOperator()) {
        case AD::CompareEquals:
            if (element.CompareNoCase(wanted) == 0)
                m_result = true;
            break;
        case AD::CompareContains:
            // MakeLower lowers this loop copy in place before the search. Example: wanted " Sales
            // " and element "Sales Dept " give "sales dept", which holds "sales": a match for
            // contains but not for equals.
            if (element.MakeLower().Find(wantedLower) >= 0)
                m_result = true;
            break;
        // Any other operator leaves the result false for every element.
        default:
            break;
        }
        if (m_result)
            return;
    }
}

void CUserFilterAdProperty::CPropertyCompareExecutor::VisitInteger(const AD::KvADValueInteger& value)
{
    m_result = false;
    if (!m_criterion)
        return;
    const AD::KvADValuePtr wantedValue = m_criterion->GetValue();
    if (!wantedValue || wantedValue->GetValueType() != AD::ADValueInteger)
        return;
    const auto& wantedElements = static_cast<const AD::KvADValueInteger&>(*wantedValue).GetElements();
    if (wantedElements.empty())
        return;
    for (const int32_t element : value.GetElements())
        if (element == wantedElements.front()) {
            m_result = true;
            return;
        }
}

CUserFilterAdProperty::CUserFilterAdProperty() : m_criteria(new AD::CPropertyCompareCriteria()) {}

CUserFilterAdProperty::CUserFilterAdProperty(const AD::CPropertyCompareCriteriaPtr& criteria)
{
    SetCriteria(criteria);
}

CUserFilterAdProperty::~CUserFilterAdProperty() = default;

void CUserFilterAdProperty::SetCriteria(const AD::CPropertyCompareCriteriaPtr& criteria)
{
    // Keeps m_criteria non-null, which Save, GetDescription and MatchCriteria rely on when they
    // dereference it without a check.
    m_criteria = criteria ? criteria : AD::CPropertyCompareCriteriaPtr(new AD::CPropertyCompareCriteria());
}

void CUserFilterAdProperty::Save(KvMemoryArchive& archive) const
{
    archive.WriteInt(1);
    m_criteria->Save(archive);
}

void CUserFilterAdProperty::Load(KvMemoryArchive& archive)
{
    int32_t version = 0;
    // The version is read past; the rest is read in the layout Save writes.
    archive.ReadValue(version);
    // A new list: a list already handed out may be shared by a clone.
    AD::CPropertyCompareCriteriaPtr criteria(new AD::CPropertyCompareCriteria());
    criteria->Load(archive);
    // Assigned only after the read completes, so if criteria->Load throws, the filter keeps its
    // old list.
    m_criteria = criteria;
}

IUserFilter* CUserFilterAdProperty::Clone() const
{
    return new CUserFilterAdProperty(m_criteria);
}

CStringA CUserFilterAdProperty::GetDescription() const
{
    return StrFormat("Properties filter: '%s'", m_criteria->GetDescription());
}

bool CUserFilterAdProperty::Match(CRefCountPtr<AD::CUserAdData> user, CComPtr<IADQueryResultsetCache> cache,
                                  CRefCountPtr<CRuleSelectionTrackItemNode> trace, CComPtr<ILogFile> log) const
{
    return MatchWithTrace(trace, [&](CRuleSelectionTrackItem& item) {
        bool matched = false;
        if (user) {
            // The load result is not used; the directory error flag and the stored record decide
            // below.
            user->Load(cache, log);
            item.AddLine(StrFormat("Checking if user's '%s' properties match criteria '%s'", user->GetAddress(),
                                   m_criteria->GetDescription()));
            if (user->HasDirectoryError())
                AD::ThrowDirectoryError(*user);
            // An empty record is a user the directory does not know.
            const AD::KvADQueryResultsetPtr record = user->GetResultset();
            // A record that was never stored also leaves matched false.
            if (record && !record->IsEmpty())
                matched = MatchCriteria(record);
        }
        item.AddLine(matched ? "Properties match the criteria." : "Properties do not match the criteria.");
        return matched;
    });
}

bool CUserFilterAdProperty::MatchCriteria(const AD::KvADQueryResultsetPtr& record) const
{
    // Example: an AND list of department equals "Sales" and title contains "lead", against
    // department "sales" and title "Team Lead", passes both and returns true after the loop. As an
    // OR list it returns true at the first criterion.
    const bool all = m_criteria->GetMatchAll();
    for (const AD::CPropertyCompareCriterionPtr& criterion : *m_criteria) {
        if (!criterion)
            continue;
        const AD::KvADValuePtr value = record ? record->GetValue(criterion->GetPropertyName().GetAttributeName())
                                              : AD::KvADValuePtr();
        // A missing attribute makes an AND list fail at once; an OR list tries the next criterion.
        if (!value) {
            if (all)
                return false;
            continue;
        }
        CPropertyCompareExecutor executor(criterion);
        ApplyCompareExecutor(value, executor);
        if (executor.GetResult() && !all)
            return true;
        if (!executor.GetResult() && all)
            return false;
    }
    // Reached only when no criterion decided early: true for AND, where all matched, and false for
    // OR, where none did.
    return all;
}

void CUserFilterAdProperty::ApplyCompareExecutor(const AD::KvADValuePtr& value, CPropertyCompareExecutor& executor)
{
    if (!value)
        return;
    switch (value->GetValueType()) {
    case AD::ADValueString:
        executor.VisitString(static_cast<const AD::KvADValueString&>(*value));
        break;
    case AD::ADValueInteger:
        executor.VisitInteger(static_cast<const AD::KvADValueInteger&>(*value));
        break;
    // Other kinds are not visited, so the executor's result stays at its initial false.
    default:
        break;
    }
}
