/*
 * Implements the text view and its helpers. The view picks a fixed-pitch font and forwards
 * textChanged to OnChange only while m_notify is on. It maps five command ids to the control's own
 * clipboard and undo actions. It opens the main frame's PlainEdit menu only for a view that
 * already had the focus. The free functions convert line breaks both ways: reading turns every
 * paragraph break into CR, while writing accepts CR LF, CR or LF.
 */
#include "htmleditor/views/CKvRichEditView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontInfo>
#include <QTextCursor>
#include <QTextDocument>

#include "htmleditor/CMainFrame.h"
#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/CommandIds.h"

namespace {

QFont ViewFont()
{
    QFont font(QStringLiteral("Courier New"), 10);
    font.setStyleHint(QFont::TypeWriter);
    // Courier New at 10 pt is kept only when Qt resolves it to a fixed-pitch face; otherwise the
    // system fixed font is used at the same size.
    if (!QFontInfo(font).fixedPitch()) {
        font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font.setPointSize(10);
    }
    return font;
}

}  // namespace

CKvRichEditView::CKvRichEditView(CKvHtmlEditorDoc* document, QWidget* parent)
    : QPlainTextEdit(parent), m_document(document)
{
    setFont(ViewFont());
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    connect(this, &QPlainTextEdit::textChanged, this, [this] {
        // textChanged also fires for setPlainText and other programmatic changes, so this flag is
        // the only gate.
        if (m_notify)
            OnChange();
    });
}

void CKvRichEditView::OnChange()
{
    if (m_document)
        m_document->SetModifiedFlag(true);
}

bool CKvRichEditView::OnCommand(int id)
{
    switch (id) {
    case Cmd::Paste: paste(); return true;
    case Cmd::Cut: cut(); return true;
    case Cmd::Copy: copy(); return true;
    case Cmd::Undo: undo(); return true;
    case Cmd::Redo: redo(); return true;
    default: return false;
    }
}

void CKvRichEditView::focusInEvent(QFocusEvent* event)
{
    // A right click gives the focus before its menu is asked for; the menu
    // belongs only to a view that had the focus already.
    m_focusFromRightClick =
        event->reason() == Qt::MouseFocusReason && (QApplication::mouseButtons() & Qt::RightButton);
    QPlainTextEdit::focusInEvent(event);
}

void CKvRichEditView::contextMenuEvent(QContextMenuEvent* event)
{
    event->accept();
    const bool hadFocus = hasFocus() && !m_focusFromRightClick;
    m_focusFromRightClick = false;
    // The menu is shown only when the top-level window is a CMainFrame; the event is accepted
    // either way.
    if (const auto* frame = dynamic_cast<const CMainFrame*>(window()); frame && hadFocus)
        frame->ShowContextMenu(Menu::PlainEdit, event->globalPos(), this);
}

std::u16string GetRichEditText(const QPlainTextEdit& view)
{
    // toRawText separates blocks with U+2029, so two lines a and b come back as a, CR, b.
    QString text = view.document()->toRawText();
    for (QChar& unit : text)
        if (unit == QChar::ParagraphSeparator || unit == QChar::LineSeparator || unit == QLatin1Char('\n'))
            unit = QLatin1Char('\r');
    return text.toStdU16String();
}

namespace {

// Text for the control: CR LF, CR and LF are its paragraph breaks.
QString ControlText(std::u16string_view text)
{
    QString plain = QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size()));
    // CR LF is folded first; replacing a lone CR first would turn CR LF into two breaks.
    plain.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    plain.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return plain;
}

}  // namespace

void SetRichEditText(QPlainTextEdit& view, std::u16string_view text)
{
    view.setPlainText(ControlText(text));
}

void ReplaceRichEditText(QPlainTextEdit& view, std::u16string_view text)
{
    QTextCursor cursor(view.document());
    // One edit block makes the whole replacement a single step of the control's undo.
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.insertText(ControlText(text));
    cursor.endEditBlock();
}
