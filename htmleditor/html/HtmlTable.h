// Tables: the table, its rows, a row, its cells and a cell; their attributes,
// the navigation between them and the structural edits of the table commands.
//
// Positions are the engine's: a row's index in its table, a cell's index in
// its row. Spanning cells are not expanded into a grid: a "column" is a
// cell index within each row.
#pragma once

#include <utility>

#include "htmleditor/html/HtmlElement.h"
#include "htmleditor/html/HtmlSize.h"
#include "htmleditor/html/HtmlStyle.h"

namespace Html {

enum TableAlign { TableAlignNone = 0, TableAlignLeft, TableAlignCenter, TableAlignRight };
enum CellAlign { CellAlignNone = 0, CellAlignLeft, CellAlignCenter, CellAlignRight, CellAlignJustify };
enum CellVAlign { CellVAlignNone = 0, CellVAlignTop, CellVAlignMiddle, CellVAlignBottom, CellVAlignBaseline };

class CHtmlTableRow;
class CHtmlTableCell;

// The live rows of a table, or the live cells of a row.
class CHtmlTableCollection : public CHtmlWrapper {
public:
    int GetCount() const;

protected:
    CHtmlTableCollection() = default;
    CHtmlTableCollection(const NodeRef& owner, bool isRows);
    NodeRef Item(int index) const;
    void Check() const;

private:
    bool m_rows = true;
};

class CHtmlTableRows : public CHtmlTableCollection {
public:
    CHtmlTableRows() = default;
    // Raises the interface text when `table` is no table.
    explicit CHtmlTableRows(const NodeRef& table);
    CHtmlTableRow GetItem(int index) const;
};

class CHtmlTableCells : public CHtmlTableCollection {
public:
    CHtmlTableCells() = default;
    // Empty unless `row` is a table row.
    explicit CHtmlTableCells(const NodeRef& row);
    CHtmlTableCell GetItem(int index) const;
};

class CHtmlTable : public CHtmlWrapper {
public:
    CHtmlTable() = default;
    // Empty unless `node` is a `table` element.
    explicit CHtmlTable(const NodeRef& node);
    explicit CHtmlTable(const CHtmlElement& element) : CHtmlTable(element.GetRef()) {}

    CHtmlSize GetWidth() const;
    CHtmlSize GetHeight() const;
    void SetWidth(const CHtmlSize& size) const;
    void SetHeight(const CHtmlSize& size) const;
    CStringA GetCellSpacing() const;
    void SetCellSpacing(const char* value) const;
    CStringA GetCellPadding() const;
    void SetCellPadding(const char* value) const;
    CStringA GetBorder() const;
    void SetBorder(const char* value) const;
    int GetBorderColor() const;
    void SetBorderColor(int color) const;
    int GetBgColor() const;
    void SetBgColor(int color) const;
    TableAlign GetAlign() const;
    void SetAlign(int align) const;
    CStringA GetBackground() const;
    void SetBackground(const char* value) const;
    CHtmlTableRows GetRows() const;
    // Rows, and the largest number of cells in a row; always true.
    bool GetSize(CStringA& rows, CStringA& columns) const;
    // A new empty row at `index` (-1: at the end).
    CHtmlTableRow InsertRow(int index) const;
    CHtmlNode GetNode() const;
    CHtmlStyle GetStyle() const;
    CHtmlElement GetElement() const;

    // Structural edits; a side of 1 means after (right, below).
    void InsertRow(const CHtmlTableRow& row, int side) const;
    CHtmlTableRow AddRow(int side, int cellCount) const;
    void AppendRows(int rowCount, int cellCount) const;
    void DeleteRow(const CHtmlTableRow& row) const;
    void InsertColumn(const CHtmlTableCell& cell, int side) const;
    void InsertColumnAtEdge(bool atEnd) const;
    void DeleteColumn(const CHtmlTableCell& cell) const;
    void InsertCell(const CHtmlTableCell& cell, int side) const;
    void SpanColumns(const CHtmlTableCell& cell) const;
    void SpanRows(const CHtmlTableCell& cell) const;
    void DivideCell(const CHtmlTableCell& cell) const;
    // Removes the table when it has no rows or no cells.
    bool RemoveIfEmpty() const;

private:
    void Check() const;
    // The number of rows, and the largest number of cells in a row.
    std::pair<int, int> RowsAndColumns() const;
    void InsertCellInEveryRow(int index) const;
};

class CHtmlTableRow : public CHtmlWrapper {
public:
    CHtmlTableRow() = default;
    // Empty unless `node` is a `tr` element.
    explicit CHtmlTableRow(const NodeRef& node);
    explicit CHtmlTableRow(const CHtmlElement& element) : CHtmlTableRow(element.GetRef()) {}

    int GetRowIndex() const;
    CHtmlTableCells GetCells() const;
    CHtmlTableCell GetCell(int index) const;
    // A new empty cell at `index` (-1: at the end).
    CHtmlTableCell InsertCell(int index) const;
    // Appends `count` cells; returns the row's cells.
    CHtmlTableCells AddCells(int count) const;
    void DeleteCell(int index) const;
    // Empty when the row is in no table.
    CHtmlTable GetTable() const;
    bool IsLastRow() const;
    CHtmlElement GetElement() const;

    // Merges the cell with the next cell of this row ("Column Span").
    bool MergeWithNextCell(const CHtmlTableCell& cell) const;
    // Merges the cell with the matching cell of the first row after its
    // span ("Row Span").
    bool MergeWithCellBelow(const CHtmlTableCell& cell) const;

private:
    void Check() const;
};

class CHtmlTableCell : public CHtmlWrapper {
public:
    CHtmlTableCell() = default;
    // Empty unless `node` is a `td` or `th` element.
    explicit CHtmlTableCell(const NodeRef& node);
    explicit CHtmlTableCell(const CHtmlElement& element) : CHtmlTableCell(element.GetRef()) {}

    CHtmlSize GetWidth() const;
    void SetWidth(const CHtmlSize& size) const;
    CHtmlSize GetHeight() const;
    void SetHeight(const CHtmlSize& size) const;
    bool GetNoWrap() const;
    void SetNoWrap(bool noWrap) const;
    int GetBgColor() const;
    void SetBgColor(int color) const;
    CellAlign GetAlign() const;
    void SetAlign(int align) const;
    CellVAlign GetVAlign() const;
    void SetVAlign(int align) const;
    CStringA GetBackground() const;
    void SetBackground(const char* value) const;
    CStringA GetRowSpan() const;
    void SetRowSpan(const char* value) const;
    CStringA GetColSpan() const;
    void SetColSpan(const char* value) const;
    int GetCellIndex() const;
    // Empty when the cell is in no row.
    CHtmlTableRow GetRow() const;
    bool IsLastInRow() const;
    bool IsInLastRow() const;
    CHtmlElement GetElement() const;

    // The index of the cell of row `rowIndex` whose column end (the sum of
    // colSpans up to it) is this cell's index + 1; -1 when none.
    int FindCellInRow(int rowIndex) const;
    int FindCellBelow() const;
    int IncrementColSpan() const;

    int RowSpan() const;
    int ColSpan() const;

private:
    void Check() const;
};

}  // namespace Html
