/*
 * CHtmlTable wraps a TABLE node, and every accessor checks first and raises when the wrapper is
 * empty. Plain attributes pass through KV_HTML_ATTRIBUTE and Detail::FromEngine. Colors are read
 * through LegacyColor and ParseHexColor, and -1 clears them when written. Width and height prefer
 * the inline style and fall back to the attribute. Row access goes through CHtmlTableRows, and its
 * counts feed RowsAndColumns.
 */
#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/HtmlTable.h"
#include "htmleditor/html/HtmlValues.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlTable";
// Indexed by TableAlign; entry 0 is the empty word used for TableAlignNone.
constexpr const char* kAlignWords[] = {"", "left", "center", "right"};
}  // namespace

// A node that is not a TABLE gives an empty wrapper, and every later call then raises through
// Check.
CHtmlTable::CHtmlTable(const NodeRef& node) : CHtmlWrapper(node, node.Is("TABLE")) {}

void CHtmlTable::Check() const
{
    if (IsEmpty())
        KV_HTML_RAISE("Failed to retrieve IHTMLTable interface.");
}

CHtmlSize CHtmlTable::GetWidth() const
{
    Check();
    CStringA text;
    // The style property wins, and the width attribute is read only when the style has no width.
    if (!GetStyle().GetAttribute(StyleWidth, text))
        text = Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "width", "Failed to get table width."));
    return Values::ParseSize(text, true);
}

CHtmlSize CHtmlTable::GetHeight() const
{
    Check();
    CStringA text;
    if (!GetStyle().GetAttribute(StyleHeight, text))
        text = Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "height", "Failed to get table height."));
    return Values::ParseSize(text, true);
}

// Writes go to the inline style; an empty size clears both the style property and the width
// attribute.
void CHtmlTable::SetWidth(const CHtmlSize& size) const { SetElementSize(GetElement(), StyleWidth, AttrWidth, size); }

void CHtmlTable::SetHeight(const CHtmlSize& size) const
{
    SetElementSize(GetElement(), StyleHeight, AttrHeight, size);
}

CStringA CHtmlTable::GetCellSpacing() const
{
    Check();
    return Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "cellspacing", "Failed to get table cell spacing."));
}

void CHtmlTable::SetCellSpacing(const char* value) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "cellspacing", value, "Failed to set table cell spacing, value:\t %s");
}

CStringA CHtmlTable::GetCellPadding() const
{
    Check();
    return Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "cellpadding", "Failed to get table cell padding."));
}

void CHtmlTable::SetCellPadding(const char* value) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "cellpadding", value, "Failed to set table cell padding, value:\t %s");
}

CStringA CHtmlTable::GetBorder() const
{
    Check();
    return Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "border", "Failed to get table border."));
}

void CHtmlTable::SetBorder(const char* value) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "border", value, "Failed to set table border size, value:\t %s");
}

int CHtmlTable::GetBorderColor() const
{
    Check();
    // The color is returned as an int parsed from the attribute text.
    return Values::ParseHexColor(
        Detail::FromEngine(Values::LegacyColor(KV_HTML_ATTRIBUTE(m_node, "bordercolor",
                                                                 "Failed to get table border color."))));
}

void CHtmlTable::SetBorderColor(int color) const
{
    Check();
    // -1 writes an empty text, and any other value is written as the text produced by FormatColor.
    KV_HTML_SET_ATTRIBUTE(m_node, "bordercolor", color == -1 ? CStringA() : Values::FormatColor(color),
                          "Failed to set table border color:\t %s");
}

int CHtmlTable::GetBgColor() const
{
    Check();
    return Values::ParseHexColor(
        Detail::FromEngine(Values::LegacyColor(KV_HTML_ATTRIBUTE(m_node, "bgcolor",
                                                                 "Failed to get table background color."))));
}

void CHtmlTable::SetBgColor(int color) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "bgcolor", color == -1 ? CStringA() : Values::FormatColor(color),
                          "Failed to set table background color, value:\t %s");
}

TableAlign CHtmlTable::GetAlign() const
{
    Check();
    CStringA align = Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "align", "Failed to get table align."));
    // The value is trimmed and compared without regard to case: " Center " gives TableAlignCenter.
    // The loop starts at Left, so an empty or unknown word falls through to TableAlignNone.
    align.Trim();
    for (int i = TableAlignLeft; i <= TableAlignRight; ++i)
        if (align.CompareNoCase(kAlignWords[i]) == 0)
            return static_cast<TableAlign>(i);
    return TableAlignNone;
}

void CHtmlTable::SetAlign(int align) const
{
    Check();
    // Zero, a negative value or a value above TableAlignRight writes ""; for example 2 writes
    // "center".
    const char* word = align > 0 && align <= TableAlignRight ? kAlignWords[align] : "";
    KV_HTML_SET_ATTRIBUTE(m_node, "align", word, "Failed to set table align, value:\t %s");
}

CStringA CHtmlTable::GetBackground() const
{
    Check();
    return Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "background", "Failed to get table background image."));
}

void CHtmlTable::SetBackground(const char* value) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "background", value, "Failed to set table background image, value:\t %s");
}

CHtmlTableRows CHtmlTable::GetRows() const
{
    Check();
    // The rows constructor checks again and raises if the node is no table.
    return CHtmlTableRows(m_node);
}

std::pair<int, int> CHtmlTable::RowsAndColumns() const
{
    // Columns count cells, not spans. Example: rows with 3 cells and 2 cells (one of them colspan
    // 2) give {2, 3}.
    const CHtmlTableRows all = GetRows();
    const int rows = all.GetCount();
    int columns = 0;
    for (int i = 0; i < rows; ++i)
        columns = std::max(columns, all.GetItem(i).GetCells().GetCount());
    return {rows, columns};
}

bool CHtmlTable::GetSize(CStringA& rows, CStringA& columns) const
{
    const auto [rowCount, columnCount] = RowsAndColumns();
    // The counts are written as decimal text, and nothing here can return false.
    rows = StrFormat("%d", rowCount);
    columns = StrFormat("%d", columnCount);
    return true;
}

CHtmlTableRow CHtmlTable::InsertRow(int index) const
{
    Check();
    const NodeRef row =
        KV_HTML_CALL(m_node, StrFormat("Failed to create new row, index:\t %d", index), engine.InsertRow(m_node, index));
    const CHtmlTableRow result(row);
    if (result.IsEmpty())
        KV_HTML_RAISE("Failed to retrieve IHTMLTableRow interface.");
    return result;
}

CHtmlNode CHtmlTable::GetNode() const
{
    Check();
    return CHtmlNode(m_node);
}

CHtmlStyle CHtmlTable::GetStyle() const
{
    Check();
    // The CHtmlStyle constructor raises when the node is no element.
    return CHtmlStyle(m_node);
}

CHtmlElement CHtmlTable::GetElement() const
{
    Check();
    return CHtmlElement(m_node);
}

}  // namespace Html
