// The wizard in which a footer rule is made or changed: name and
// description, senders, recipients, footer templates, advanced options.
// Every page edits copies; Finish writes them into the rule, page by page,
// and Cancel leaves the rule as it was (the reply options and phrases of
// the last page included).
#pragma once

#include "base/CRefCountPtr.h"
#include "libraries/kvui/KvPropSheet.h"

class CRuleDescBase;
class CRuleDescDisclaimer;

class CPropSheetRule : public KvPropSheet {
public:
    enum Mode : unsigned { kNewRule = 0, kEditRule = 1 };

    // `rule` stays the caller's and must outlive the sheet. exec() gives
    // ID_WIZFINISH when the rule was written, IDCANCEL otherwise.
    CPropSheetRule(CRuleDescBase* rule, unsigned mode, QWidget* parent = nullptr);
    ~CPropSheetRule() override;

    unsigned GetMode() const { return m_mode; }
    // The title of the pages: "Nowa reguła" or "Edycja reguły".
    QString PageTitle() const;

    bool OnWizardFinish() override;
    int OnWizardNext(KvPropPage* page) override;
    int OnWizardBack(KvPropPage* page) override;

private:
    template <typename Page>
    Page& PageOf() const
    {
        Page* page = nullptr;
        GetPage(page);
        return *page;
    }

    CRuleDescBase* m_rule;
    unsigned m_mode;
    // The reply options and phrases the last page's dialogs change, until
    // Finish (null for a rule that is no footer rule).
    CRefCountPtr<CRuleDescDisclaimer> m_replyDraft;
};
