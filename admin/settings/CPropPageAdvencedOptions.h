// The last page of the rule wizard: where the footer goes in replies (a
// summary, edited in the reply options dialog), whether the rule's
// suppression phrases are active (the phrases edited in their own dialog),
// and whether rule processing stops after this rule. The two dialogs write
// into the rule as soon as they end with OK; the page's two check boxes
// reach the rule only through SaveToRule when the wizard is finished.
#pragma once

#include "base/CRefCountPtr.h"
#include "libraries/kvui/KvPropPage.h"

class CRuleDescBase;
class CRuleDescDisclaimer;

class CPropPageAdvencedOptions : public KvPropPage {
public:
    static constexpr int kTemplateId = 141;
    enum ControlId {
        kSuppression = 1006,
        kConfigureReply = 1019,
        kConfigurePhrases = 1020,
        kStop = 1031,
        kReplyIcon = 1100,
        kSuppressionIcon = 1101,
        kPhrasesText = 1102,
        kReplyText = 1103,
        kReplySummary = 1107,
        kPhraseCount = 1109,
        kPhraseCountLabel = 1110,
    };

    CPropPageAdvencedOptions(KvPropSheet* sheet, CRuleDescBase* rule);
    ~CPropPageAdvencedOptions() override;

    // The stop box as the rule's process-further-rules flag (negated), and
    // for a footer rule the suppression box as its phrase list's switch.
    void SaveToRule(CRuleDescBase& rule) const;

    void OnSuppressionClicked();
    void OnConfigureReply();
    void OnConfigurePhrases();
    void UpdateReplySummary();
    void UpdatePhraseCount();
    bool OnWizardFinish() override;

protected:
    void onInitDialog() override;
    void exchangeFields(KvDataExchange& dx) override;

private:
    CRefCountPtr<CRuleDescDisclaimer> m_rule;
    int m_suppression = 0;
    int m_stop = 1;
};
