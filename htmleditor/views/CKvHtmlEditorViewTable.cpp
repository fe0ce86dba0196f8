// The designer's commands that change the structure of the table around
// the selection: rows, columns and cells added, deleted, merged and split.
// Each change is one step of the engine's undo list.
#include <functional>

#include "htmleditor/html/HtmlTable.h"
#include "htmleditor/ui/ErrorDialog.h"
#include "htmleditor/views/CKvHtmlEditorView.h"
#include "libraries/kvui/KvResourceStore.h"

namespace {

constexpr int kIdsDeleteColumnFailed = 152;
constexpr int kIdsDeleteRowFailed = 153;
constexpr int kIdsInsertRowFailed = 154;
constexpr int kIdsInsertColumnFailed = 155;
constexpr int kIdsDeleteTableFailed = 156;
constexpr int kIdsDeleteCellFailed = 157;
constexpr int kIdsInsertCellFailed = 158;
constexpr int kIdsColumnSpanFailed = 159;
constexpr int kIdsRowSpanFailed = 160;
constexpr int kIdsDivideCellFailed = 161;

// Runs `work` on the designer's selected element, as one step of undo
// when it changes the table around the selection; a failure is shown under
// the string `captionId`.
void OnSelected(const CKvHtmlEditorView* view, int captionId, const std::function<void(const Html::CHtmlElement&)>& work)
{
    UI::RunCommand(KvString(captionId), [&] {
        const Html::CHtmlElement selected = GetHtmlDocument(view).GetSelectedElement();
        view->GetUndoManager().RecordChange(selected.FindAncestor("table"), [&] { work(selected); });
    });
}

// Runs a table operation on the nearest cell; a missing cell, row or table
// raises when used.
void OnCell(const CKvHtmlEditorView* view, int captionId,
            void (Html::CHtmlTable::*edit)(const Html::CHtmlTableCell&) const)
{
    OnSelected(view, captionId, [edit](const Html::CHtmlElement& selected) {
        const Html::CHtmlTableCell cell(selected.FindAncestor("td"));
        (cell.GetRow().GetTable().*edit)(cell);
    });
}

}  // namespace

void CKvHtmlEditorView::InsertColumn(int side)
{
    OnSelected(this, kIdsInsertColumnFailed, [side](const Html::CHtmlElement& selected) {
        const Html::CHtmlTableCell cell(selected.FindAncestor("td"));
        if (!cell.IsEmpty()) {
            cell.GetRow().GetTable().InsertColumn(cell, side);
            return;
        }
        const Html::CHtmlTable table(selected.FindAncestor("table"));
        if (!table.IsEmpty())
            table.InsertColumnAtEdge(side == 1);
    });
}

void CKvHtmlEditorView::InsertRow(int side)
{
    OnSelected(this, kIdsInsertRowFailed, [side](const Html::CHtmlElement& selected) {
        const Html::CHtmlTableRow row(selected.FindAncestor("tr"));
        if (!row.IsEmpty()) {
            row.GetTable().InsertRow(row, side);
            return;
        }
        const Html::CHtmlTable table(selected.FindAncestor("table"));
        if (!table.IsEmpty())
            table.AddRow(side, -1);
    });
}

void CKvHtmlEditorView::OnDeleteColumn() { OnCell(this, kIdsDeleteColumnFailed, &Html::CHtmlTable::DeleteColumn); }

void CKvHtmlEditorView::OnDeleteRow()
{
    OnSelected(this, kIdsDeleteRowFailed, [](const Html::CHtmlElement& selected) {
        const Html::CHtmlTableRow row(selected.FindAncestor("tr"));
        row.GetTable().DeleteRow(row);
    });
}

void CKvHtmlEditorView::OnDeleteTable()
{
    OnSelected(this, kIdsDeleteTableFailed, [](const Html::CHtmlElement& selected) {
        Html::CHtmlTable(selected.FindAncestor("table")).GetNode().RemoveNode();
    });
}

void CKvHtmlEditorView::OnDeleteCell()
{
    OnSelected(this, kIdsDeleteCellFailed, [](const Html::CHtmlElement& selected) {
        const Html::CHtmlTableCell cell(selected.FindAncestor("td"));
        cell.GetRow().DeleteCell(cell.GetCellIndex());
    });
}

void CKvHtmlEditorView::InsertCell(int side)
{
    OnSelected(this, kIdsInsertCellFailed, [side](const Html::CHtmlElement& selected) {
        const Html::CHtmlTableCell cell(selected.FindAncestor("td"));
        cell.GetRow().GetTable().InsertCell(cell, side);
    });
}

void CKvHtmlEditorView::OnColumnSpan() { OnCell(this, kIdsColumnSpanFailed, &Html::CHtmlTable::SpanColumns); }

void CKvHtmlEditorView::OnRowSpan() { OnCell(this, kIdsRowSpanFailed, &Html::CHtmlTable::SpanRows); }

void CKvHtmlEditorView::OnDivideCell() { OnCell(this, kIdsDivideCellFailed, &Html::CHtmlTable::DivideCell); }
