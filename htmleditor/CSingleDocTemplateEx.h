// Opens the template pair: the document, its main window with the three
// views, the title, and the first load of both files.
#pragma once

#include <memory>

#include "htmleditor/views/CKvHtmlEditorView.h"
#include "platform/win32/CStringT.h"

class CContextMenuManager;
class CKvHtmlEditorDoc;
class CMainFrame;

class CSingleDocTemplateEx {
public:
    static constexpr int kResourceId = 128;

    CSingleDocTemplateEx(DesignerEngineFactory engineFactory, CContextMenuManager* contextMenus);
    ~CSingleDocTemplateEx();

    // The document, or null when its window could not be made.
    CKvHtmlEditorDoc* OpenDocumentFiles(const CStringA& htmlPath, const CStringA& textPath, bool makeVisible);

    CKvHtmlEditorDoc* GetDocument() const { return m_document.get(); }
    CMainFrame* GetFrame() const { return m_frame.get(); }

private:
    DesignerEngineFactory m_engineFactory;
    CContextMenuManager* m_contextMenus;
    std::unique_ptr<CKvHtmlEditorDoc> m_document;
    std::unique_ptr<CMainFrame> m_frame;
};
