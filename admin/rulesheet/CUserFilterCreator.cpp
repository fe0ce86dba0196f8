/*
 * Turns one Add command into zero or more new filters. Each Visit ignores the object passed in and
 * makes a fresh filter of that kind. Edited kinds run a CUserFilterEditor on the new filter and
 * are kept only when it reports a change. Picked kinds run the directory object picker with
 * several objects allowed. The two user kinds are appended at once. The results gather in
 * m_results until GetFilters copies them out.
 */
#include "admin/rulesheet/CUserFilterCreator.h"

#include "admin/rulesheet/CUserFilterEditor.h"
#include "admin/userfilters/CADObjectPicker.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/ad/CUserFilterAdGroup.h"
#include "rules/ad/CUserFilterAdProperty.h"
#include "rules/ad/CUserFilterAdUser.h"
#include "rules/ad/CUserFilterOrganizationalUnit.h"

template <typename Kind>
CRefCountPtr<Kind> CUserFilterCreator::CreateEdited()
{
    CRefCountPtr<Kind> filter(new Kind);
    CUserFilterEditor editor(m_area);
    editor.Visit(*filter);
    // A cancelled window drops the new filter by returning an empty pointer.
    return editor.IsChanged() ? filter : CRefCountPtr<Kind>();
}

template <typename Kind>
void CUserFilterCreator::CreatePicked(bool groups)
{
    std::vector<CStringA> chosen;
    // Unlike the editor's single pick, this call passes true. A cancelled picker adds nothing.
    if (!PickDirectoryObjects(m_area, groups, true, chosen))
        return;
    for (const CStringA& adsPath : chosen)
        m_results.emplace_back(new Kind(AD::CADDistingushedName(adsPath)));
}

void CUserFilterCreator::Visit(CUserFilterRecipientsSmtpAddress&)
{
    if (auto filter = CreateEdited<CUserFilterRecipientsSmtpAddress>())
        m_results.emplace_back(filter.Get());
}

void CUserFilterCreator::Visit(CUserFilterSmtpAddress&)
{
    if (auto filter = CreateEdited<CUserFilterSmtpAddress>())
        m_results.emplace_back(filter.Get());
}

void CUserFilterCreator::Visit(CUserFilterOrganizationalUnit&)
{
    if (auto filter = CreateEdited<CUserFilterOrganizationalUnit>())
        m_results.emplace_back(filter.Get());
}

void CUserFilterCreator::Visit(CUserFilterAdUser&) { CreatePicked<CUserFilterAdUser>(false); }

void CUserFilterCreator::Visit(CUserFilterAdGroup&) { CreatePicked<CUserFilterAdGroup>(true); }

void CUserFilterCreator::Visit(CUserFilterAdProperty&)
{
    const auto filter = CreateEdited<CUserFilterAdProperty>();
    if (!filter)
        return;
    const AD::CPropertyCompareCriteriaPtr criteria = filter->GetCriteria();
    // A property filter whose dialog ended with OK is still dropped when its criteria pointer is
    // null or the criteria are empty.
    if (criteria && !criteria->empty())
        m_results.emplace_back(filter.Get());
}

void CUserFilterCreator::Visit(CUserFilterExternalUser&) { m_results.emplace_back(new CUserFilterExternalUser); }

void CUserFilterCreator::Visit(CUserFilterInternalUser&) { m_results.emplace_back(new CUserFilterInternalUser); }

void CUserFilterCreator::GetFilters(std::vector<CRefCountPtr<IUserFilter>>& filters) const
{
    // Appends instead of replacing, so the caller's existing filters stay ahead of the new ones.
    filters.insert(filters.end(), m_results.begin(), m_results.end());
}
