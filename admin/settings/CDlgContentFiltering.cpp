/*
 * Edits the phrases of a footer rule on a copy taken at construction. m_filters owns the phrase
 * objects, and each list row shows one of them by pointer, so the two must stay in step. Add
 * appends to both, Edit changes the shared object and refreshes its row, and Remove erases from
 * both. UpdateButtons runs on selection change and after the handlers, enabling Edit and Remove
 * only while a row is selected. ApplyToRule gives the rule a fresh clone, so the dialog and the
 * rule never share phrase objects.
 */
#include "admin/settings/CDlgContentFiltering.h"

#include <QPushButton>
#include <algorithm>

#include "admin/settings/CDlgContentFilterCriteria.h"
#include "admin/settings/CPhraseListCtrl.h"
#include "admin/settings/SettingsControls.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"
#include "rules/CRuleDescDisclaimer.h"

namespace {

enum ResourceId {
    kIdsBandTitle = 207,
    kIdsHelpPage = 208,
    kIdsHelpTip = 213,
    kIdbBand = 224,
};
constexpr QRgb kMask = 0x00FF00;

// A deep copy of a footer rule's phrases; an empty list for any other rule.
CRefCountPtr<CContentFilterCollection> CopyOfPhrases(const CRuleDescBase& rule)
{
    // A rule that is not a footer, or a footer with no collection, yields a new empty collection,
    // so m_filters is never null.
    const auto* footer = dynamic_cast<const CRuleDescDisclaimer*>(&rule);
    const CRefCountPtr<CContentFilterCollection> phrases = footer ? footer->GetContentFilters() : nullptr;
    return phrases ? phrases->Clone() : CRefCountPtr<CContentFilterCollection>(new CContentFilterCollection);
}

}  // namespace

CDlgContentFiltering::CDlgContentFiltering(const CRuleDescBase& rule, QWidget* parent)
    : KvBandDialog(kTemplateId, parent), m_filters(CopyOfPhrases(rule))
{
    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setWindowTitle(text(0));
    setTemplateSize(320, 205);
    place(new QWidget(this), kBandFrame, 0, 0, 320, 46)->hide();
    m_list = place(new CPhraseListCtrl(this), kList, 7, 53, 240, 117);
    // Each button id is paired with its handler; the loop stacks the buttons 18 units apart, at
    // tops 53, 71 and 89.
    const std::pair<int, void (CDlgContentFiltering::*)()> buttons[] = {
        {kAdd, &CDlgContentFiltering::OnAdd}, {kEdit, &CDlgContentFiltering::OnEdit},
        {kRemove, &CDlgContentFiltering::OnRemove}};
    int top = 53;
    for (const auto& [id, handler] : buttons) {
        auto* button = place(NewPushButton(text(id), this), id, 253, top, 60, 14);
        // The handler is copied into the lambda by an init-capture, because the structured binding
        // itself is not captured.
        connectGuarded(button, &QPushButton::clicked, [this, handler = handler](bool) { (this->*handler)(); });
        top += 18;
    }
    m_link = place(new KvHyperLink(text(kHelpLink), this), kHelpLink, 7, 188, 120, 8);
    AddOkCancel(*this, kTemplateId, 209, 184);
    connectGuarded(m_list, &QTreeWidget::itemSelectionChanged, [this] { UpdateButtons(); });
    m_list->SetDoubleClickHandler([this](int row) { OnListDblClk(row); });
}

CDlgContentFiltering::~CDlgContentFiltering() = default;

void CDlgContentFiltering::onInitDialog()
{
    KvBandDialog::onInitDialog();
    m_list->InitColumns();
    // Rows are appended in collection order, each showing the collection's own object, so row n
    // and entry n match.
    for (const CRefCountPtr<CContentFilter>& filter : *m_filters)
        m_list->InsertFilter(m_list->topLevelItemCount(), filter.Get());
    initBand(kBandFrame, KvString(kIdsBandTitle), kIdbBand, kMask);
    m_link->Attach();
    m_link->SetURL(KvString(kIdsHelpPage), KvString(kIdsHelpTip));
    UpdateButtons();
}

void CDlgContentFiltering::ApplyToRule(CRuleDescBase& rule) const
{
    if (auto* footer = dynamic_cast<CRuleDescDisclaimer*>(&rule))
        footer->SetContentFilters(m_filters->Clone());
}

void CDlgContentFiltering::UpdateButtons()
{
    const bool selected = m_list->topLevelItemCount() > 0 && m_list->SelectedRow() >= 0;
    item(kRemove)->setEnabled(selected);
    item(kEdit)->setEnabled(selected);
}

void CDlgContentFiltering::OnAdd()
{
    CDlgContentFilterCriteria editor(CStringA(), CContentFilter::kSubject, true, this);
    if (KvUi().RunModal(editor) == IDOK) {
        // A phrase already in the list is not added twice: its row is selected instead and nothing
        // is created.
        const int existing = m_list->FindPhrase(QStringFromAnsi(editor.GetPhrase()));
        if (existing >= 0) {
            m_list->SelectRow(existing);
            return;
        }
        CRefCountPtr<CContentFilter> filter(
            new CContentFilter(editor.GetPhrase(), editor.GetSearchIn(), editor.IsRemovePhrase()));
        // The new object goes at the end of both the collection and the list, keeping their order
        // the same.
        m_filters->push_back(filter);
        const int row = m_list->topLevelItemCount();
        m_list->InsertFilter(row, filter.Get());
        m_list->SelectRow(row);
    }
    UpdateButtons();
}

void CDlgContentFiltering::OnEdit()
{
    const int row = m_list->SelectedRow();
    CContentFilter* filter = m_list->GetFilter(row);
    if (!filter)
        return;
    CStringA phrase = filter->GetPhrase();
    CDlgContentFilterCriteria editor(phrase.Trim(), filter->GetSearchIn(), filter->IsRemovePhrase(), this);
    if (KvUi().RunModal(editor) == IDOK) {
        // A row with the same phrase, place and removal is the edit's result already.
        const int same = m_list->FindPhrase(QStringFromAnsi(editor.GetPhrase()));
        // topLevelItem gives null when FindPhrase returned -1, so a phrase not in the list goes to
        // the else branch.
        const QTreeWidgetItem* found = m_list->topLevelItem(same);
        // If a row already shows the same phrase, search place and removal (for example an edit
        // closed with nothing changed), that row is selected and nothing is written.
        if (found && found->text(1) == CPhraseListCtrl::GetSearchInText(editor.GetSearchIn()) &&
            found->text(2) == CPhraseListCtrl::GetRemoveText(editor.IsRemovePhrase())) {
            m_list->SelectRow(same);
        } else {
            // The object is shared with m_filters, so writing it here changes the collection;
            // UpdateRow then redraws the row.
            filter->SetPhrase(editor.GetPhrase());
            filter->SetSearchIn(editor.GetSearchIn());
            filter->SetRemovePhrase(editor.IsRemovePhrase());
            m_list->UpdateRow(row);
        }
    }
    UpdateButtons();
}

void CDlgContentFiltering::OnRemove()
{
    const int row = m_list->SelectedRow();
    if (row < 0)
        return;
    // The pointer is taken while the row still exists and is matched by identity to drop the
    // collection's entry before the row item is deleted.
    const CContentFilter* filter = m_list->GetFilter(row);
    m_filters->erase(std::remove_if(m_filters->begin(), m_filters->end(),
                                    [filter](const CRefCountPtr<CContentFilter>& f) { return f.Get() == filter; }),
                     m_filters->end());
    delete m_list->takeTopLevelItem(row);
    if (const int count = m_list->topLevelItemCount(); count > 0)
        m_list->SelectRow(std::min(row, count - 1));
    UpdateButtons();
}

void CDlgContentFiltering::OnListDblClk(int row)
{
    // A negative row opens Add; otherwise Edit runs, which works on the selected row rather than
    // on row.
    if (row < 0)
        OnAdd();
    else
        OnEdit();
}
