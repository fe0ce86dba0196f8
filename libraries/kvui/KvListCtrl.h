// A list in report view with full-row selection, a few item helpers and
// sorting by a click on a column heading: a new column sorts ascending, the
// same column again toggles the direction; the heading shows the sort mark.
// Texts compare byte by byte in the ANSI code page, case-sensitively, and
// rows whose texts are equal are never swapped.
#pragma once

#include <QIcon>
#include <QTreeWidget>
#include <QVariant>
#include <vector>

class KvListCtrl : public QTreeWidget {
public:
    explicit KvListCtrl(QWidget* parent = nullptr);

    // The images InsertItemEx refers to by index.
    void SetImages(std::vector<QIcon> images) { m_images = std::move(images); }

    // Subitem 0 inserts a row at `item` (its index, -1 on failure); another
    // subitem sets that column of the row (1 done, 0 no such row). An image
    // of -1 gives none; an invalid `data` sets none.
    int InsertItemEx(int item, int subItem, const QString& text, const QVariant& data = QVariant(), int image = -1);
    // The object a row points to, kept as its data by
    // QVariant::fromValue(static_cast<void*>(object)); null for no such row.
    template <class T>
    T* RowObject(int row) const
    {
        const QTreeWidgetItem* item = topLevelItem(row);
        return item ? static_cast<T*>(item->data(0, Qt::UserRole).value<void*>()) : nullptr;
    }
    std::vector<int> GetSelectedItems() const;
    // The first selected row, -1 when none is.
    int SelectedRow() const;
    void SelectItem(int index);
    void DeselectAll();
    // Sorts rows low..high (-1: the last) by the column's texts; false for a
    // column the list lacks or fewer than two rows.
    bool SortByColumn(int column, bool ascending, int low = 0, int high = -1);
    void OnHeaderItemClick(int column);

    int GetSortColumn() const { return m_sortColumn; }
    bool IsSortAscending() const { return m_ascending; }

protected:
    // Exchanges two rows whole: texts, images, data and selection.
    virtual void SwapRows(int a, int b);

private:
    void SetSortMark(int column, bool ascending);

    int m_sortColumn = -1;
    bool m_ascending = true;
    std::vector<QIcon> m_images;
};
