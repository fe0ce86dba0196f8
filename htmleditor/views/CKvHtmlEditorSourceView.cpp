/*
 * Keeps the source text and the designer in step. ShowDesignerHtml fills the text from the
 * designer and remembers it in m_loaded. LoadIntoDesigner pushes the text back only when it
 * differs from m_loaded.
 */
#include "htmleditor/views/CKvHtmlEditorSourceView.h"

#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/html/HtmlMoniker.h"
#include "htmleditor/ui/ErrorDialog.h"
#include "htmleditor/views/CKvHtmlEditorView.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"

CKvHtmlEditorSourceView::CKvHtmlEditorSourceView(CKvHtmlEditorDoc* document, CKvHtmlEditorView* designer,
                                                 QWidget* parent)
    : CKvRichEditView(document, parent), m_designer(designer)
{
}

void CKvHtmlEditorSourceView::OnActivateView(bool activate, QWidget* activated, QWidget* /*deactivated*/)
{
    // Only a deactivation that moves to another widget loads; activating, reactivating this view
    // or having no designer does nothing.
    if (activate || activated == this || !m_designer)
        return;
    // Clearing the remembered text makes leaving always reload the designer, even with unchanged
    // text; a direct LoadIntoDesigner call still skips unchanged text.
    m_loaded.reset();
    LoadIntoDesigner();
}

void CKvHtmlEditorSourceView::ShowDesignerHtml(std::u16string_view html)
{
    SetRichEditText(*this, html);
    // Read back from the control, so LoadIntoDesigner compares like with like.
    m_loaded = GetRichEditText(*this);
}

void CKvHtmlEditorSourceView::LoadIntoDesigner()
{
    std::u16string text = GetRichEditText(*this);
    if (!m_designer || m_loaded == text)
        return;
    UI::RunCommand(KvString(163), [this, &text] {
        // Relative references resolve against the template, or against the
        // program's folder when there is none.
        const CStringW displayName = WideFromQString(TemplateBase(GetDocument()->GetHtmlPath()));
        const CHtmlMoniker moniker(displayName, CStringW(text));
        GetHtmlDocument(m_designer).Load(moniker);
        // The designer now has content from here, and a fresh load counts as unchanged.
        m_designer->ClearLoadFailed();
        m_designer->OnNavigateComplete();
        // If Load raises, m_loaded keeps the old text, so the next attempt tries again; moving is
        // fine because `text` is not used after.
        m_loaded = std::move(text);  // only once the designer has it
    });
}
