/*
 * Shows a rule's user filters as rows of a one-column list and lets Add, Remove, Edit and
 * double-clicks change them. Each row keeps a raw pointer to its filter, while m_filters holds the
 * references that keep those objects alive, so rows and collection must change together. Add pops
 * up a menu built from kKinds, turns the chosen command into a kind-naming filter, and lets
 * CUserFilterCreator make the real filters. Edit hands the selected filter to CUserFilterEditor.
 * UpdateButtons runs after each change of selection or content to decide which buttons work and to
 * size the column.
 */
#include "admin/rulesheet/CDlgUsersSelectionArea.h"

#include <QAction>
#include <QEvent>
#include <QHeaderView>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <vector>

#include "admin/rulesheet/CUserFilterCreator.h"
#include "admin/rulesheet/CUserFilterEditor.h"
#include "admin/rulesheet/UserFilterDispatch.h"
#include "admin/settings/SettingsControls.h"
#include "admin/userfilters/DialogParts.h"
#include "admin/userfilters/UserFilterResourceIds.h"
#include "libraries/kvui/KvListCtrl.h"
#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace {

enum ResourceId {
    kIdmAddMenu = 144,
    kIdsInternalUsers = 238,
    kIdsExternalUsers = 239,
    kIdsOnlyOnce = 240,
};
constexpr QRgb kMask = 0x00FF00;

// The kinds in the Add menu: type id, command and image of the kinds' strip.
struct Kind {
    int typeId;
    int command;
    int image;
};
// Each command appears once, so TypeIdForCommand finds at most one match; image indexes the
// IDB_FILTER_KINDS strip given to the Add menu.
constexpr Kind kKinds[] = {
    {kUserFilterSmtpAddress, CDlgUsersSelectionArea::kCmdEmail, 0},
    {kUserFilterOrganizationalUnit, CDlgUsersSelectionArea::kCmdOrganizationalUnit, 1},
    {kUserFilterAdUser, CDlgUsersSelectionArea::kCmdAdUser, 2},
    {kUserFilterAdGroup, CDlgUsersSelectionArea::kCmdAdGroup, 3},
    {kUserFilterAdProperty, CDlgUsersSelectionArea::kCmdAdProperty, 4},
    {kUserFilterExternalUser, CDlgUsersSelectionArea::kCmdExternalUsers, 5},
    {kUserFilterInternalUser, CDlgUsersSelectionArea::kCmdInternalUsers, 6},
};

int TypeIdForCommand(int command)
{
    for (const Kind& kind : kKinds)
        if (kind.command == command)
            return kind.typeId;
    // A command outside the table, such as 0 from a dismissed menu, maps to type id 0.
    return 0;
}

// The text a new row shows: internal and external users by the program's
// own words (the filter's description is English), others as described.
QString NewRowLabel(const IUserFilter& filter)
{
    switch (filter.GetKindIndex()) {
    case 3:
        return KvString(kIdsExternalUsers);
    case 4:
        return KvString(kIdsInternalUsers);
    default:
        return QStringFromAnsi(filter.GetDescription());
    }
}

}  // namespace

// Sizes are in template units: the list takes the left 216 of 274, and the three buttons stack in
// the column to its right.
CDlgUsersSelectionArea::CDlgUsersSelectionArea(QWidget* parent) : KvWindowT<QWidget>(parent)
{
    const auto text = [](int id) { return TemplateText(kTemplateId, id); };
    setTemplateSize(274, 50);
    m_list = place(new KvListCtrl(this), kList, 0, 0, 216, 50);
    m_list->setColumnCount(1);
    m_list->setHeaderHidden(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // With no stretching, only UpdateButtons sets the column width, so long descriptions can
    // scroll sideways.
    m_list->header()->setStretchLastSection(false);
    m_list->SetImages(FilterKindIcons());
    // Double-clicks are caught on the viewport so eventFilter can tell empty space from a row.
    m_list->viewport()->installEventFilter(this);
    place(NewPushButton(text(kAdd), this), kAdd, 220, 0, 54, 14);
    place(NewPushButton(text(kRemove), this), kRemove, 220, 18, 54, 14);
    place(NewPushButton(text(kEdit), this), kEdit, 220, 36, 54, 14);

    connectGuarded(item<QPushButton>(kAdd), &QPushButton::clicked, [this](bool) { OnAdd(); });
    connectGuarded(item<QPushButton>(kRemove), &QPushButton::clicked, [this](bool) { OnRemove(); });
    connectGuarded(item<QPushButton>(kEdit), &QPushButton::clicked, [this](bool) { OnEdit(); });
    connectGuarded(m_list, &QTreeWidget::itemSelectionChanged, [this] { UpdateButtons(); });
}

CDlgUsersSelectionArea::~CDlgUsersSelectionArea() = default;

bool CDlgUsersSelectionArea::Create(QWidget* parent, const CUserFiltersCollection& filters)
{
    if (parentWidget() != parent)
        setParent(parent);
    // Rows are built from this copy, so each row's pointer is held by m_filters.
    m_filters = filters;
    m_list->clear();
    for (const CRefCountPtr<IUserFilter>& filter : m_filters)
        AppendRow(filter.Get(), QStringFromAnsi(filter->GetDescription()));
    // An empty collection leaves nothing selected, so UpdateButtons disables Remove and Edit.
    if (m_list->topLevelItemCount() > 0)
        SelectRow(0);
    UpdateButtons();
    show();
    return true;
}

bool CDlgUsersSelectionArea::ContainsFilterType(const IUserFilter& filter) const
{
    // Rows are searched rather than the collection, so rows appended earlier in the same OnAdd
    // call count too.
    for (int row = 0; row < m_list->topLevelItemCount(); ++row)
        if (const IUserFilter* shown = FilterAt(row); shown && shown->GetTypeId() == filter.GetTypeId())
            return true;
    return false;
}

CRefCountPtr<IUserFilter> CDlgUsersSelectionArea::CreateFilterForCommand(int command) const
{
    return CRefCountPtr<IUserFilter>(CreateUserFilter(TypeIdForCommand(command)));
}

CRefCountPtr<IUserFilter> CDlgRecipientsSelectionArea::CreateFilterForCommand(int command) const
{
    // Only the e-mail command differs; every other command falls back to the user kinds.
    if (command == kCmdEmail)
        return CRefCountPtr<IUserFilter>(CreateUserFilter(kUserFilterRecipientsSmtpAddress));
    return CDlgUsersSelectionArea::CreateFilterForCommand(command);
}

void CDlgUsersSelectionArea::OnAdd()
{
    KvMenu menu(nullptr, kMask);
    menu.SetResourceIds(kIdmAddMenu, IDB_FILTER_KINDS);
    for (const Kind& kind : kKinds)
        menu.SetCommandImage(kind.image, kind.command);
    // Submenu 0 of the loaded menu is the one shown; if loading fails, Add does nothing.
    QMenu* popup = menu.Load() ? menu.GetSubMenu(0) : nullptr;
    if (!popup)
        return;
    for (const Kind& kind : kKinds)
        if (m_excluded.count(kind.typeId))
            menu.RemoveCommand(kind.command);
    const QPushButton* add = item<QPushButton>(kAdd);
    // The menu opens at the Add button's top right corner; each action's data holds its command.
    const QAction* chosen = KvUi().PopupMenu(*popup, add->mapToGlobal(QPoint(add->width(), 0)));
    const CRefCountPtr<IUserFilter> kind = CreateFilterForCommand(chosen ? chosen->data().toInt() : 0);
    if (!kind)
        return;

    // The kind filter only names the kind; the creator may yield none, one or several filters,
    // collected in created.
    CUserFilterCreator creator(this);
    DispatchUserFilter(kind.Get(), creator);
    std::vector<CRefCountPtr<IUserFilter>> created;
    creator.GetFilters(created);
    int first = -1;
    for (const CRefCountPtr<IUserFilter>& filter : created) {
        const QString label = NewRowLabel(*filter);
        // A single-instance kind already in a row, even one appended earlier in this loop, is
        // refused with a message naming it and skipped.
        if (filter->IsSingleInstance() && ContainsFilterType(*filter)) {
            KvMessageBox(KvString(kIdsOnlyOnce).replace("%s", label), MB_OK, QString(), this);
            continue;
        }
        m_filters.Add(filter);
        const int row = AppendRow(filter.Get(), label);
        if (first < 0)
            first = row;
    }
    // Only the first new row is selected; the selection stays as it was when every filter was
    // refused or none was made.
    if (first >= 0)
        SelectRow(first);
}

void CDlgUsersSelectionArea::OnEdit()
{
    const int row = m_list->SelectedRow();
    IUserFilter* filter = FilterAt(row);
    if (!filter)
        return;
    CUserFilterEditor editor(this);
    // The editor changes the filter object itself, so m_filters needs no update; only the row's
    // text is refreshed.
    DispatchUserFilter(filter, editor);
    if (editor.IsChanged())
        m_list->topLevelItem(row)->setText(0, QStringFromAnsi(filter->GetDescription()));
    UpdateButtons();
}

void CDlgUsersSelectionArea::OnRemove()
{
    const int row = m_list->SelectedRow();
    if (row < 0)
        return;
    // The collection drops its reference before the row holding the raw pointer is deleted.
    m_filters.Remove(CRefCountPtr<IUserFilter>(FilterAt(row)));
    delete m_list->takeTopLevelItem(row);
    if (m_list->topLevelItemCount() > 0)
        SelectRow(row - 2 < 0 ? 0 : row - 2);
    UpdateButtons();
}

void CDlgUsersSelectionArea::OnListDblClk(int row)
{
    if (row < 0)
        OnAdd();
    else
        OnEdit();
}

void CDlgUsersSelectionArea::UpdateButtons()
{
    const IUserFilter* selected = FilterAt(m_list->SelectedRow());
    // Remove works for any selected row, Edit only when the selected filter says it is editable.
    item(kRemove)->setEnabled(m_list->SelectedRow() >= 0);
    item(kEdit)->setEnabled(selected && selected->IsEditable());
    // Example: contents 150 px wide in a 200 px viewport widen the column to 200 so the row fills
    // the list; contents 300 px wide keep 300 and scroll.
    m_list->resizeColumnToContents(0);
    if (m_list->columnWidth(0) < m_list->viewport()->width())
        m_list->setColumnWidth(0, m_list->viewport()->width());
}

bool CDlgUsersSelectionArea::eventFilter(QObject* watched, QEvent* event)
{
    // itemAt gives null over empty space, which becomes row -1 and so Add.
    if (watched == m_list->viewport() && event->type() == QEvent::MouseButtonDblClick) {
        QTreeWidgetItem* row = m_list->itemAt(static_cast<QMouseEvent*>(event)->position().toPoint());
        KvGuard([this, row] { OnListDblClk(row ? m_list->indexOfTopLevelItem(row) : -1); });
        // Returning true keeps the list from also handling the double-click.
        return true;
    }
    return KvWindowT<QWidget>::eventFilter(watched, event);
}

int CDlgUsersSelectionArea::AppendRow(IUserFilter* filter, const QString& label)
{
    // The filter pointer goes into the row's data as void*; FilterAt reads it back through
    // RowObject.
    return m_list->InsertItemEx(m_list->topLevelItemCount(), 0, label, QVariant::fromValue(static_cast<void*>(filter)),
                                UserFilterImage(filter));
}

IUserFilter* CDlgUsersSelectionArea::FilterAt(int row) const
{
    return m_list->RowObject<IUserFilter>(row);
}

void CDlgUsersSelectionArea::SelectRow(int row)
{
    m_list->setCurrentItem(m_list->topLevelItem(row));
    m_list->setFocus();
}
