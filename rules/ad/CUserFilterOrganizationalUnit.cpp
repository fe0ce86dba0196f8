/*
 * Supplies the organisational unit filter's trace lines and its test. The test asks whether the
 * distinguished name read from the user's directory record lies within the stored unit's name.
 */
#include "rules/ad/CUserFilterOrganizationalUnit.h"

#include "base/StrFormat.h"

CUserFilterOrganizationalUnit::CUserFilterOrganizationalUnit() = default;
CUserFilterOrganizationalUnit::CUserFilterOrganizationalUnit(const AD::CADDistingushedName& name)
    : CUserFilterDistinguishedName(name)
{
}
CUserFilterOrganizationalUnit::~CUserFilterOrganizationalUnit() = default;

IUserFilter* CUserFilterOrganizationalUnit::Clone() const
{
    return new CUserFilterOrganizationalUnit(GetDistinguishedName());
}

CStringA CUserFilterOrganizationalUnit::GetCheckingLine(const CStringA& address) const
{
    return StrFormat("Checking if user '%s' belongs to organizational unit '%s'", address,
                     GetDistinguishedName().GetCanonicalName());
}

bool CUserFilterOrganizationalUnit::TestUser(const AD::CADDistingushedName& user, CRuleSelectionTrackItem&) const
{
    // The user's name is the one tested and the unit's name is the argument; swapping them would
    // ask whether the unit lies within the user.
    return user.IsWithin(GetDistinguishedName());
}

CStringA CUserFilterOrganizationalUnit::GetResultLine(bool matched) const
{
    return matched ? "User belongs to this organizational unit."
                   : "User does not belong to this organizational unit.";
}
