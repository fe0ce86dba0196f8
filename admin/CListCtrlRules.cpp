/*
 * Draws and drives the rule list. Each row holds its rule as an untyped pointer set through
 * SetItemEx, and a delegate paints column 0 from that rule's flag. Clicks and Space change the
 * rule object itself and then tell the window through a queued handler. The counting and selection
 * helpers read the same pointers, so a row without a rule reads as disabled.
 */
#include "admin/CListCtrlRules.h"

#include <algorithm>

#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyledItemDelegate>

#include "admin/AdminResourceIds.h"
#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "rules/CSettingsRules.h"

namespace {

// The colour the masked pixmaps of both pictures leave out.
constexpr QRgb kMask = 0x00FF00;

// Draws column 0: the row's background, then the picture of the rule's
// enabled flag, left of the column's middle by 6 and 2 below its top.
class CheckColumnDelegate : public QStyledItemDelegate {
public:
    explicit CheckColumnDelegate(CListCtrlRules* list)
        : QStyledItemDelegate(list),
          m_list(list),
          m_enabled(KvMaskedPixmap(KvResourceStore::Instance().Bitmap(IDB_RULE_ENABLED), kMask)),
          m_disabled(KvMaskedPixmap(KvResourceStore::Instance().Bitmap(IDB_RULE_DISABLED), kMask))
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        if (index.column() != 0) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QColor background = option.palette.color(QPalette::Base);
        // A selected cell gets the highlight colour only while the list has focus and the button
        // colour otherwise, so the selection stays visible after focus leaves.
        if (option.state & QStyle::State_Selected)
            background = m_list->hasFocus() ? option.palette.color(QPalette::Active, QPalette::Highlight)
                                            : option.palette.color(QPalette::Button);
        painter->fillRect(option.rect, background);
        const QPixmap& image = m_list->IsRuleEnabled(index.row()) ? m_enabled : m_disabled;
        // With the default width of 60, the picture starts 24 pixels right of the cell's left
        // edge.
        const int x = option.rect.left() + static_cast<int>(m_list->columnWidth(0) / 2.0 - 6);
        painter->drawPixmap(x, option.rect.top() + 2, image);
    }

    // Room for the picture: 2 above it and 2 below.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        // A picture 16 high, for example, makes rows at least 20 high, however small the text is.
        size.setHeight(std::max(size.height(), m_enabled.height() + 4));
        return size;
    }

private:
    CListCtrlRules* m_list;
    QPixmap m_enabled;
    QPixmap m_disabled;
};

}  // namespace

CListCtrlRules::CListCtrlRules(QWidget* parent) : KvListCtrl(parent) {}

void CListCtrlRules::InitColumns()
{
    setColumnCount(2);
    setHeaderLabels({KvString(IDS_ACTIVE_COLUMN), KvString(IDS_RULE_NAME_COLUMN)});
    headerItem()->setTextAlignment(0, Qt::AlignCenter);
    setColumnWidth(0, kCheckColumnWidth);
    setColumnWidth(1, kNameColumnWidth);
    header()->setStretchLastSection(false);
    header()->setSectionsClickable(false);
    header()->setSortIndicatorShown(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setAllColumnsShowFocus(true);
    // The delegate is given the list as its parent, so the list deletes it.
    setItemDelegateForColumn(0, new CheckColumnDelegate(this));
}

void CListCtrlRules::FillFromRules(const CSettingsRules& settings)
{
    for (const auto& rule : settings.GetRules()) {
        // Column 0 appends the row and stores the rule pointer, and column 1 then fills the name
        // into the returned row. The rules must outlive the rows, which never own them.
        const int row = SetItemEx(topLevelItemCount(), 0, QString(), rule.Get());
        SetItemEx(row, 1, QStringFromAnsi(rule->GetName()));
    }
}

CRuleDescBase* CListCtrlRules::GetRule(int row) const
{
    return RowObject<CRuleDescBase>(row);
}

bool CListCtrlRules::IsRuleEnabled(int row) const
{
    const CRuleDescBase* rule = GetRule(row);
    return rule && rule->IsEnabled();
}

void CListCtrlRules::ToggleRuleEnabled(int row)
{
    if (CRuleDescBase* rule = GetRule(row))
        rule->SetEnabled(!rule->IsEnabled());
}

int CListCtrlRules::GetActiveCount() const
{
    int count = 0;
    for (int row = 0; row < topLevelItemCount(); ++row)
        count += IsRuleEnabled(row) ? 1 : 0;
    return count;
}

void CListCtrlRules::SwapRows(int a, int b)
{
    KvListCtrl::SwapRows(a, b);
    if (QTreeWidgetItem* other = topLevelItem(b))
        other->setSelected(false);
    if (QTreeWidgetItem* moved = topLevelItem(a)) {
        moved->setSelected(true);
        setCurrentItem(moved, 0, QItemSelectionModel::NoUpdate);
    }
}

int CListCtrlRules::SetItemEx(int row, int column, const QString& text, CRuleDescBase* rule, int image)
{
    // A null rule stores an empty QVariant, which makes GetRule return null for that row.
    const QVariant data = rule ? QVariant::fromValue(static_cast<void*>(rule)) : QVariant();
    return InsertItemEx(row, column, text, data, image);
}

void CListCtrlRules::SelectRow(int row)
{
    DeselectAll();
    SelectItem(row);
}

void CListCtrlRules::mousePressEvent(QMouseEvent* event)
{
    // The base handler runs first, so the row is already selected when a click on column 0
    // switches its rule.
    KvListCtrl::mousePressEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    const QModelIndex index = indexAt(event->position().toPoint());
    if (!index.isValid()) {
        DeselectAll();
        return;
    }
    if (index.column() == 0)
        SwitchRule(index.row());
}

void CListCtrlRules::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier) {
        // Uses the selected row, or else the current item's row, which can remain after a click
        // below the rows has cleared the selection, or else -1.
        const int row = SelectedRow() >= 0 ? SelectedRow() : (currentItem() ? indexOfTopLevelItem(currentItem()) : -1);
        // When there is no row or no rule, the key falls through to the base handler, so Space
        // keeps its usual meaning there.
        if (row >= 0 && GetRule(row)) {
            SwitchRule(row);
            event->accept();
            return;
        }
    }
    KvListCtrl::keyPressEvent(event);
}

void CListCtrlRules::SwitchRule(int row)
{
    ToggleRuleEnabled(row);
    viewport()->update();
    // The call is queued so the handler runs after this click or key has been fully handled,
    // inside KvGuard.
    QMetaObject::invokeMethod(
        this, [this] { KvGuard([this] { if (m_checkChanged) m_checkChanged(); }); }, Qt::QueuedConnection);
}

void CListCtrlRules::mouseDoubleClickEvent(QMouseEvent* event)
{
    KvListCtrl::mouseDoubleClickEvent(event);
    // Fires for any left double click, on a row or on the empty area, and only when a handler is
    // set.
    if (event->button() == Qt::LeftButton && m_doubleClicked)
        KvGuard(m_doubleClicked);
}
