/*
 * CHtmlTableCell wraps a TD or TH node and reads and writes its attributes. Unlike the table,
 * width and height live only in the cell's attributes, not in its style. Alignment words map to
 * the CellAlign and CellVAlign enums through fixed word tables. RowSpan and ColSpan turn the raw
 * attributes into clamped numbers. GetRow, GetCellIndex and the span values drive FindCellInRow,
 * which the table's structural edits use to find matching cells in other rows.
 */
#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/HtmlTable.h"
#include "htmleditor/html/HtmlValues.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlTableCell";
// Indexed by CellAlign; entry 0 is the word for CellAlignNone.
constexpr const char* kAlignWords[] = {"", "left", "center", "right", "justify"};
// Indexed by CellVAlign in the same way.
constexpr const char* kVAlignWords[] = {"", "top", "middle", "bottom", "baseline"};

// The first word of `order` equal to the text (without regard to case)
// gives its index in `words`.
int MatchWord(const CStringA& text, std::initializer_list<int> order, const char* const* words)
{
    // No order list includes 0, so an empty or unknown word reaches the fallback 0. The text is
    // not trimmed, so " left" gives 0.
    for (int value : order)
        if (text.CompareNoCase(words[value]) == 0)
            return value;
    return 0;
}
}  // namespace

// Header cells count as cells, so TH and TD are handled alike.
CHtmlTableCell::CHtmlTableCell(const NodeRef& node) : CHtmlWrapper(node, node.Is("TD") || node.Is("TH")) {}

void CHtmlTableCell::Check() const
{
    if (IsEmpty())
        KV_HTML_RAISE("Failed to retrieve IHTMLTableCell interface.");
}

CHtmlSize CHtmlTableCell::GetWidth() const
{
    Check();
    // Only the width attribute is read; SetWidth also writes the attribute rather than the style.
    return Values::ParseSize(
        Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "width", "Failed to retrieve cell width.")), false);
}

void CHtmlTableCell::SetWidth(const CHtmlSize& size) const
{
    Check();
    const CStringA text = Values::SizeText(size);
    KV_HTML_SET_ATTRIBUTE(m_node, "width", text, "Failed to set cell width, value:\t %s");
}

CHtmlSize CHtmlTableCell::GetHeight() const
{
    Check();
    return Values::ParseSize(
        Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "height", "Failed to get cell height.")), false);
}

void CHtmlTableCell::SetHeight(const CHtmlSize& size) const
{
    Check();
    const CStringA text = Values::SizeText(size);
    KV_HTML_SET_ATTRIBUTE(m_node, "height", text, "Failed to set cell hegiht, value:\t %s");
}

bool CHtmlTableCell::GetNoWrap() const
{
    Check();
    // Only the attribute's presence counts, not its value: nowrap="" and nowrap="false" both read
    // as true.
    return KV_HTML_CALL(m_node, "Failed to get cell nowrap property.", engine.GetAttribute(m_node, "nowrap")).has_value();
}

void CHtmlTableCell::SetNoWrap(bool noWrap) const
{
    Check();
    KV_HTML_CALL(m_node, StrFormat("Failed to set cell nowrap property, value:\t %s", noWrap ? "true" : "false"),
                 noWrap ? engine.SetAttribute(m_node, "nowrap", QString()) : engine.RemoveAttribute(m_node, "nowrap"));
}

int CHtmlTableCell::GetBgColor() const
{
    Check();
    return Values::ParseHexColor(
        Detail::FromEngine(Values::LegacyColor(KV_HTML_ATTRIBUTE(m_node, "bgcolor",
                                                                 "Failed to get cell background color."))));
}

void CHtmlTableCell::SetBgColor(int color) const
{
    Check();
    // -1 clears the color by writing an empty text.
    const CStringA text = color == -1 ? CStringA() : Values::FormatColor(color);
    KV_HTML_SET_ATTRIBUTE(m_node, "bgcolor", text, "Failed to set cell background color, value:\t %s");
}

CellAlign CHtmlTableCell::GetAlign() const
{
    Check();
    const CStringA align =
        Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "align", "Failed to get cell horizontal align."));
    // Example: "RIGHT" gives CellAlignRight, and "middle" gives CellAlignNone.
    return static_cast<CellAlign>(
        MatchWord(align, {CellAlignCenter, CellAlignJustify, CellAlignRight, CellAlignLeft}, kAlignWords));
}

void CHtmlTableCell::SetAlign(int align) const
{
    Check();
    // Values outside 1 to CellAlignJustify write "".
    const char* word = align > 0 && align <= CellAlignJustify ? kAlignWords[align] : "";
    KV_HTML_SET_ATTRIBUTE(m_node, "align", word, "Failed to set cell horizontal align, value:\t %s");
}

CellVAlign CHtmlTableCell::GetVAlign() const
{
    Check();
    const CStringA align =
        Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "valign", "Failed to get cell vertical align."));
    return static_cast<CellVAlign>(
        MatchWord(align, {CellVAlignBaseline, CellVAlignBottom, CellVAlignTop, CellVAlignMiddle}, kVAlignWords));
}

void CHtmlTableCell::SetVAlign(int align) const
{
    Check();
    const char* word = align > 0 && align <= CellVAlignBaseline ? kVAlignWords[align] : "";
    KV_HTML_SET_ATTRIBUTE(m_node, "valign", word, "Failed to set cell vertical align, value:\t %s");
}

CStringA CHtmlTableCell::GetBackground() const
{
    Check();
    return Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "background", "Failed to get cell image background."));
}

void CHtmlTableCell::SetBackground(const char* value) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "background", value, "Failed to set cell background image, value:\t %s");
}

int CHtmlTableCell::RowSpan() const
{
    Check();
    // The DOM's reflection: not a number gives 1, at most 65534.
    const auto span = Values::NonNegativeInteger(
        KV_HTML_CALL(m_node, "Failed to get cell row span.", engine.GetAttribute(m_node, "rowspan")));
    // No usable number gives 1, 0 stays 0, and "70000" is capped to 65534.
    return span ? static_cast<int>(std::min<long long>(*span, 65534)) : 1;
}

int CHtmlTableCell::ColSpan() const
{
    Check();
    // The DOM's reflection: not a number or 0 gives 1, at most 1000.
    const auto span = Values::NonNegativeInteger(
        KV_HTML_CALL(m_node, "Failed to get cell col span.", engine.GetAttribute(m_node, "colspan")));
    // Here 0 also gives 1, and "2000" is capped to 1000.
    return span && *span > 0 ? static_cast<int>(std::min<long long>(*span, 1000)) : 1;
}

CStringA CHtmlTableCell::GetRowSpan() const { return StrFormat("%d", RowSpan()); }
CStringA CHtmlTableCell::GetColSpan() const { return StrFormat("%d", ColSpan()); }

void CHtmlTableCell::SetRowSpan(const char* value) const
{
    Check();
    const int span = Values::ScanInt(value, 1);
    // Negative results are written as 1, and 0 is written as it is.
    KV_HTML_CALL(m_node, StrFormat("Failed to set row span, value:\t %d", span),
                 engine.SetAttribute(m_node, "rowspan", QString::number(span < 0 ? 1 : span)));
}

void CHtmlTableCell::SetColSpan(const char* value) const
{
    Check();
    const int span = Values::ScanInt(value, 1);
    KV_HTML_CALL(m_node, StrFormat("Failed to set cell col span, value:\t %d", span),
                 engine.SetAttribute(m_node, "colspan", QString::number(span < 0 ? 1 : span)));
}

int CHtmlTableCell::GetCellIndex() const
{
    Check();
    return KV_HTML_CALL(m_node, "Failed to get cell index.", engine.CellIndex(m_node));
}

CHtmlTableRow CHtmlTableCell::GetRow() const
{
    Check();
    // The nearest tr ancestor; with none, the row wrapper is empty and later calls on it raise.
    return CHtmlTableRow(CHtmlElement(m_node).FindAncestor("tr"));
}

bool CHtmlTableCell::IsLastInRow() const
{
    // Compares the engine's cell index with the row's cell count, so a cell is last when its index
    // is count minus 1.
    return GetRow().GetCells().GetCount() == GetCellIndex() + 1;
}

bool CHtmlTableCell::IsInLastRow() const
{
    return GetRow().IsLastRow();
}

CHtmlElement CHtmlTableCell::GetElement() const
{
    Check();
    return CHtmlElement(m_node);
}

int CHtmlTableCell::FindCellInRow(int rowIndex) const
{
    const CHtmlTableRows rows = GetRow().GetTable().GetRows();
    if (rowIndex < 0 || rowIndex >= rows.GetCount())
        return -1;
    // The target is this cell's index + 1, not its column position counting spans. Example: for
    // cell index 1 the target is 2. Target-row colspans 1,1 give 1, colspans 2,1 give 0, and a
    // single colspan 3 gives -1.
    const int wanted = GetCellIndex() + 1;
    const CHtmlTableCells cells = rows.GetItem(rowIndex).GetCells();
    int end = 0;
    for (int i = 0, count = cells.GetCount(); i < count; ++i) {
        end += cells.GetItem(i).ColSpan();
        if (end == wanted)
            return i;
    }
    return -1;
}

int CHtmlTableCell::FindCellBelow() const
{
    // For the last row, the index equals the row count, so the result is -1.
    return FindCellInRow(GetRow().GetRowIndex() + 1);
}

int CHtmlTableCell::IncrementColSpan() const
{
    const int span = ColSpan() + 1;
    // The new span goes through SetColSpan as text.
    SetColSpan(StrFormat("%d", span));
    return span;
}

}  // namespace Html
