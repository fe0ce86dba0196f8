/*
 * A flat list on a QTreeWidget, with one top-level item per row and a row's data in column 0's
 * UserRole. A heading click goes to OnHeaderItemClick, which keeps the sort column and direction,
 * and then to SortByColumn. SortByColumn is a recursive quicksort over a row range that moves row
 * contents through SwapRows rather than moving the items themselves. So a row index always names a
 * position, and the text, icons, data, selection and current mark travel between positions.
 */
#include "libraries/kvui/KvListCtrl.h"

#include <QHeaderView>

#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvQtText.h"

namespace {

// The byte order of the ANSI text (as an unsigned byte compare).
int Compare(const CStringA& a, const CStringA& b) { return a.str().compare(b.str()); }

}  // namespace

KvListCtrl::KvListCtrl(QWidget* parent) : QTreeWidget(parent)
{
    setRootIsDecorated(false);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    // Qt's own sorting stays off, so that only SortByColumn and its ANSI byte compare order the
    // rows.
    setSortingEnabled(false);
    header()->setSectionsClickable(true);
    connect(header(), &QHeaderView::sectionClicked, this,
            [this](int column) { KvGuard([this, column] { OnHeaderItemClick(column); }); });
}

int KvListCtrl::InsertItemEx(int item, int subItem, const QString& text, const QVariant& data, int image)
{
    QTreeWidgetItem* row = nullptr;
    if (subItem == 0) {
        if (item < 0)
            return -1;
        // Insertion past the end appends: index 10 in a list of 3 rows inserts at 3 and returns 3.
        item = std::min(item, topLevelItemCount());
        row = new QTreeWidgetItem();
        insertTopLevelItem(item, row);
    } else {
        // A later column only writes into an existing row, and the control never gains columns
        // this way.
        row = topLevelItem(item);
        if (!row || subItem >= columnCount())
            return 0;
    }
    row->setText(subItem, text);
    if (image >= 0 && static_cast<size_t>(image) < m_images.size())
        row->setIcon(subItem, m_images[static_cast<size_t>(image)]);
    // Data always goes to column 0, whatever the subitem, where RowObject and SwapRows look for
    // it; an invalid QVariant leaves the row's earlier data in place.
    if (data.isValid())
        row->setData(0, Qt::UserRole, data);
    return subItem == 0 ? item : 1;
}

std::vector<int> KvListCtrl::GetSelectedItems() const
{
    std::vector<int> selected;
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (topLevelItem(i)->isSelected())
            selected.push_back(i);
    return selected;
}

int KvListCtrl::SelectedRow() const
{
    const std::vector<int> selected = GetSelectedItems();
    return selected.empty() ? -1 : selected.front();
}

void KvListCtrl::SelectItem(int index)
{
    if (QTreeWidgetItem* row = topLevelItem(index)) {
        row->setSelected(true);
        // NoUpdate moves the current row without changing the selection, so rows selected before
        // stay selected.
        setCurrentItem(row, 0, QItemSelectionModel::NoUpdate);
    }
}

void KvListCtrl::DeselectAll()
{
    for (int index : GetSelectedItems())
        topLevelItem(index)->setSelected(false);
    // The current row is cleared too, so keyboard focus no longer marks a deselected row.
    setCurrentItem(nullptr, 0, QItemSelectionModel::NoUpdate);
}

void KvListCtrl::SetSortMark(int column, bool ascending)
{
    header()->setSortIndicatorShown(true);
    header()->setSortIndicator(column, ascending ? Qt::AscendingOrder : Qt::DescendingOrder);
}

void KvListCtrl::OnHeaderItemClick(int column)
{
    // Example: when column 2 is sorted ascending, a click on 2 gives descending, and a click on 3
    // then gives ascending whatever the direction was.
    m_ascending = column != m_sortColumn || !m_ascending;
    m_sortColumn = column;
    SortByColumn(column, m_ascending, 0, -1);
}

bool KvListCtrl::SortByColumn(int column, bool ascending, int low, int high)
{
    m_sortColumn = column;
    m_ascending = ascending;
    if (column < 0 || column >= columnCount())
        return false;
    SetSortMark(column, ascending);
    // The -1 default means the last row; with zero or one rows hi <= lo and false comes back,
    // after the sort mark is already shown.
    if (high == -1)
        high = topLevelItemCount() - 1;
    int lo = low, hi = high;
    if (hi <= lo)
        return false;
    // Texts are read again from the rows at each compare, because swaps move contents between
    // indices during the pass.
    const auto text = [this, column](int row) { return AnsiFromQString(topLevelItem(row)->text(column)); };
    // The pivot is kept as text and not as an index, because the row at the middle can be swapped
    // away while partitioning.
    const CStringA mid = text((lo + hi) / 2);
    while (lo <= hi) {
        if (ascending) {
            // The scans stop at the range's own bounds, low and high, so they never read rows
            // outside the part being sorted.
            while (lo < high && Compare(text(lo), mid) < 0)
                ++lo;
            while (hi > low && Compare(text(hi), mid) > 0)
                --hi;
        } else {
            while (lo < high && Compare(text(lo), mid) > 0)
                ++lo;
            while (hi > low && Compare(text(hi), mid) < 0)
                --hi;
        }
        if (lo <= hi) {
            if (Compare(text(lo), text(hi)) != 0)
                SwapRows(lo, hi);
            ++lo;
            --hi;
        }
    }
    // After the pass, low..hi and lo..high are the two parts still unsorted; each is sorted again
    // only if it has at least two rows.
    if (low < hi)
        SortByColumn(column, ascending, low, hi);
    if (lo < high)
        SortByColumn(column, ascending, lo, high);
    return true;
}

void KvListCtrl::SwapRows(int a, int b)
{
    QTreeWidgetItem* first = topLevelItem(a);
    QTreeWidgetItem* second = topLevelItem(b);
    // The same index twice, or an index with no row, leaves the list unchanged.
    if (!first || !second || first == second)
        return;
    for (int column = 0; column < columnCount(); ++column) {
        const QString text = first->text(column);
        first->setText(column, second->text(column));
        second->setText(column, text);
        const QIcon icon = first->icon(column);
        first->setIcon(column, second->icon(column));
        second->setIcon(column, icon);
    }
    // Only column 0's UserRole moves, because InsertItemEx keeps the data there alone.
    const QVariant data = first->data(0, Qt::UserRole);
    first->setData(0, Qt::UserRole, second->data(0, Qt::UserRole));
    second->setData(0, Qt::UserRole, data);
    const bool firstSelected = first->isSelected();
    first->setSelected(second->isSelected());
    second->setSelected(firstSelected);
    // The current mark follows its content, so keyboard focus stays on the same logical row after
    // a sort.
    if (currentItem() == first || currentItem() == second)
        setCurrentItem(currentItem() == first ? second : first, 0, QItemSelectionModel::NoUpdate);
}
