// Page 1 of the rule wizard: the rule's name and description. Next refuses
// a name that is empty or blank; the name is kept as typed, trailing blanks
// included.
#pragma once

#include "libraries/kvui/KvPropPage.h"
#include "platform/win32/CStringT.h"

class CPropSheetRule;
class CRuleDescBase;

class CPropPageRuleType : public KvPropPage {
public:
    static constexpr int kTemplateId = 103;
    enum ControlId { kName = 1005, kDescription = 1023 };

    CPropPageRuleType(CPropSheetRule* sheet, CRuleDescBase* rule);

    void ApplyToRule(CRuleDescBase& rule) const;
    // The name as last taken from its edit.
    CStringA GetRuleName() const { return m_name; }

    bool OnSetActive() override;
    int OnWizardNext() override;

protected:
    void exchangeFields(KvDataExchange& dx) override;

private:
    CStringA m_name;
    CStringA m_description;
};
