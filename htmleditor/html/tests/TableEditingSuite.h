// The suite of the structural table edits; a test program instantiates it
// with its engine. Tables are written and compared in Describe's form.
#pragma once
#include <functional>

#include "htmleditor/html/tests/EngineTest.h"

namespace Html::Testing {

// Adds nothing to EngineTest, so each case gets LoadBody, Table and Cell from the fixture, on the
// engine its Factory makes.
template <typename Factory>
class TableEditingTest : public EngineTest<Factory> {};
// Declares the typed suite; its cases are listed by REGISTER_TYPED_TEST_SUITE_P at the end and run
// once per engine that instantiates it.
TYPED_TEST_SUITE_P(TableEditingTest);

namespace TableEditing {

// One structural edit with its starting rows, the call to make, the cell handed to the call, and
// the expected outcome.
struct EditCase {
    const char* name;
    const char* table;  // the rows of table #t
    // Called with the wrapper of table #t and the cell at (row, cell), both looked up on the
    // freshly loaded page.
    std::function<void(const CHtmlTable&, const CHtmlTableCell&)> edit;
    int row, cell;      // the cell the edit is given
    const char* result; // Describe of the table afterwards; "" when it was removed
};

// Worked readings. "row below keeps spans" copies the given row's column spans, giving an empty
// cell and an empty two-column cell. "column span of plain cells" moves b's text into a and spans
// two columns. "row span of (0,0)" moves c's text up into a, spanning two rows. "divide (0,0)"
// adds an empty cell after a and widens c below it to two columns. "cell left" of b lands where
// "cell right" of a does. Spans that cannot line up leave the table unchanged.
inline const EditCase kEditCases[] = {
    {"column right of (0,0)", "<tr><td>a<td>b<tr><td>c<td>d",
     [](auto& t, auto& c) { t.InsertColumn(c, 1); }, 0, 0, "a,,b/c,,d"},
    {"column left of (0,0)", "<tr><td>a<td>b<tr><td>c<td>d",
     [](auto& t, auto& c) { t.InsertColumn(c, 0); }, 0, 0, ",a,b/,c,d"},
    {"column at the end", "<tr><td>a<tr><td>c<td>d",
     [](auto& t, auto&) { t.InsertColumnAtEdge(true); }, 0, 0, "a,/c,d,"},
    {"row below keeps spans", "<tr><td>a<td colspan=2>b<tr><td>c<td>d<td>e",
     [](auto& t, auto& c) { t.InsertRow(c.GetRow(), 1); }, 0, 0, "a,b*c2/,*c2/c,d,e"},
    {"row above", "<tr><td>a<td>b",
     [](auto& t, auto& c) { t.InsertRow(c.GetRow(), 0); }, 0, 1, ",/a,b"},
    {"row at the top with the column count", "<tr><td>a<td>b<tr><td>c",
     [](auto& t, auto&) { t.AddRow(0, -1); }, 0, 0, ",/a,b/c"},
    {"append no rows", "<tr><td>a",
     [](auto& t, auto&) { t.AppendRows(0, 4); }, 0, 0, "a"},
    {"append three rows of four", "<tr><td>a",
     [](auto& t, auto&) { t.AppendRows(3, 4); }, 0, 0, "a/,,,/,,,/,,,"},
    {"delete column 2 skips short rows", "<tr><td>a<td>b<td>c<tr><td>d<td>e",
     [](auto& t, auto& c) { t.DeleteColumn(c); }, 0, 2, "a,b/d,e"},
    {"delete the only column", "<tr><td>a<tr><td>b",
     [](auto& t, auto& c) { t.DeleteColumn(c); }, 0, 0, ""},
    {"delete a row", "<tr><td>a<tr><td>b",
     [](auto& t, auto& c) { t.DeleteRow(c.GetRow()); }, 0, 0, "b"},
    {"delete the only row", "<tr><td>a<td>b",
     [](auto& t, auto& c) { t.DeleteRow(c.GetRow()); }, 0, 0, ""},
    {"cell right", "<tr><td>a<td>b<tr><td>c",
     [](auto& t, auto& c) { t.InsertCell(c, 1); }, 0, 0, "a,,b/c"},
    {"cell left", "<tr><td>a<td>b<tr><td>c",
     [](auto& t, auto& c) { t.InsertCell(c, 0); }, 0, 1, "a,,b/c"},
    {"column span of the last cell", "<tr><td>a<td>b",
     [](auto& t, auto& c) { t.SpanColumns(c); }, 0, 1, "a,b"},
    {"column span of a cell spanning rows", "<tr><td rowspan=2>a<td>b<tr><td>c",
     [](auto& t, auto& c) { t.SpanColumns(c); }, 0, 0, "a*r2,b/c"},
    {"column span of plain cells", "<tr><td>a<td>b<td>c",
     [](auto& t, auto& c) { t.SpanColumns(c); }, 0, 0, "ab*c2,c"},
    {"column span onto a cell spanning rows", "<tr><td>a<td rowspan=2>b<tr><td>c",
     [](auto& t, auto& c) { t.SpanColumns(c); }, 0, 0, "a,b*r2/c"},
    {"row span in the last row", "<tr><td>a<td>b<tr><td>c<td>d",
     [](auto& t, auto& c) { t.SpanRows(c); }, 1, 0, "a,b/c,d"},
    {"row span of (0,0)", "<tr><td>a<td>b<tr><td>c<td>d",
     [](auto& t, auto& c) { t.SpanRows(c); }, 0, 0, "ac*r2,b/d"},
    {"row span of a cell spanning two columns", "<tr><td colspan=2>a<tr><td>c<td>d",
     [](auto& t, auto& c) { t.SpanRows(c); }, 0, 0, "a*c2/c,d"},
    // The cell below a cell spanning rows is matched in the row after the
    // span, not in the row directly below.
    {"row span of a cell already spanning rows", "<tr><td>a<td rowspan=2>X<tr><td>b<tr><td>c<td>d",
     [](auto& t, auto& c) { t.SpanRows(c); }, 0, 1, "a,Xd*r3/b/c"},
    {"divide (0,0)", "<tr><td>a<td>b<tr><td>c<td>d",
     [](auto& t, auto& c) { t.DivideCell(c); }, 0, 0, "a,,b/c*c2,d"},
};

}  // namespace TableEditing

// Each case loads a fresh page holding table #t and a paragraph after it, makes its edit, and asks
// the engine for the table's parent. An empty parent means the edit removed the table, which is
// what the cases with a "" result expect; Describe is only called on a table still in the page.
TYPED_TEST_P(TableEditingTest, EditCases)
{
    for (const TableEditing::EditCase& edit : TableEditing::kEditCases) {
        SCOPED_TRACE(edit.name);
        this->LoadBody((std::string("<table id=t>") + edit.table + "</table><p id=after>x</p>").c_str());
        const CHtmlTable table = this->Table();
        edit.edit(table, this->Cell(edit.row, edit.cell));
        const NodeRef parent = this->Engine().ParentNode(table.GetRef());
        if (*edit.result) {
            EXPECT_FALSE(parent.IsEmpty());
            EXPECT_EQ(Describe(table), edit.result);
        } else {
            EXPECT_TRUE(parent.IsEmpty()) << "the table should be gone";
        }
    }
}

// A cell's own position is its index plus one, not counting the spans before it (b: 1 + 1 = 2).
// FindCellInRow returns the index of the cell in the given row whose summed spans end at that
// position, or -1 when no cell ends there or the row is outside the table.
TYPED_TEST_P(TableEditingTest, HelpersMatchColumnEnds)
{
    this->LoadBody("<table id=t><tr><td colspan=2>a<td>b<tr><td>c<td>d<td>e<tr><td>f</table>");
    EXPECT_EQ(this->Cell(0, 1).FindCellInRow(1), 1);  // index 1 + 1 = column end of d
    EXPECT_EQ(this->Cell(1, 1).FindCellInRow(0), 0);
    EXPECT_EQ(this->Cell(1, 2).FindCellInRow(2), -1);
    EXPECT_EQ(this->Cell(1, 0).FindCellInRow(-1), -1);
    EXPECT_EQ(this->Cell(1, 0).FindCellInRow(3), -1);
    // c has index 0, so its position is 1, which matches f in the next row, ending at column 1.
    EXPECT_EQ(this->Cell(1, 0).FindCellBelow(), 0);
    // f gets colspan 2, and the call returns the new span. A table that still has cells is not
    // removed.
    EXPECT_EQ(this->Cell(2, 0).IncrementColSpan(), 2);
    EXPECT_FALSE(this->Table().RemoveIfEmpty());
}

// Neither edit rolls back. The row span of a two-row cell at row 0 asks for row 2, past the end,
// and raises with the table untouched. The division inserts its new cell first, then finds no cell
// in row 1 ending at b's position 2 (c ends at 3), so it raises with the new cell left in place.
TYPED_TEST_P(TableEditingTest, FailuresStopAndKeepWhatWasDone)
{
    // A row span reaching the last row asks for a row that is not there.
    this->LoadBody("<table id=t><tr><td rowspan=2>a<td>b<tr><td>c</table>");
    EXPECT_EQ(RaisedText([&] { this->Table().SpanRows(this->Cell(0, 0)); }),
              "Failed to get table row (2).\nInvalid result.");
    EXPECT_EQ(Describe(this->Table()), "a*r2,b/c");

    // Dividing a cell no cell of another row lines up with: the new cell
    // stays.
    this->LoadBody("<table id=t><tr><td>a<td>b<tr><td colspan=3>c</table>");
    EXPECT_EQ(RaisedText([&] { this->Table().DivideCell(this->Cell(0, 1)); }),
              "Failed to get table cell from row (-1).\nInvalid result.");
    EXPECT_EQ(Describe(this->Table()), "a,b,/c*c3");
}

// Only cases listed here are run by the instantiations, so a new TYPED_TEST_P must be added to
// this list.
REGISTER_TYPED_TEST_SUITE_P(TableEditingTest, EditCases, HelpersMatchColumnEnds, FailuresStopAndKeepWhatWasDone);

}  // namespace Html::Testing
