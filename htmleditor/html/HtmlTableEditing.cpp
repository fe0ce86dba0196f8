// The structural edits of the designer's table commands. Every step goes
// through the checked wrapper operations: a failure raises, and what was
// changed before it stays.
#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/HtmlTable.h"

namespace Html {

namespace {
// Error reports from these edits carry the table module name.
constexpr const char* kModule = "HtmlTable";
}  // namespace

void CHtmlTable::InsertRow(const CHtmlTableRow& row, int side) const
{
    const int rowIndex = row.GetRowIndex();
    const int cellCount = row.GetCells().GetCount();
    // Example: for row index 2, side 1 inserts at 3; any other side inserts at 2, pushing the
    // model row down.
    const CHtmlTableRow added = InsertRow(side == 1 ? rowIndex + 1 : rowIndex);
    for (int i = 0; i < cellCount; ++i) {
        const CHtmlTableCell cell = added.InsertCell(-1);
        const CHtmlTableCell model = row.GetCell(i);
        // Only spans are copied from the model row, cell by cell, and contents are not.
        cell.SetColSpan(model.GetColSpan());
        cell.SetRowSpan(model.GetRowSpan());
    }
}

CHtmlTableRow CHtmlTable::AddRow(int side, int cellCount) const
{
    if (cellCount == -1)
        cellCount = RowsAndColumns().second;
    // Side 1 appends the row at the end, and any other side puts it first.
    const CHtmlTableRow row = InsertRow(side == 1 ? -1 : 0);
    row.AddCells(cellCount);
    return row;
}

void CHtmlTable::AppendRows(int rowCount, int cellCount) const
{
    for (int i = 0; i < rowCount; ++i)
        AddRow(1, cellCount);
}

void CHtmlTable::DeleteRow(const CHtmlTableRow& row) const
{
    Check();
    const int index = row.GetRowIndex();
    KV_HTML_CALL(m_node, StrFormat("Failed to delete table row (%d).", index), engine.DeleteRow(m_node, index));
    // Deleting the last row, or leaving no cells, removes the whole table.
    RemoveIfEmpty();
}

bool CHtmlTable::RemoveIfEmpty() const
{
    const auto [rows, columns] = RowsAndColumns();
    // Example: three rows with no cells give columns 0, so the table node is removed and true is
    // returned.
    if (rows > 0 && columns > 0)
        return false;
    GetNode().RemoveNode();
    return true;
}

void CHtmlTable::InsertCellInEveryRow(int index) const
{
    const CHtmlTableRows rows = GetRows();
    for (int i = 0; i < rows.GetCount(); ++i)
        rows.GetItem(i).InsertCell(index);
}

void CHtmlTable::InsertColumn(const CHtmlTableCell& cell, int side) const
{
    // Uses the cell index in every row, not a span-aware column, so rows with spans get the new
    // cell at the same index.
    InsertCellInEveryRow(cell.GetCellIndex() + (side == 1 ? 1 : 0));
}

void CHtmlTable::InsertColumnAtEdge(bool atEnd) const
{
    InsertCellInEveryRow(atEnd ? -1 : 0);
}

void CHtmlTable::DeleteColumn(const CHtmlTableCell& cell) const
{
    const int index = cell.GetCellIndex();
    const CHtmlTableRows rows = GetRows();
    for (int i = 0; i < rows.GetCount(); ++i) {
        const CHtmlTableRow row = rows.GetItem(i);
        // Rows with too few cells are skipped rather than raising.
        if (row.GetCells().GetCount() > index)
            row.DeleteCell(index);
    }
    RemoveIfEmpty();
}

void CHtmlTable::InsertCell(const CHtmlTableCell& cell, int side) const
{
    cell.GetRow().InsertCell(cell.GetCellIndex() + (side == 1 ? 1 : 0));
}

void CHtmlTable::SpanColumns(const CHtmlTableCell& cell) const
{
    cell.GetRow().MergeWithNextCell(cell);
}

void CHtmlTable::SpanRows(const CHtmlTableCell& cell) const
{
    // A cell in the last row or one already spanning columns is left unchanged.
    if (cell.IsInLastRow() || cell.ColSpan() > 1)
        return;
    cell.GetRow().MergeWithCellBelow(cell);
}

void CHtmlTable::DivideCell(const CHtmlTableCell& cell) const
{
    // The new cell goes after this cell, so this cell's index stays the same in the searches
    // below.
    InsertCell(cell, 1);
    const int rowIndex = cell.GetRow().GetRowIndex();
    const CHtmlTableRows rows = GetRows();
    for (int i = 0; i < rows.GetCount(); ++i) {
        if (i == rowIndex)
            continue;
        // Each other row widens the cell whose column end matches this cell's index + 1, so that
        // the row covers the added cell.
        const int k = cell.FindCellInRow(i);
        rows.GetItem(i).GetCells().GetItem(k).IncrementColSpan();
    }
}

}  // namespace Html
