/*
 * Edits where a footer rule places its footer in replies and whether it does so only when the
 * footer is absent. The constructor copies both values from the rule into two int fields and
 * builds the controls on a band layout. onInitDialog attaches the help link and draws the band
 * once the base has initialised. exchangeFields moves the fields to and from the controls, and
 * SaveToRule writes them back into a footer rule.
 */
#include "admin/settings/CDlgReplyOptions.h"

#include <QCheckBox>
#include <QRadioButton>

#include "admin/settings/SettingsControls.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvResourceStore.h"
#include "rules/CRuleDescDisclaimer.h"

namespace {

enum ResourceId {
    kIdsHelpTip = 140,
    kIdsHelpPage = 141,
    kIdsBandTitle = 222,
    kIdbBand = 226,
};
constexpr QRgb kMask = 0x00FF00;

}  // namespace

CDlgReplyOptions::CDlgReplyOptions(const CRuleDescBase& rule, QWidget* parent) : KvBandDialog(kTemplateId, parent)
{
    // For a rule that is not a CRuleDescDisclaimer, both fields keep their default of 0.
    if (const auto* footer = dynamic_cast<const CRuleDescDisclaimer*>(&rule)) {
        m_onlyWhenAbsent = footer->GetOnlyWhenAbsent();
        m_replyPosition = footer->GetReplyPosition();
    }
    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setWindowTitle(text(0));
    setTemplateSize(280, 130);
    // This hidden widget only reserves the kBandFrame area, which initBand later uses for the
    // band.
    place(new QWidget(this), kBandFrame, 0, 0, 280, 40)->hide();
    place(new QRadioButton(text(kBelowReply), this), kBelowReply, 14, 50, 259, 10);
    place(new QRadioButton(text(kAtEnd), this), kAtEnd, 14, 64, 259, 10);
    place(new QCheckBox(text(kOnlyWhenAbsent), this), kOnlyWhenAbsent, 14, 84, 259, 10);
    m_link = place(new KvHyperLink(text(kHelpLink), this), kHelpLink, 7, 113, 60, 8);
    AddOkCancel(*this, kTemplateId, 169, 109);
}

void CDlgReplyOptions::onInitDialog()
{
    // The base initialisation runs first; the link and the band are set up after it.
    KvBandDialog::onInitDialog();
    m_link->Attach();
    m_link->SetURL(KvString(kIdsHelpPage), KvString(kIdsHelpTip));
    initBand(kBandFrame, KvString(kIdsBandTitle), kIdbBand, kMask);
}

void CDlgReplyOptions::exchangeFields(KvDataExchange& dx)
{
    DdxCheck(dx, kOnlyWhenAbsent, m_onlyWhenAbsent);
    DdxRadio(dx, {kBelowReply, kAtEnd}, m_replyPosition);
}

void CDlgReplyOptions::SaveToRule(CRuleDescBase& rule) const
{
    // SaveToRule leaves rules of any other kind unchanged.
    if (auto* footer = dynamic_cast<CRuleDescDisclaimer*>(&rule)) {
        footer->SetReplyPosition(m_replyPosition);
        footer->SetOnlyWhenAbsent(m_onlyWhenAbsent);
    }
}
