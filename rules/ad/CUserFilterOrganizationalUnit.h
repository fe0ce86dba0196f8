// Matches the users inside an organisational unit, sub-units included.
#pragma once

#include "rules/ad/CUserFilterDistinguishedName.h"

class CUserFilterOrganizationalUnit : public CUserFilterDistinguishedName {
public:
    CUserFilterOrganizationalUnit();
    explicit CUserFilterOrganizationalUnit(const AD::CADDistingushedName& name);
    ~CUserFilterOrganizationalUnit() override;

    int GetTypeId() const override { return kUserFilterOrganizationalUnit; }
    // A fixed index for each kind, as with the other directory filters: 5 here, beside 0, 1 and 2
    // for the group, property and user filters.
    int GetKindIndex() const override { return 5; }
    IUserFilter* Clone() const override;

protected:
    CStringA GetCheckingLine(const CStringA& address) const override;
    // Decided by the name type's IsWithin against the stored unit; no trace line is added.
    bool TestUser(const AD::CADDistingushedName& user, CRuleSelectionTrackItem& item) const override;
    CStringA GetResultLine(bool matched) const override;
};
