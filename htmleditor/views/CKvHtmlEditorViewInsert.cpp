// The designer's commands that insert tables, pictures and hyperlinks and
// open the property sheets of the element around the selection.
#include <cstdlib>

#include "base/StrFormat.h"
#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/HeldKeys.h"
#include "htmleditor/html/HtmlAnchor.h"
#include "htmleditor/html/HtmlImage.h"
#include "htmleditor/html/HtmlPictureLink.h"
#include "htmleditor/html/HtmlTable.h"
#include "htmleditor/ribbon/CRibbonTableButton.h"
#include "htmleditor/ui/ErrorDialog.h"
#include "htmleditor/ui/PropPageHyperlink.h"
#include "htmleditor/ui/PropPageHyperlinkColor.h"
#include "htmleditor/ui/PropPagePictureGeneral.h"
#include "htmleditor/ui/PropPagePictureProperties.h"
#include "htmleditor/ui/PropPageTableCellPropsP1.h"
#include "htmleditor/ui/PropPageTableCellPropsP2.h"
#include "htmleditor/ui/PropPageTableGeneral.h"
#include "htmleditor/ui/PropPageTableProperties.h"
#include "htmleditor/ui/PropSheetGeneral.h"
#include "htmleditor/ui/WebAddress.h"
#include "htmleditor/views/CKvHtmlEditorView.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace {

// Ids of resource strings; KvString turns each into the text that UI::RunCommand receives for one
// command of this file.
constexpr int kIdsInsertTableFailed = 142;
constexpr int kIdsCellPropertiesFailed = 143;
constexpr int kIdsTablePropertiesFailed = 144;
constexpr int kIdsInsertPictureFailed = 145;
constexpr int kIdsInsertHyperlinkFailed = 146;
constexpr int kIdsHyperlinkPathUnreadable = 147;
constexpr int kIdsImagePropertiesFailed = 148;
constexpr int kIdsHyperlinkPropertiesFailed = 149;

// The most cells a new table may have: each is made by a call into the
// engine while the window waits, and the dialog allows 65535 x 65535.
constexpr long long kMostTableCells = 10000;

// A table inserted from the ribbon's grid.
constexpr const char* kGridTableBorder = "1";
// Padding and spacing share kGridTableSpacing. A grid table skips the dialog, so these values and
// the border are the only attributes it gets besides its rows.
constexpr const char* kGridTableWidth = "400";
constexpr const char* kGridTableSpacing = "0";

// Runs the property sheet with its two pages modally; true after OK.
bool RunSheet(UI::CPropSheetGeneral& sheet, KvPropPage* first, KvPropPage* second)
{
    sheet.AddPage(first);
    sheet.AddPage(second);
    // Any result other than IDOK counts as a cancel. CHeldKeys::DialogClosed runs after either
    // outcome.
    const bool ok = KvUi().RunModal(sheet) == IDOK;
    CHeldKeys::DialogClosed();
    return ok;
}

// The designer's whole document, to tell whether a sheet closed with OK
// changed anything: its pages write only what was changed.
QString DocumentMarkup(const CKvHtmlEditorView* view)
{
    // Without an engine both snapshots are empty and compare equal, so no change is reported.
    return view->GetEngine() ? view->GetEngine()->Markup() : QString();
}

// A count entered on the table page: its decimal value after trimming.
int ParseCount(CStringA text)
{
    // std::atoi stops at the first character that is not a digit and gives 0 when the text does
    // not start with a number: 12x gives 12, abc gives 0.
    return std::atoi(text.Trim());
}

}  // namespace

// Shared body of the property commands. The element is the nearest ancestor of the selection with
// `tag`, and the sheet is titled by `caption`. `extra` goes only to the first page's constructor,
// after the sheet and the element.
template <typename Element, typename FirstPage, typename SecondPage, typename... Extra>
void CKvHtmlEditorView::EditProperties(int captionId, const char* tag, const char* caption, Extra... extra)
{
    UI::RunCommand(KvString(captionId), [&] {
        const Element element(GetHtmlDocument(this).GetSelectedElement().FindAncestor(tag));
        // This snapshot is the only way the code below learns whether OK changed anything.
        const QString before = DocumentMarkup(this);
        UI::CPropSheetGeneral sheet(QString::fromLatin1(caption), this);
        bool ok = false;
        // The pages write into the element as the sheet closes.
        m_undoManager.RecordChange(element, [&] {
            // The sheet runs inside RecordChange, so the writes the pages make on closing are
            // recorded.
            ok = RunSheet(sheet, new FirstPage(&sheet, element, extra...), new SecondPage(&sheet, element));
        });
        // Cancel, or OK with identical markup, leaves the document's modified flag as it was.
        if (ok && DocumentMarkup(this) != before)
            m_document->SetModified(true);
    });
}

// A ribbon grid choice of at least one row and one column inserts a table at once. Otherwise the
// Insert Table sheet supplies the attributes and the counts.
void CKvHtmlEditorView::OnInsertTable()
{
    UI::RunCommand(KvString(kIdsInsertTableFailed), [this] {
        const Html::CHtmlDocument document = GetHtmlDocument(this);
        const Html::CHtmlElement selected = document.GetSelectedElement();
        // The table is attached only at the end, so a cancel or a rejected size returns before
        // anything is added to the page.
        const Html::CHtmlTable table(document.CreateElement(Html::KindTable));
        int rows = 0;
        int columns = 0;
        const Ribbon::TableSize grid = Ribbon::CRibbonTableButton::GetTableSize();
        if (grid.rows >= 1 && grid.columns >= 1) {
            table.SetBorder(kGridTableBorder);
            table.SetWidth({kGridTableWidth, false});
            table.SetCellPadding(kGridTableSpacing);
            table.SetCellSpacing(kGridTableSpacing);
            rows = grid.rows;
            columns = grid.columns;
        } else {
            UI::CPropSheetGeneral sheet(QStringLiteral("Insert Table"), this);
            // The third argument is true here and false in OnTableProperties.
            auto* general = new UI::CPropPageTableGeneral(&sheet, table, true);
            if (!RunSheet(sheet, general, new UI::CPropPageTableProperties(&sheet, table)))
                return;
            // The counts are read only after the sheet closed with OK.
            rows = ParseCount(general->GetRowsText());
            columns = ParseCount(general->GetColumnsText());
            // The product is formed in long long so that the dialog's largest choice, 65535 x
            // 65535 = 4294836225, cannot overflow int. 100 x 100 = 10000 passes, 100 x 101 = 10100
            // throws, and a zero or negative count skips the check.
            if (rows > 0 && columns > 0 && static_cast<long long>(rows) * columns > kMostTableCells)
                throw Error::KvExceptionText(
                    StrFormat("A table of %d rows and %d columns is too large: it may have at most %lld cells.", rows,
                              columns, kMostTableCells),
                    "KvHtmlEditorView", __LINE__);
        }
        // The rows are built while the table is still detached.
        table.AppendRows(rows, columns);
        const Html::CHtmlNode parent = selected.GetNode();
        // The new table becomes a child of the selected element's node, not its sibling.
        parent.AppendChild(table.GetNode());
        // It is registered for undo after the insertion, together with the parent it went into.
        m_undoManager.AddInsertUnit(table.GetNode(), parent);
    });
}

// Cancel returns before the new image is attached. With OK the image is appended under the
// selected element; when the page holds an address, the anchor around it is appended instead.
void CKvHtmlEditorView::OnInsertPicture()
{
    UI::RunCommand(KvString(kIdsInsertPictureFailed), [this] {
        const Html::CHtmlDocument document = GetHtmlDocument(this);
        const Html::CHtmlElement selected = document.GetSelectedElement();
        const Html::CHtmlImage picture(document.CreateElement(Html::KindImage));
        UI::CPropSheetGeneral sheet(QStringLiteral("Insert Picture"), this);
        auto* general = new UI::CPropPagePictureGeneral(&sheet, picture, CStringA());
        if (!RunSheet(sheet, general, new UI::CPropPagePictureProperties(&sheet, picture)))
            return;
        const CStringA link = general->GetHyperlink();
        Html::CHtmlNode inserted = picture.GetNode();
        // When the page holds an address, the anchor that LinkPicture returns is inserted and
        // recorded in place of the bare picture, and the picture's border is set to 0.
        if (UI::HasAddress(link)) {
            const Html::CHtmlAnchor anchor = Html::LinkPicture(document, picture, link);
            picture.SetBorder("0");
            inserted = anchor.GetElement().GetNode();
        }
        const Html::CHtmlNode parent = selected.GetNode();
        parent.AppendChild(inserted);
        m_undoManager.AddInsertUnit(inserted, parent);
    });
}

// Same path as the picture command without the link step: the anchor is filled by its two pages
// and appended only after OK.
void CKvHtmlEditorView::OnInsertHyperlink()
{
    UI::RunCommand(KvString(kIdsInsertHyperlinkFailed), [this] {
        const Html::CHtmlDocument document = GetHtmlDocument(this);
        const Html::CHtmlElement selected = document.GetSelectedElement();
        const Html::CHtmlAnchor anchor(document.CreateElement(Html::KindAnchor));
        UI::CPropSheetGeneral sheet(QStringLiteral("Insert Hyperlink"), this);
        if (!RunSheet(sheet, new UI::CPropPageHyperlink(&sheet, anchor), new UI::CPropPageHyperlinkColor(&sheet, anchor)))
            return;
        const Html::CHtmlNode parent = selected.GetNode();
        const Html::CHtmlNode inserted = anchor.GetElement().GetNode();
        parent.AppendChild(inserted);
        m_undoManager.AddInsertUnit(inserted, parent);
    });
}

// The false passed through EditProperties reaches CPropPageTableGeneral as its third argument;
// OnInsertTable builds that page with true.
void CKvHtmlEditorView::OnTableProperties()
{
    EditProperties<Html::CHtmlTable, UI::CPropPageTableGeneral, UI::CPropPageTableProperties>(
        kIdsTablePropertiesFailed, "table", "Table", false);
}

void CKvHtmlEditorView::OnCellProperties()
{
    EditProperties<Html::CHtmlTableCell, UI::CPropPageTableCellPropsP1, UI::CPropPageTableCellPropsP2>(
        kIdsCellPropertiesFailed, "td", "Table Cell");
}

void CKvHtmlEditorView::OnHyperlinkProperties()
{
    EditProperties<Html::CHtmlAnchor, UI::CPropPageHyperlink, UI::CPropPageHyperlinkColor>(
        kIdsHyperlinkPropertiesFailed, "a", "Hyperlink Properties");
}

// Unlike EditProperties, this command also edits the picture's link. It works on the nearest img
// ancestor of the selection and on the nearest a ancestor of that picture, if there is one.
void CKvHtmlEditorView::OnImageProperties()
{
    UI::RunCommand(KvString(kIdsImagePropertiesFailed), [this] {
        const Html::CHtmlDocument document = GetHtmlDocument(this);
        const Html::CHtmlImage picture(document.GetSelectedElement().FindAncestor("img"));
        const Html::CHtmlAnchor link(picture.GetElement().FindAncestor("a"));
        CStringA current;
        if (!link.IsEmpty()) {
            // An unreadable href is shown to the user and the sheet still opens, with no current
            // address.
            try {
                current = link.GetHref();
            } catch (const Error::KvException& error) {
                UI::ShowErrorDialog(error, KvString(kIdsHyperlinkPathUnreadable));
            }
        }
        const QString before = DocumentMarkup(this);
        UI::CPropSheetGeneral sheet(QStringLiteral("Picture Properties"), this);
        auto* general = new UI::CPropPagePictureGeneral(&sheet, picture, current);
        bool ok = false;
        // The record is taken on the anchor when the picture has one, otherwise on the picture.
        m_undoManager.RecordChange(link.IsEmpty() ? picture.GetElement() : link.GetElement(), [&] {
            ok = RunSheet(sheet, general, new UI::CPropPagePictureProperties(&sheet, picture));
            if (!ok)
                return;
            const CStringA entered = general->GetHyperlink();
            // An address with no anchor adds one. An address that differs from the current one
            // rewrites the href, and the same address changes nothing. No address with an anchor
            // calls UnlinkPicture; no address and no anchor changes nothing.
            if (UI::HasAddress(entered)) {
                if (link.IsEmpty())
                    Html::LinkPicture(document, picture, entered);
                else if (entered != current)
                    link.SetHref(entered);
            } else if (!link.IsEmpty()) {
                Html::UnlinkPicture(picture, link);
            }
        });
        if (ok && DocumentMarkup(this) != before)
            m_document->SetModified(true);
    });
}
