/*
 * A property page for a rule's advanced options: where a footer goes in replies, whether phrase
 * suppression is on, and whether rule processing stops after this rule. The constructor reads the
 * suppression and stop flags from the rule. It keeps the rule as m_rule only when it is a
 * CRuleDescDisclaimer; otherwise the reply and phrase parts are inert. The two configure buttons
 * open modal dialogs that write into the rule at once on OK and then refresh the summary or the
 * count. SaveToRule writes the two check-box flags.
 */
#include "admin/settings/CPropPageAdvencedOptions.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include "admin/settings/CDlgContentFiltering.h"
#include "admin/settings/CDlgReplyOptions.h"
#include "admin/settings/SettingsControls.h"
#include "libraries/kvui/KvBandDialog.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/CRuleDescDisclaimer.h"

namespace {

enum ResourceId {
    kIdsTitle = 205,
    kIdsSubtitle = 206,
    kIdsBelowReplyIfAbsent = 218,
    kIdsBelowReply = 219,
    kIdsAtEndIfAbsent = 220,
    kIdsAtEnd = 221,
    kIdbReplyIcon = 197,
    kIdbSuppressionIcon = 223,
};
constexpr QRgb kMask = 0x00FF00;

}  // namespace

CPropPageAdvencedOptions::CPropPageAdvencedOptions(KvPropSheet* sheet, CRuleDescBase* rule)
    : KvPropPage(sheet, kTemplateId, kIdsTitle, kIdsSubtitle)
{
    // With no rule, both flags keep their defaults. m_stop is the inverse of
    // GetProcessFurtherRules: 1 means processing stops after this rule.
    if (rule) {
        m_rule = dynamic_cast<CRuleDescDisclaimer*>(rule);
        // m_suppression is taken from the rule's content filter collection only when that
        // collection exists.
        if (m_rule && m_rule->GetContentFilters())
            m_suppression = m_rule->GetContentFilters()->IsEnabled() ? 1 : 0;
        m_stop = rule->GetProcessFurtherRules() ? 0 : 1;
    }
    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setTemplateSize(317, 165);
    const int width = units().X(310);
    const auto icon = [this](int id, int bitmapId, int y) {
        KvPictureStatic(this, id, bitmapId, kMask)->move(units().X(7), units().Y(y));
    };

    // Section captions are stored under the negated id of the first control in the section.
    AddSectionCaption(this, text(-kReplyIcon), units().X(7), units().Y(2), width);
    icon(kReplyIcon, kIdbReplyIcon, 14);
    place(NewWrappedLabel(text(kReplyText), this), kReplyText, 45, 14, 205, 18);
    place(new QLabel(text(-kReplySummary), this), -1, 45, 34, 100, 8);
    place(new QLabel("-", this), -1, 45, 44, 5, 8);
    // This label starts empty; UpdateReplySummary fills it during onInitDialog and after the reply
    // dialog returns OK.
    place(NewWrappedLabel(QString(), this), kReplySummary, 52, 44, 198, 26);
    place(NewPushButton(text(kConfigureReply), this), kConfigureReply, 255, 14, 55, 14);

    AddSectionCaption(this, text(-kSuppressionIcon), units().X(7), units().Y(74), width);
    icon(kSuppressionIcon, kIdbSuppressionIcon, 86);
    place(new QCheckBox(text(kSuppression), this), kSuppression, 45, 86, 205, 10);
    place(NewWrappedLabel(text(kPhrasesText), this), kPhrasesText, 45, 98, 205, 26);
    place(new QLabel(text(kPhraseCountLabel), this), kPhraseCountLabel, 45, 126, 150, 8);
    place(new QLabel(this), kPhraseCount, 197, 126, 40, 8);
    place(NewPushButton(text(kConfigurePhrases), this), kConfigurePhrases, 255, 86, 55, 14);

    AddSectionCaption(this, text(-kStop), units().X(7), units().Y(140), width);
    place(new QCheckBox(text(kStop), this), kStop, 45, 152, 265, 10);

    connectGuarded(item<QCheckBox>(kSuppression), &QCheckBox::clicked, [this](bool) { OnSuppressionClicked(); });
    connectGuarded(item<QPushButton>(kConfigureReply), &QPushButton::clicked, [this](bool) { OnConfigureReply(); });
    connectGuarded(item<QPushButton>(kConfigurePhrases), &QPushButton::clicked,
                   [this](bool) { OnConfigurePhrases(); });
}

CPropPageAdvencedOptions::~CPropPageAdvencedOptions() = default;

void CPropPageAdvencedOptions::onInitDialog()
{
    KvPropPage::onInitDialog();
    // The check box's caption comes without a key: it gets one the sheet
    // and the page leave free.
    QSet<QChar> taken = KvMnemonicsOf(window());
    taken.unite(KvMnemonicsOf(this));
    auto* stop = item<QCheckBox>(kStop);
    stop->setText(KvWithMnemonic(stop->text(), taken));
    UpdateReplySummary();
    UpdatePhraseCount();
    // This call also reads the check boxes into the fields and sets the initial enabled state of
    // the suppression controls.
    OnSuppressionClicked();
}

void CPropPageAdvencedOptions::exchangeFields(KvDataExchange& dx)
{
    DdxCheck(dx, kSuppression, m_suppression);
    DdxCheck(dx, kStop, m_stop);
}

void CPropPageAdvencedOptions::UpdateReplySummary()
{
    if (!m_rule)
        return;
    // Any reply position other than kReplyPositionBelowReply is summarised as "at end".
    const bool belowReply = m_rule->GetReplyPosition() == CRuleDescDisclaimer::kReplyPositionBelowReply;
    const bool ifAbsent = m_rule->GetOnlyWhenAbsent() != 0;
    // There are four possible summaries; for example, below the reply with the only-when-absent
    // flag set gives kIdsBelowReplyIfAbsent.
    const int summary = belowReply ? (ifAbsent ? kIdsBelowReplyIfAbsent : kIdsBelowReply)
                                   : (ifAbsent ? kIdsAtEndIfAbsent : kIdsAtEnd);
    item<QLabel>(kReplySummary)->setText(KvString(summary));
}

void CPropPageAdvencedOptions::UpdatePhraseCount()
{
    if (!m_rule)
        return;
    const CRefCountPtr<CContentFilterCollection> phrases = m_rule->GetContentFilters();
    // A rule without a filter collection shows 0.
    item<QLabel>(kPhraseCount)->setText(QString::number(phrases ? phrases->size() : 0));
}

void CPropPageAdvencedOptions::OnSuppressionClicked()
{
    // readFields pulls the check boxes into m_suppression and m_stop before the comparison below
    // uses m_suppression.
    readFields();
    for (int id : {kSuppressionIcon, kPhrasesText, kConfigurePhrases, kPhraseCountLabel, kPhraseCount})
        item(id)->setEnabled(m_suppression == 1);
}

void CPropPageAdvencedOptions::OnConfigureReply()
{
    if (!m_rule)
        return;
    // The dialog copies its values from the rule. On OK they are written into m_rule immediately,
    // not when the page is saved.
    CDlgReplyOptions dialog(*m_rule, nullptr);
    if (KvUi().RunModal(dialog) != IDOK)
        return;
    dialog.SaveToRule(*m_rule);
    UpdateReplySummary();
}

void CPropPageAdvencedOptions::OnConfigurePhrases()
{
    if (!m_rule)
        return;
    CDlgContentFiltering dialog(*m_rule, nullptr);
    if (KvUi().RunModal(dialog) != IDOK)
        return;
    // The phrase dialog's result also goes into m_rule immediately, and the count is then redrawn
    // from the rule.
    dialog.ApplyToRule(*m_rule);
    UpdatePhraseCount();
}

void CPropPageAdvencedOptions::SaveToRule(CRuleDescBase& rule) const
{
    // m_stop is 1 when the box is ticked, which clears the process-further flag.
    rule.SetProcessFurtherRules(m_stop == 0);
    if (auto* footer = dynamic_cast<CRuleDescDisclaimer*>(&rule))
        if (const CRefCountPtr<CContentFilterCollection> phrases = footer->GetContentFilters())
            phrases->SetEnabled(m_suppression == 1);
}

bool CPropPageAdvencedOptions::OnWizardFinish()
{
    // Reading the fields first makes m_suppression and m_stop match the controls when the wizard
    // finishes.
    readFields();
    return KvPropPage::OnWizardFinish();
}
