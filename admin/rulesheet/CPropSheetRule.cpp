/*
 * Builds the five-page wizard around a rule the caller owns and, on Finish, writes each page's
 * copies into the rule in page order. For a footer rule, the reply position, absent flag, phrases
 * and further-rules flag are first copied into a separate draft rule. The advanced options page
 * edits that draft instead of the rule. Finish copies the draft's reply position, absent flag and
 * phrases back before the options page saves its own values.
 */
#include "admin/rulesheet/CPropSheetRule.h"

#include "admin/rulesheet/CPropPageDisclaimerPaths.h"
#include "admin/rulesheet/CPropPageRuleType.h"
#include "admin/rulesheet/CPropPageSelectUsers.h"
#include "admin/settings/CPropPageAdvencedOptions.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvResourceStore.h"
#include "rules/CRuleDescDisclaimer.h"

namespace {

enum ResourceId {
    kIdsEditRule = 106,
    kIdsNewRule = 107,
    kIdbHeader = 141,
};
// The mask colour passed with the header bitmap to KvMaskedImage.
constexpr QRgb kMask = 0x00FF00;

// A footer rule holding a copy of the rule's reply options, phrases and
// further-rules flag.
CRefCountPtr<CRuleDescDisclaimer> ReplyDraftOf(const CRuleDescDisclaimer& rule)
{
    CRefCountPtr<CRuleDescDisclaimer> draft(new CRuleDescDisclaimer);
    draft->SetReplyPosition(rule.GetReplyPosition());
    draft->SetOnlyWhenAbsent(rule.GetOnlyWhenAbsent());
    // Phrases are cloned only when the rule has any, so the draft's collection stays separate from
    // the rule's until Finish.
    if (const CRefCountPtr<CContentFilterCollection> phrases = rule.GetContentFilters())
        draft->SetContentFilters(phrases->Clone());
    draft->SetProcessFurtherRules(rule.GetProcessFurtherRules());
    return draft;
}

}  // namespace

CPropSheetRule::CPropSheetRule(CRuleDescBase* rule, unsigned mode, QWidget* parent)
    : KvPropSheet(QString("Caption"), parent), m_rule(rule), m_mode(mode)
{
    SetWizardMode(true);
    SetHeaderImage(KvMaskedImage(KvResourceStore::Instance().Bitmap(kIdbHeader), kMask));
    if (const auto* footer = dynamic_cast<const CRuleDescDisclaimer*>(rule))
        m_replyDraft = ReplyDraftOf(*footer);

    AddPage(new CPropPageRuleType(this, rule));
    AddPage(new CPropPageSelectSenders(this, rule));
    AddPage(new CPropPageSelectRecipients(this, rule));
    AddPage(new CPropPageDisclaimerPaths(this, rule));
    // Without a draft, for a rule that is not a footer rule, the options page works on the rule
    // itself.
    AddPage(new CPropPageAdvencedOptions(this, m_replyDraft ? m_replyDraft.Get() : rule));
}

CPropSheetRule::~CPropSheetRule() = default;

QString CPropSheetRule::PageTitle() const { return KvString(m_mode == kNewRule ? kIdsNewRule : kIdsEditRule); }

int CPropSheetRule::OnWizardNext(KvPropPage*) { return 0; }

int CPropSheetRule::OnWizardBack(KvPropPage*) { return 0; }

bool CPropSheetRule::OnWizardFinish()
{
    // PageOf dereferences what GetPage finds. The constructor adds all five pages, so every lookup
    // here finds one.
    PageOf<CPropPageRuleType>().ApplyToRule(*m_rule);
    PageOf<CPropPageSelectSenders>().ApplyToRule(*m_rule);
    PageOf<CPropPageSelectRecipients>().ApplyToRule(*m_rule);
    PageOf<CPropPageDisclaimerPaths>().ApplyToRule(*m_rule);
    CPropPageAdvencedOptions& options = PageOf<CPropPageAdvencedOptions>();
    // Only the reply position, absent flag and phrases come back from the draft. The draft's
    // further-rules flag is not copied here.
    if (auto* footer = dynamic_cast<CRuleDescDisclaimer*>(m_rule); footer && m_replyDraft) {
        footer->SetReplyPosition(m_replyDraft->GetReplyPosition());
        footer->SetOnlyWhenAbsent(m_replyDraft->GetOnlyWhenAbsent());
        footer->SetContentFilters(m_replyDraft->GetContentFilters());
    }
    // SaveToRule runs last, after the draft's values are already in the rule.
    options.SaveToRule(*m_rule);
    return true;
}
