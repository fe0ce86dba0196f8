/*
 * Builds and replaces the one document and its main window. Each open makes a new document and
 * window, links them to each other and to the shared context menus, and loads the pair. Only then
 * does it show the window and give the designer and text views their first update.
 */
#include "htmleditor/CSingleDocTemplateEx.h"

#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/CMainFrame.h"
#include "htmleditor/views/CKvTextEditorView.h"

CSingleDocTemplateEx::CSingleDocTemplateEx(DesignerEngineFactory engineFactory, CContextMenuManager* contextMenus)
    : m_engineFactory(std::move(engineFactory)), m_contextMenus(contextMenus)
{
}

CSingleDocTemplateEx::~CSingleDocTemplateEx()
{
    // The window goes first: its views know the document.
    m_frame.reset();
    m_document.reset();
}

CKvHtmlEditorDoc* CSingleDocTemplateEx::OpenDocumentFiles(const CStringA& htmlPath, const CStringA& textPath,
                                                           bool makeVisible)
{
    // The old window is freed before the old document is replaced, because its views point at that
    // document.
    m_frame.reset();
    m_document = std::make_unique<CKvHtmlEditorDoc>();
    m_document->SetPaths(htmlPath, textPath);
    m_frame = std::make_unique<CMainFrame>(m_document.get(), m_engineFactory);
    m_frame->SetContextMenus(m_contextMenus);
    m_document->SetFrame(m_frame.get());
    m_document->UpdateTitle();
    // If the load fails, both are dropped and the caller gets null.
    if (!m_document->OnNewDocument()) {
        m_frame.reset();
        m_document.reset();
        return nullptr;
    }
    if (makeVisible)
        m_frame->show();
    m_frame->GetDesignerView()->OnInitialUpdate();
    m_frame->GetTextView()->OnInitialUpdate();
    m_frame->UpdateCommandUI();
    return m_document.get();
}
