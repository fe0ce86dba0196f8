/*
 * Starts the editor: names the application, registers the context menus and creates the
 * single-document template. It then turns the arguments into ANSI paths for the command line,
 * opens the documents they name and shows the main frame. The template keeps the address of
 * m_contextMenus, so the menus are registered before it is created. A failed argument conversion
 * or document open makes InitInstance return false.
 */
#include "htmleditor/CKvHtmlEditorApp.h"

#include <QApplication>
#include <QTimer>

#include "htmleditor/CMainFrame.h"
#include "htmleditor/CSingleDocTemplateEx.h"
#include "htmleditor/CommandIds.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiLog.h"

CKvHtmlEditorApp::CKvHtmlEditorApp(DesignerEngineFactory engineFactory) : m_engineFactory(std::move(engineFactory)) {}

CKvHtmlEditorApp::~CKvHtmlEditorApp() = default;

CKvHtmlEditorDoc* CKvHtmlEditorApp::GetDocument() const
{
    return m_docTemplate ? m_docTemplate->GetDocument() : nullptr;
}

CMainFrame* CKvHtmlEditorApp::GetMainWnd() const { return m_docTemplate ? m_docTemplate->GetFrame() : nullptr; }

void CKvHtmlEditorApp::PreLoadState() { m_contextMenus.AddMenu(KvString(306), Menu::PlainEdit); }

bool CKvHtmlEditorApp::InitInstance(const QStringList& arguments)
{
    QApplication::setApplicationDisplayName(KvString(121));
    QCoreApplication::setApplicationName(KvString(121));
    // QSettings stores its data under the organisation and application names set here.
    QCoreApplication::setOrganizationName(QString::fromLatin1(kRegistryKey));

    PreLoadState();
    m_contextMenus.AddMenu(QStringLiteral("Table Properties"), Menu::Table);
    m_contextMenus.AddMenu(QStringLiteral("Image Properties"), Menu::Picture);
    m_contextMenus.AddMenu(QStringLiteral("Cell Properties"), Menu::TableCell);
    m_contextMenus.AddMenu(QStringLiteral("Popup edit"), Menu::PlainEdit);
    m_contextMenus.AddMenu(QStringLiteral("Hyperlink Properties"), Menu::Hyperlink);

    m_docTemplate = std::make_unique<CSingleDocTemplateEx>(m_engineFactory, &m_contextMenus);

    std::vector<std::string> narrow;
    for (const QString& argument : arguments) {
        std::optional<std::string> path = AnsiPathFromQString(argument);
        // An argument the ANSI code page can't hold aborts the start rather than passing on a
        // mangled path.
        if (!path) {
            KvUiLogError(QStringLiteral("The argument %1 cannot be used: the ANSI code page has no characters for it.")
                             .arg(argument));
            return false;
        }
        narrow.push_back(std::move(*path));
    }
    m_commandLine.Parse(narrow);

    if (!m_docTemplate->OpenDocumentFiles(m_commandLine.GetHtmlPath(), m_commandLine.GetTextPath(), true))
        return false;
    CMainFrame* frame = GetMainWnd();
    frame->show();
    if (m_commandLine.m_autoSave)
        QTimer::singleShot(0, frame, [frame] {
            frame->GetDesignerView()->RunWhenIdle([frame] { frame->ExecuteCommand(Cmd::AutoSave); });
        });
    return true;
}
