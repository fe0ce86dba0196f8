// Matches one directory user, by distinguished name.
#pragma once

#include "rules/ad/CUserFilterDistinguishedName.h"

class CUserFilterAdUser : public CUserFilterDistinguishedName {
public:
    CUserFilterAdUser();
    explicit CUserFilterAdUser(const AD::CADDistingushedName& name);
    ~CUserFilterAdUser() override;

    int GetTypeId() const override { return kUserFilterAdUser; }
    // A fixed index for each filter kind: 2 here, 0 for the group filter, 1 for the property
    // filter and 5 for the organisational unit filter.
    int GetKindIndex() const override { return 2; }
    IUserFilter* Clone() const override;

protected:
    CStringA GetCheckingLine(const CStringA& address) const override;
    // Only equality of the two names decides; the trace item is not written to.
    bool TestUser(const AD::CADDistingushedName& user, CRuleSelectionTrackItem& item) const override;
    CStringA GetResultLine(bool matched) const override;
};
