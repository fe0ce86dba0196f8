// Pages 2 and 3 of the rule wizard: the senders or the recipients a footer
// rule applies to (an empty list: everybody) and the exceptions, each list
// in a selection area. The page edits deep copies of the rule's two lists,
// takes the areas' lists on Next and gives them to the rule on Finish.
#pragma once

#include "libraries/kvui/KvPropPage.h"
#include "rules/CUserFiltersCollection.h"

class CDlgUsersSelectionArea;
class CPropSheetRule;
class CRuleDescBase;
class CRuleDescDisclaimer;
class KvHyperLink;

class CPropPageSelectUsers : public KvPropPage {
public:
    enum ControlId { kHelpLink = 1025, kAcceptedFrame = 1040, kExceptionsFrame = 1041 };

    // What tells the senders page from the recipients page.
    struct Spec {
        int templateId;
        int titleId;
        int subtitleId;
        int helpAddressId;
        int allUsersId;          // the message on Next when both lists are empty
        int allButExceptionsId;  // the message when only exceptions are given
        bool senders;
    };

    void ApplyToRule(CRuleDescBase& rule) const;
    int OnWizardNext() override;

    CDlgUsersSelectionArea* AcceptedArea() const { return m_acceptedArea; }
    CDlgUsersSelectionArea* ExceptionsArea() const { return m_exceptionsArea; }
    const CUserFiltersCollection& Accepted() const { return m_accepted; }
    const CUserFiltersCollection& Exceptions() const { return m_exceptions; }

protected:
    CPropPageSelectUsers(CPropSheetRule* sheet, CRuleDescBase* rule, const Spec& spec);
    void onInitDialog() override;

private:
    Spec m_spec;
    CUserFiltersCollection m_accepted;
    CUserFiltersCollection m_exceptions;
    KvHyperLink* m_link;
    CDlgUsersSelectionArea* m_acceptedArea;
    CDlgUsersSelectionArea* m_exceptionsArea;
};

// Page 2: accepted and blocked senders; internal and external users are
// no kinds of senders here.
class CPropPageSelectSenders : public CPropPageSelectUsers {
public:
    static constexpr int kTemplateId = 104;
    CPropPageSelectSenders(CPropSheetRule* sheet, CRuleDescBase* rule);
};

// Page 3: accepted and blocked recipients.
class CPropPageSelectRecipients : public CPropPageSelectUsers {
public:
    static constexpr int kTemplateId = 206;
    CPropPageSelectRecipients(CPropSheetRule* sheet, CRuleDescBase* rule);
};
