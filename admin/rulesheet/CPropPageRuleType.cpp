/*
 * Builds the first wizard page from its template layout and exchanges the name and description
 * with the page's two edits. The name starts as the default hint text, and the rule's own name
 * replaces it when the rule has one. OnSetActive chooses between selecting the hint and putting
 * the caret at the start. OnWizardNext blocks a blank name. ApplyToRule writes both fields into a
 * rule only when the sheet calls it on Finish.
 */
#include "admin/rulesheet/CPropPageRuleType.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

#include "admin/rulesheet/CPropSheetRule.h"
#include "admin/settings/SettingsControls.h"
#include "libraries/kvui/KvHintEdit.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/CRuleDescBase.h"

namespace {

enum ResourceId {
    kIdsTitle = 103,
    kIdsSubtitle = 104,
    kIdsDefaultName = 105,
    kIdsNameMissing = 109,
};

}  // namespace

CPropPageRuleType::CPropPageRuleType(CPropSheetRule* sheet, CRuleDescBase* rule)
    : KvPropPage(sheet, kTemplateId, kIdsTitle, kIdsSubtitle), m_name(AnsiFromQString(KvString(kIdsDefaultName)))
{
    // With a null rule, both fields keep their defaults. A rule with an empty name keeps the hint
    // as m_name, so the edit shows the hint, but its description is still taken.
    if (rule) {
        if (!rule->GetName().IsEmpty())
            m_name = rule->GetName();
        m_description = rule->GetDescription();
    }
    SetCaption(sheet->PageTitle());

    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setTemplateSize(317, 178);
    auto* name = place(new QLineEdit(this), kName, 7, 12, 303, 13);
    KvSelectHintOnFocus(name, KvString(kIdsDefaultName));
    place(AddBuddyLabel(this, text(-kName), name), -1, 7, 2, 303, 8);
    auto* description = place(new QPlainTextEdit(this), kDescription, 7, 42, 303, 130);
    description->setTabChangesFocus(true);
    description->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    place(AddBuddyLabel(this, text(-kDescription), description), -1, 7, 32, 303, 8);
}

void CPropPageRuleType::exchangeFields(KvDataExchange& dx)
{
    DdxText(dx, kName, m_name);
    DdxText(dx, kDescription, m_description);
}

bool CPropPageRuleType::OnSetActive()
{
    // The caret at the start of a name; the hint selected, to be typed over.
    auto* name = item<QLineEdit>(kName);
    // The test compares text only, so a rule whose real name equals the hint text also gets its
    // name selected.
    if (name->text() == KvString(kIdsDefaultName))
        name->selectAll();
    else
        name->home(false);
    return KvPropPage::OnSetActive();
}

int CPropPageRuleType::OnWizardNext()
{
    readFields();
    // Only a copy is trimmed, so m_name keeps its trailing blanks. Trimming the right side is
    // enough to catch an all-blank name, because one made only of blanks trims to empty.
    CStringA trimmed = m_name;
    trimmed.TrimRight();
    if (trimmed.IsEmpty()) {
        // The box shows the missing-name message. Focus then goes back to the name edit, and -1 is
        // returned in place of the base class's Next result.
        KvMessageBox(KvString(kIdsNameMissing), MB_OK, QString(), this);
        item(kName)->setFocus();
        return -1;
    }
    return KvPropPage::OnWizardNext();
}

void CPropPageRuleType::ApplyToRule(CRuleDescBase& rule) const
{
    rule.SetName(m_name);
    rule.SetDescription(m_description);
}
