/*
 * One page class serves both the senders and the recipients page, chosen by a Spec that holds
 * resource ids and the senders flag. The constructor clones the two lists of a footer rule and
 * lays out the labels, two hidden placeholder frames and a help link. It also makes two selection
 * areas, which onInitDialog moves onto the frames, fills, and gives free mnemonics. OnWizardNext
 * copies the areas' lists back and only informs the user when no accepted users are set.
 * ApplyToRule stores the lists in the matching pair of the rule's lists.
 */
#include "admin/rulesheet/CPropPageSelectUsers.h"

#include <QFrame>
#include <QLabel>
#include <QPushButton>

#include "admin/rulesheet/CDlgUsersSelectionArea.h"
#include "admin/rulesheet/CPropSheetRule.h"
#include "admin/settings/SettingsControls.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/CRuleDescDisclaimer.h"

namespace {

constexpr int kIdsHelpTip = 116;

// The six integers follow Spec's field order: template, title, subtitle, help address, and then
// the two Next messages. The final true marks the senders page.
constexpr CPropPageSelectUsers::Spec kSenders{CPropPageSelectSenders::kTemplateId, 114, 115, 137, 117, 118, true};
constexpr CPropPageSelectUsers::Spec kRecipients{CPropPageSelectRecipients::kTemplateId, 179, 180, 234, 183, 184,
                                                 false};

// A hidden frame that only gives an area its place.
void PlaceFrame(KvPropPage& page, int id, int x, int y)
{
    // The frame is never shown. onInitDialog reads only its position to place a selection area,
    // which makes every area slot 274 by 50 template units.
    auto* frame = page.place(new QFrame(&page), id, x, y, 274, 50);
    frame->hide();
}

}  // namespace

CPropPageSelectUsers::CPropPageSelectUsers(CPropSheetRule* sheet, CRuleDescBase* rule, const Spec& spec)
    : KvPropPage(sheet, spec.templateId, spec.titleId, spec.subtitleId), m_spec(spec)
{
    // For a rule that is not a footer rule, both lists stay default-constructed, and ApplyToRule
    // later does nothing.
    if (const auto* footer = dynamic_cast<const CRuleDescDisclaimer*>(rule)) {
        // The clones are what the areas edit. Until Finish, the rule's own lists are left as they
        // were, so Cancel discards every change.
        m_accepted = (spec.senders ? footer->GetAcceptedSenders() : footer->GetAcceptedRecipients()).Clone();
        m_exceptions = (spec.senders ? footer->GetBlockedSenders() : footer->GetBlockedRecipients()).Clone();
    }
    SetCaption(sheet->PageTitle());

    const auto text = [&spec](int id) { return TemplateText(spec.templateId, id); };
    setTemplateSize(317, 178);
    place(NewWrappedLabel(text(-kAcceptedFrame), this), -1, 7, 0, 303, 26);
    PlaceFrame(*this, kAcceptedFrame, 7, 28);
    place(NewWrappedLabel(text(-kExceptionsFrame), this), -1, 7, 84, 303, 18);
    PlaceFrame(*this, kExceptionsFrame, 7, 104);
    m_link = place(new KvHyperLink(text(kHelpLink), this), kHelpLink, 7, 164, 200, 8);

    // The recipients page gets the recipients variant of the area. Both areas stay hidden until
    // onInitDialog creates them over their frames.
    const auto newArea = [this, &spec]() -> CDlgUsersSelectionArea* {
        if (spec.senders)
            return new CDlgUsersSelectionArea(this);
        return new CDlgRecipientsSelectionArea(this);
    };
    m_acceptedArea = newArea();
    m_exceptionsArea = newArea();
    m_acceptedArea->hide();
    m_exceptionsArea->hide();
}

void CPropPageSelectUsers::onInitDialog()
{
    KvPropPage::onInitDialog();
    m_link->Attach();
    m_link->SetURL(KvString(m_spec.helpAddressId), KvString(kIdsHelpTip));
    const struct {
        CDlgUsersSelectionArea* area;
        const CUserFiltersCollection& filters;
        int frame;
    } areas[] = {{m_acceptedArea, m_accepted, kAcceptedFrame}, {m_exceptionsArea, m_exceptions, kExceptionsFrame}};
    for (const auto& [area, filters, frame] : areas) {
        // A senders area stops offering internal and external users as filter kinds. The
        // recipients page offers every kind.
        if (m_spec.senders) {
            area->ExcludeFilterType(kUserFilterInternalUser);
            area->ExcludeFilterType(kUserFilterExternalUser);
        }
        // Each area takes the top-left corner of its hidden frame, so moving a frame in the
        // constructor moves the area.
        area->move(item(frame)->pos());
        area->Create(this, filters);
    }
    // The two areas' buttons get keys of their own, clear of each other's
    // and the sheet's.
    QSet<QChar> taken = KvMnemonicsOf(window());
    // The keys of the sheet window and of the page itself are gathered before any area button is
    // renamed, and the same set is carried through both areas' buttons.
    taken.unite(KvMnemonicsOf(this));
    for (CDlgUsersSelectionArea* area : {m_acceptedArea, m_exceptionsArea})
        for (QPushButton* button : area->findChildren<QPushButton*>())
            button->setText(KvWithMnemonic(button->text(), taken));
}

int CPropPageSelectUsers::OnWizardNext()
{
    readFields();
    m_accepted = m_acceptedArea->GetFilters();
    m_exceptions = m_exceptionsArea->GetFilters();
    // Next is never refused here. An empty accepted list only brings up an information box. For
    // example, no accepted users with two exceptions shows the all-but-exceptions message, and no
    // users in either list shows the all-users one.
    if (m_accepted.IsEmpty())
        KvMessageBox(KvString(m_exceptions.IsEmpty() ? m_spec.allUsersId : m_spec.allButExceptionsId),
                     MB_OK | MB_ICONINFORMATION, QString(), this);
    return KvPropPage::OnWizardNext();
}

void CPropPageSelectUsers::ApplyToRule(CRuleDescBase& rule) const
{
    // A rule that is not a footer rule is ignored without a message.
    auto* footer = dynamic_cast<CRuleDescDisclaimer*>(&rule);
    if (!footer)
        return;
    if (m_spec.senders) {
        footer->SetAcceptedSenders(m_accepted);
        footer->SetBlockedSenders(m_exceptions);
    } else {
        footer->SetAcceptedRecipients(m_accepted);
        footer->SetBlockedRecipients(m_exceptions);
    }
}

// With kSenders, the page excludes the two user kinds from its areas and writes the sender lists
// of the rule.
CPropPageSelectSenders::CPropPageSelectSenders(CPropSheetRule* sheet, CRuleDescBase* rule)
    : CPropPageSelectUsers(sheet, rule, kSenders)
{
}

CPropPageSelectRecipients::CPropPageSelectRecipients(CPropSheetRule* sheet, CRuleDescBase* rule)
    : CPropPageSelectUsers(sheet, rule, kRecipients)
{
}
