/*
 * Supplies the user filter's trace lines and its test. The test compares the distinguished name
 * read from the user's directory record with the stored name, using the name type's equality.
 */
#include "rules/ad/CUserFilterAdUser.h"

#include "base/StrFormat.h"

CUserFilterAdUser::CUserFilterAdUser() = default;
CUserFilterAdUser::CUserFilterAdUser(const AD::CADDistingushedName& name) : CUserFilterDistinguishedName(name) {}
CUserFilterAdUser::~CUserFilterAdUser() = default;

IUserFilter* CUserFilterAdUser::Clone() const
{
    // The clone gets its own copy of the stored name.
    return new CUserFilterAdUser(GetDistinguishedName());
}

CStringA CUserFilterAdUser::GetCheckingLine(const CStringA& address) const
{
    return StrFormat("Checking if user '%s' matches ActiveDirecory user '%s'", address,
                     GetDistinguishedName().GetCanonicalName());
}

bool CUserFilterAdUser::TestUser(const AD::CADDistingushedName& user, CRuleSelectionTrackItem&) const
{
    return user == GetDistinguishedName();
}

CStringA CUserFilterAdUser::GetResultLine(bool matched) const
{
    return matched ? "User matches ActiveDirectory user." : "User does not match ActiveDirector user.";
}
