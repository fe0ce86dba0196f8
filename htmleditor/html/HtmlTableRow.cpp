/*
 * Wraps one TR node of the engine's document and works on its cells through the engine: reading
 * row and cell indices, fetching, inserting and deleting cells, and merging a cell with its right
 * neighbour or with the cell below. Most methods call Check first, so an empty wrapper raises its
 * interface text before any engine call. Both merges follow the same order: read the spans, move
 * the absorbed cell's child nodes into the kept cell, remove the absorbed cell, then write the
 * summed span onto the kept cell.
 */
#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/HtmlTable.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlTableRow";
constexpr const char* kNewCellText = "Failed to create new table cell.";

// The merged cell's contents follow the cell's own. The nodes move rather
// than go through markup: the caret stays at the text it was at, and no
// character is lost on the way.
void MoveContents(const CHtmlTableCell& from, const CHtmlTableCell& to)
{
    const NodeRef source = from.GetElement().GetRef();
    const NodeRef target = to.GetElement().GetRef();
    KV_HTML_CALL(target, "Failed to move table cell contents.", engine.MoveChildren(source, target));
}
}  // namespace

// A node that is not a TR element leaves the wrapper empty, because Is compares against the
// upper-case tag names the registry stores.
CHtmlTableRow::CHtmlTableRow(const NodeRef& node) : CHtmlWrapper(node, node.Is("TR")) {}

void CHtmlTableRow::Check() const
{
    if (IsEmpty())
        KV_HTML_RAISE("Failed to retrieve IHTMLTableRow interface.");
}

int CHtmlTableRow::GetRowIndex() const
{
    Check();
    return KV_HTML_CALL(m_node, "Failed to get table row index.", engine.RowIndex(m_node));
}

CHtmlTableCells CHtmlTableRow::GetCells() const
{
    Check();
    return CHtmlTableCells(m_node);
}

CHtmlTableCell CHtmlTableRow::GetCell(int index) const
{
    Check();
    // The message is built before the lookup and holds the row index, which is itself an engine
    // call, so GetCell asks the engine twice even when it succeeds.
    const CStringA text = StrFormat("Failed to get table cell, row index: %d, cell index: %d", GetRowIndex(), index);
    const NodeRef cell = KV_HTML_CALL(m_node, text, engine.Item(m_node, Collection::Cells, index));
    // The engine answers an out-of-range index with an empty node rather than an error, so this
    // check turns that case into a raised invalid-result error.
    if (cell.IsEmpty())
        KV_HTML_INVALID_RESULT(text);
    return CHtmlTableCell(cell);
}

CHtmlTableCell CHtmlTableRow::InsertCell(int index) const
{
    Check();
    // An index of -1 appends the cell at the end of the row.
    const CHtmlTableCell cell(KV_HTML_CALL(m_node, kNewCellText, engine.InsertCell(m_node, index)));
    if (cell.IsEmpty())
        KV_HTML_RAISE("Failed to retrieve IHTMLTableCell interface.");
    return cell;
}

CHtmlTableCells CHtmlTableRow::AddCells(int count) const
{
    // Each new cell is appended at the end; a count of zero or less inserts nothing and only
    // returns the current cells.
    for (int i = 0; i < count; ++i)
        InsertCell(-1);
    // The collection covers every cell of the row, not only the ones just added.
    return GetCells();
}

void CHtmlTableRow::DeleteCell(int index) const
{
    Check();
    KV_HTML_CALL(m_node,
                 StrFormat("Failed to delete table cell. Row index (%d), Cell index (%d).", GetRowIndex(), index),
                 engine.DeleteCell(m_node, index));
}

CHtmlTable CHtmlTableRow::GetTable() const
{
    Check();
    return CHtmlTable(CHtmlElement(m_node).FindAncestor("table"));
}

bool CHtmlTableRow::IsLastRow() const
{
    // Row indices start at 0, so with 3 rows only the row at index 2 passes (3 == 2 + 1).
    return GetTable().GetRows().GetCount() == GetRowIndex() + 1;
}

CHtmlElement CHtmlTableRow::GetElement() const
{
    Check();
    return CHtmlElement(m_node);
}

bool CHtmlTableRow::MergeWithNextCell(const CHtmlTableCell& cell) const
{
    // A cell already at the row's end has no right neighbour, and a cell spanning several rows is
    // not merged sideways.
    if (cell.IsLastInRow() || cell.RowSpan() > 1)
        return false;
    const CHtmlTableCell next = GetCell(cell.GetCellIndex() + 1);
    // A neighbour spanning two or more rows is refused as well, so only single-row cells are
    // joined.
    if (next.RowSpan() >= 2)
        return false;
    // The sum is taken before the neighbour is removed; colspans 2 and 1 give 3.
    const int span = cell.ColSpan() + next.ColSpan();
    // The contents move before the neighbour is removed, so none of its text goes with it.
    MoveContents(next, cell);
    next.GetElement().GetNode().RemoveNode();
    cell.SetColSpan(StrFormat("%d", span));
    return true;
}

bool CHtmlTableRow::MergeWithCellBelow(const CHtmlTableCell& cell) const
{
    const int rowIndex = GetRowIndex();
    // Example: a cell in row 1 with rowspan 2 covers rows 1 and 2, so the cell to absorb is looked
    // for in row 3.
    const int span = cell.RowSpan();
    // The cell to merge is in the first row after the cell's span, so the
    // column is matched in that row too.
    const int belowIndex = rowIndex + span;
    const CHtmlTableCells belowCells = GetTable().GetRows().GetItem(belowIndex).GetCells();
    // -1 means no cell of that row stands in this cell's column, and nothing is merged; otherwise
    // `k` indexes the cells fetched above.
    const int k = cell.FindCellInRow(belowIndex);
    if (k == -1)
        return false;
    const CHtmlTableCell below = belowCells.GetItem(k);
    const int belowSpan = below.RowSpan();
    MoveContents(below, cell);
    below.GetElement().GetNode().RemoveNode();
    // Rowspans add up: 2 plus the lower cell's 1 gives 3.
    cell.SetRowSpan(StrFormat("%d", span + belowSpan));
    return true;
}

}  // namespace Html
