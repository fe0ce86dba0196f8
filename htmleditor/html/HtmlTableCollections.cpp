/*
 * One class serves both the rows of a TABLE and the cells of a TR, and m_rows selects which. Count
 * and item lookups pass the matching Collection kind to the engine, and errors are labelled
 * HtmlTableRows or HtmlTableCells. The typed GetItem methods wrap each node and raise when it is
 * not a row or cell. Row collections check at construction, while cell collections check only when
 * used.
 */
#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/HtmlTable.h"

namespace Html {

namespace {
constexpr const char* kInterfaceText = "Failed to retrieve IHTMLElementCollection interface of table rows.";
}  // namespace

CHtmlTableCollection::CHtmlTableCollection(const NodeRef& owner, bool isRows)
    : CHtmlWrapper(owner, isRows ? owner.Is("TABLE") : owner.Is("TR")), m_rows(isRows)
{
}

void CHtmlTableCollection::Check() const
{
    if (IsEmpty())
        Detail::Raise(kInterfaceText, m_rows ? "HtmlTableRows" : "HtmlTableCells", __LINE__);
}

int CHtmlTableCollection::GetCount() const
{
    Check();
    // This file has no namespace-level kModule, so the macro below uses this local one, named by
    // kind.
    const char* kModule = m_rows ? "HtmlTableRows" : "HtmlTableCells";
    return KV_HTML_CALL(m_node, m_rows ? "Failed to get table rows count." : "Failed to get table cells count.",
                        engine.Length(m_node, m_rows ? Collection::Rows : Collection::Cells));
}

NodeRef CHtmlTableCollection::Item(int index) const
{
    Check();
    const char* kModule = m_rows ? "HtmlTableRows" : "HtmlTableCells";
    const CStringA text =
        StrFormat(m_rows ? "Failed to get table row (%d)." : "Failed to get table cell from row (%d).", index);
    const NodeRef item = KV_HTML_CALL(m_node, text, engine.Item(m_node, m_rows ? Collection::Rows : Collection::Cells, index));
    // An empty node for the index raises with the same text instead of giving an empty wrapper.
    if (item.IsEmpty())
        KV_HTML_INVALID_RESULT(text);
    return item;
}

CHtmlTableRows::CHtmlTableRows(const NodeRef& table) : CHtmlTableCollection(table, true)
{
    // Only the rows constructor checks eagerly; a cells collection on a non-row stays empty until
    // it is used.
    Check();
}

CHtmlTableRow CHtmlTableRows::GetItem(int index) const
{
    const CHtmlTableRow row(Item(index));
    if (row.IsEmpty())
        Detail::Raise("Failed to retrieve IHTMLTableRow interface.", "HtmlTableRows", __LINE__);
    return row;
}

CHtmlTableCells::CHtmlTableCells(const NodeRef& row) : CHtmlTableCollection(row, false) {}

CHtmlTableCell CHtmlTableCells::GetItem(int index) const
{
    const CHtmlTableCell cell(Item(index));
    if (cell.IsEmpty())
        Detail::Raise("Failed to retrieve IHTMLTableCell interface.", "HtmlTableCells", __LINE__);
    return cell;
}

}  // namespace Html
