/*
 * Decides group membership for a user whose distinguished name the shared base has already read
 * from the directory record, by opening the group and asking it whether the user is a member. A
 * failure that AD::IsDirectoryFailure counts as a directory failure raises an error carrying the
 * directory's cause. Any other failure to open the group becomes a trace line and a non-match.
 */
#include "rules/ad/CUserFilterAdGroup.h"

#include "base/KvErrorText.h"
#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/com/ErrorInfo.h"
#include "rules/ad/KvADQuery.h"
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
    // Clears the thread's error info so that a cause read after a failed open comes from this open
    // and not from an earlier call.
    SetErrorInfo(0, nullptr);
    const HRESULT hr = AD::OpenAdsGroup(CStringW(groupText).GetString(), group);
    // Both a success code and an open group are needed; anything else goes to the failure paths
    // below.
    if (SUCCEEDED(hr) && group.IsOpen())
        return group.IsMember(user.GetText());

    const CStringA what = StrFormat("Failed to open group '%s'.", groupText);
    if (AD::IsDirectoryFailure(hr)) {
        // Nobody can say whether the user belongs: the rule cannot be judged.
        const CStringA cause = AD::DirectoryCause();
        KV_THROW(AD::DirectoryUnavailableError, hr, cause.IsEmpty() ? what : what + " " + cause);
    }
    // The group may have been deleted: say so in the trace and go on.
    item.AddLine(CStringA(Error::ToOneLine(Error::KvExceptionCommon(hr, what).GetErrorText().view())));
    return false;
}

CStringA CUserFilterAdGroup::GetResultLine(bool matched) const
{
    return matched ? "User belongs to this group." : "User does not belong to this group.";
}
