// Matches the members of a directory group: nested groups and the users
// whose primary group it is count too. A group that cannot be opened is a
// trace line, not an error: the filter then does not match.
#pragma once

#include "rules/ad/CUserFilterDistinguishedName.h"

class CUserFilterAdGroup : public CUserFilterDistinguishedName {
public:
    CUserFilterAdGroup();
    explicit CUserFilterAdGroup(const AD::CADDistingushedName& name);
    ~CUserFilterAdGroup() override;

    int GetTypeId() const override { return kUserFilterAdGroup; }
    int GetKindIndex() const override { return 0; }
    IUserFilter* Clone() const override;

protected:
    CStringA GetCheckingLine(const CStringA& address) const override;
    bool TestUser(const AD::CADDistingushedName& user, CRuleSelectionTrackItem& item) const override;
    CStringA GetResultLine(bool matched) const override;
};
