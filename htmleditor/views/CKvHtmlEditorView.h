// The designer: the HTML template in the HTML engine in design mode. It
// loads the template, hands its HTML to the source view when it is left,
// routes the editing commands to the engine, shows the context menus, grows
// and shrinks the font, inserts special characters, tables, pictures and
// hyperlinks, opens the property sheets of existing elements, changes the
// structure of tables, and runs the autosave.
#pragma once

#include <QTimer>
#include <QVariant>
#include <QWidget>
#include <functional>

#include "htmleditor/html/HtmlDocument.h"
#include "htmleditor/html/HtmlEngine.h"
#include "htmleditor/undo/CUndoManager.h"
#include "platform/win32/WinTypes.h"

class CKvHtmlEditorDoc;
class CKvHtmlEditorSourceView;
class CMainFrame;

// The engine of a designer and the widget that shows it (the widget owns
// the engine; it may be the engine itself).
struct DesignerEngine {
    QWidget* widget = nullptr;
    Html::IHtmlEngine* engine = nullptr;
};
using DesignerEngineFactory = std::function<DesignerEngine(QWidget* parent)>;

// One row of the designer's editing command map.
struct EditingCommand {
    int command;        // the editor's command
    int engineCommand;  // the engine's
    bool checkBox;      // shows the engine's latched state as a check mark
};

class CKvHtmlEditorView : public QWidget, public Html::IHtmlEngineListener {
public:
    static constexpr int kAutoSaveTimer = 1209;
    static constexpr int kAutoSaveDelayMs = 1000;
    static constexpr int kIdleRetryMs = 10;

    CKvHtmlEditorView(CKvHtmlEditorDoc* document, const DesignerEngineFactory& engineFactory, QWidget* parent);
    ~CKvHtmlEditorView() override;

    CKvHtmlEditorDoc* GetDocument() const { return m_document; }
    Html::IHtmlEngine* GetEngine() const { return m_engine; }
    QWidget* GetEngineWidget() const { return m_engineWidget; }
    void SetSourceView(CKvHtmlEditorSourceView* sourceView) { m_sourceView = sourceView; }
    void SetFrame(CMainFrame* frame) { m_frame = frame; }

    // Adds a command's handler to the main window's table.
    using CommandAdder = std::function<void(int id, std::function<void()> handler)>;
    // The view's own commands (autosave, grow and shrink font, special
    // character, the insert, properties and table commands).
    void RegisterCommands(const CommandAdder& add);

    // Runs `work` from the event loop once no engine call is waiting (work
    // started inside such a wait would find the engine busy).
    void RunWhenIdle(std::function<void()> work);
    // Waits for one answer of the page: the keys' focus the window gave it
    // back (a menu closed) has reached it before keys typed next do.
    void WaitForPage() const;

    // Loads the document's HTML template (an empty page when there is none).
    void OnInitialUpdate();
    // After every load of the engine: a fresh document counts as unchanged.
    void OnNavigateComplete();
    // Leaving the designer copies its HTML into the source view.
    void OnActivateView(bool activate, QWidget* activated, QWidget* deactivated);
    void OnShowContextMenu(const QPoint& position);
    // The menu key or Shift+F10 in the page: the menu of the selection,
    // shown at the caret or the selected element.
    void OnContextMenuKey();
    void OnUpdateUI();
    void OnGrowFont();
    void OnShrinkFont();
    void OnInsertSpecialCharacter();
    void OnAutoSave();
    void OnTimer(int timerId);

    // Inserting elements: each becomes the last child of the selected
    // element and one step of the engine's undo list.
    void OnInsertTable();
    void OnInsertPicture();
    void OnInsertHyperlink();
    // The property sheets of the element around the selection.
    void OnTableProperties();
    void OnCellProperties();
    void OnImageProperties();
    void OnHyperlinkProperties();
    // The structure of the table around the selection.
    void OnInsertColumnLeft() { InsertColumn(0); }
    void OnInsertColumnRight() { InsertColumn(1); }
    void OnInsertRowAbove() { InsertRow(0); }
    void OnInsertRowBelow() { InsertRow(1); }
    void OnDeleteColumn();
    void OnDeleteRow();
    void OnDeleteTable();
    void OnDeleteCell();
    void OnInsertCellLeft() { InsertCell(0); }
    void OnInsertCellRight() { InsertCell(1); }
    // A side of 0 is left, 1 right.
    void InsertCell(int side);
    void OnColumnSpan();
    void OnRowSpan();
    void OnDivideCell();

    const Undo::CUndoManager& GetUndoManager() const { return m_undoManager; }

    // True when the template exists but could not be loaded, and nothing
    // has been put into the designer since.
    bool HasLoadFailed() const { return m_loadFailed; }
    void ClearLoadFailed() { m_loadFailed = false; }
    bool IsInitialLoadDone() const { return m_initialLoadDone; }
    bool IsAutoSavePending() const { return m_autoSaveTimer.isActive(); }

    // The editing command map; null for a command not in it.
    static const EditingCommand* FindEditingCommand(int command);
    static const std::vector<EditingCommand>& EditingCommands();

    // Engine command helpers. Status: the engine's flags (0 when anything
    // is missing). Execute: S_OK, E_FAIL without a document or when the
    // engine failed. Value: fails with E_FAIL when the status lacks a
    // required flag, E_UNEXPECTED when the value is not an integer.
    unsigned QueryStatus(int engineCommand) const;
    HRESULT Execute(int engineCommand, const QVariant& argument = QVariant()) const;
    HRESULT QueryValue(unsigned requiredStatus, int engineCommand, QVariant& value) const;
    HRESULT QueryIntValue(unsigned requiredStatus, int engineCommand, int& value) const;
    // Sets a font size 1-7 when the engine supports and enables it.
    void SetFontSize(int size) const;

private:
    // IHtmlEngineListener
    void SelectionChanged() override { OnUpdateUI(); }
    void ContextMenuRequested(const QPoint& globalPos) override { OnShowContextMenu(globalPos); }

    void InsertColumn(int side);
    void InsertRow(int side);
    // Opens the property sheet of the nearest element with the tag around
    // the selection; OK marks the document changed.
    template <typename Element, typename FirstPage, typename SecondPage, typename... Extra>
    void EditProperties(int captionId, const char* tag, const char* caption, Extra... extra);

    CKvHtmlEditorDoc* m_document;
    CKvHtmlEditorSourceView* m_sourceView = nullptr;
    CMainFrame* m_frame = nullptr;
    QWidget* m_engineWidget = nullptr;
    Html::IHtmlEngine* m_engine = nullptr;
    Undo::CUndoManager m_undoManager;
    QTimer m_autoSaveTimer;
    bool m_loadFailed = false;
    bool m_initialLoadDone = false;
    bool m_autoSaveRequested = false;
};

// The file relative references of the HTML template resolve against: the
// template, or the program when it has no path.
QString TemplateBase(const CStringA& htmlPath);

// The designer's document; raises "Failed to retrieve the IHTMLDocument2
// interface." when the view has none.
Html::CHtmlDocument GetHtmlDocument(const CKvHtmlEditorView* view);
