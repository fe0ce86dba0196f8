#include "htmleditor/views/CKvTextEditorView.h"

#include "base/KvException.h"
#include "base/KvFsPathT.h"
#include "htmleditor/CKvHtmlEditorDoc.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvUiLog.h"
#include "platform/win32/MessageBox.h"
#include "htmleditor/TemplateFile.h"

CKvTextEditorView::CKvTextEditorView(CKvHtmlEditorDoc* document, QWidget* parent) : CKvRichEditView(document, parent) {}

void CKvTextEditorView::OnInitialUpdate()
{
    CRichEditEventsSupressor quiet(*this);
    const CStringA path = GetDocument()->GetTextPath();
    try {
        if (path.IsEmpty() || !KvFsPathA(path).Exists())
            return;
        // The text the server reads, or a message and an empty view.
        const CStringW text = ReadTemplateText(path);
        SetRichEditText(*this, text.view());
    } catch (const Error::KvException& error) {
        // The view stays empty, and the file is not written back empty.
        m_loadFailed = true;
        KvUiLogError(QStringLiteral("The text template %1 could not be read: %2")
                         .arg(QStringFromAnsi(path), QStringFromAnsi(error.GetErrorText())));
        error.ShowExceptionBox(MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND);
    }
}

void CKvTextEditorView::OnChange()
{
    m_loadFailed = false;
    CKvRichEditView::OnChange();
}
