#include "rules/ad/CUserFilterAdGroup.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "rules/ad/KvAdsGroup.h"

CUserFilterAdGroup::CUserFilterAdGroup() = default;
CUserFilterAdGroup::CUserFilterAdGroup(const AD::CADDistingushedName& name) : CUserFilterDistinguishedName(name) {}
CUserFilterAdGroup::~CUserFilterAdGroup() = default;

IUserFilter* CUserFilterAdGroup::Clone() const
{
    return new CUserFilterAdGroup(GetDistinguishedName());
}

CStringA CUserFilterAdGroup::GetCheckingLine(const CStringA& address) const
{
    return StrFormat("Checking if user '%s' belongs to group '%s'", address,
                     GetDistinguishedName().GetCanonicalName());
}

bool CUserFilterAdGroup::TestUser(const AD::CADDistingushedName& user, CRuleSelectionTrackItem& item) const
{
    const CStringA& groupText = GetDistinguishedName().GetText();
    AD::KvAdsGroup group;
    const HRESULT hr = AD::OpenAdsGroup(CStringW(groupText).GetString(), group);
    if (SUCCEEDED(hr) && group.IsOpen())
        return group.IsMember(user.GetText());

    // The group may have been deleted: say so in the trace and go on.
    const Error::KvExceptionCommon error(hr, StrFormat("Failed to open group '%s'.", groupText));
    CStringA line = error.GetErrorText();
    line.Replace('\n', ' ');
    line.Remove('\r');
    item.AddLine(line);
    return false;
}

CStringA CUserFilterAdGroup::GetResultLine(bool matched) const
{
    return matched ? "User belongs to this group." : "User does not belong to this group.";
}
