// The footer editor's application: its name, the context menus, the
// document template, the command line, the pair opened in the main window,
// and the autosave request.
#pragma once

#include <QStringList>
#include <memory>

#include "htmleditor/CCommandLine.h"
#include "htmleditor/CContextMenuManager.h"
#include "htmleditor/views/CKvHtmlEditorView.h"

class CKvHtmlEditorDoc;
class CMainFrame;
class CSingleDocTemplateEx;

class CKvHtmlEditorApp {
public:
    // The profile key under which the class library kept window state.
    static constexpr const char* kRegistryKey = "Local AppWizard-Generated Applications";

    explicit CKvHtmlEditorApp(DesignerEngineFactory engineFactory);
    ~CKvHtmlEditorApp();

    // Registers the plain edit menu under the name of string 306.
    void PreLoadState();
    // Starts the editor with the program's arguments (without the program
    // name); false ends the program at once.
    bool InitInstance(const QStringList& arguments);

    const CCommandLine& GetCommandLine() const { return m_commandLine; }
    CContextMenuManager& GetContextMenuManager() { return m_contextMenus; }
    CKvHtmlEditorDoc* GetDocument() const;
    CMainFrame* GetMainWnd() const;

private:
    DesignerEngineFactory m_engineFactory;
    CContextMenuManager m_contextMenus;
    CCommandLine m_commandLine;
    std::unique_ptr<CSingleDocTemplateEx> m_docTemplate;
};
