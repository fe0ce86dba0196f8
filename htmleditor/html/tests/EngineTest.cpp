/*
 * Builds the compact text form the suites compare tables against. Rows are walked in document
 * order; the '/' and ',' separators go only between rows and between cells, so a table with no
 * rows gives "".
 */
#include "htmleditor/html/tests/EngineTest.h"

namespace Html::Testing {

std::string Describe(const CHtmlTable& table)
{
    std::string text;
    const CHtmlTableRows rows = table.GetRows();
    for (int r = 0; r < rows.GetCount(); ++r) {
        if (r)
            text += '/';
        const CHtmlTableCells cells = rows.GetItem(r).GetCells();
        for (int c = 0; c < cells.GetCount(); ++c) {
            if (c)
                text += ',';
            const CHtmlTableCell cell = cells.GetItem(c);
            text += cell.GetElement().GetInnerText().GetString();
            // Column span is written before row span, so a cell with colspan=2 and rowspan=3 reads
            // "x*c2*r3". A span of 1 adds nothing.
            if (cell.ColSpan() > 1)
                text += "*c" + std::to_string(cell.ColSpan());
            if (cell.RowSpan() > 1)
                text += "*r" + std::to_string(cell.RowSpan());
        }
    }
    return text;
}

}  // namespace Html::Testing
