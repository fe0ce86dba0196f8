// The editor's main window: a ribbon and one client area showing one of
// three views (designer, HTML source, plain text). It switches the views,
// owns the commands that work on whichever view is visible (personalisation
// fields, {rt} blocks, the conversions), forwards the font controls to the
// designer, keeps what the designer's selection is, and enables commands.
#pragma once

#include <QKeySequence>
#include <QMainWindow>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "htmleditor/HeldKeys.h"
#include "htmleditor/views/CKvHtmlEditorView.h"

class CContextMenuManager;
class CKvHtmlEditorDoc;
class CKvHtmlEditorSourceView;
class CKvTextEditorView;
class CKvRichEditView;
class KvCommandTable;
class QKeyEvent;
class QStackedWidget;

namespace Ribbon {
class CRibbonContainer;
class IFontControls;
}

class CMainFrame : public QMainWindow {
public:
    // The keys of the window's commands (Ctrl+S, the clipboard, undo,
    // bold...), in every view.
    static constexpr int kAcceleratorTable = 128;

    CMainFrame(CKvHtmlEditorDoc* document, const DesignerEngineFactory& engineFactory);
    ~CMainFrame() override;

    CKvHtmlEditorDoc* GetDocument() const { return m_document; }
    CKvHtmlEditorView* GetDesignerView() const { return m_designerView; }
    CKvHtmlEditorSourceView* GetSourceView() const { return m_sourceView; }
    CKvTextEditorView* GetTextView() const { return m_textView; }
    int GetViewMode() const { return m_viewMode; }
    // The visible view.
    QWidget* GetActiveView() const;

    KvCommandTable& Commands() const { return *m_commands; }
    // Runs a command as the ribbon or a menu would.
    bool ExecuteCommand(int id);

    // The context menus of the views; their commands come here.
    void SetContextMenus(CContextMenuManager* menus);
    CContextMenuManager* GetContextMenus() const { return m_contextMenus; }
    // Shows a context menu of a view; nothing when there are none.
    void ShowContextMenu(int menuId, const QPoint& position, QWidget* owner) const;

    // The ribbon: a widget across the top, and its font controls (either
    // may be null). The window is made as wide as the ribbon wants, within
    // the screen.
    void SetRibbon(QWidget* ribbon, Ribbon::IFontControls* fontControls);
    Ribbon::CRibbonContainer& GetRibbon() const { return *m_ribbon; }

    void SwitchView(int viewMode);
    // The window text: the document's title.
    void OnUpdateFrameTitle();

    // Enabled state and check mark of every command, from the view mode,
    // the selection and the document.
    struct CommandState {
        bool enabled = true;
        std::optional<bool> checked;
    };
    CommandState OnUpdateCommandUI(int id) const;
    void UpdateCommandUI();
    // The same once the current event is done.
    void PostUpdateCommandUI();
    // Every command the window knows.
    static const std::vector<int>& CommandIds();

    // The designer's selection or formatting may have changed: refreshed
    // once the current event is done.
    void PostSelectionChanged();
    void OnSelectionChanged();
    bool IsNotSpecial() const { return m_notSpecial; }
    bool IsInTable() const { return m_inTable; }
    bool IsInCell() const { return m_inCell; }

    void OnFontSize();
    void OnFontName();
    void OnHighlightColor();
    void OnStopHighlighting();
    void OnFontColor();
    void OnInsertRemoveTextTag();
    void OnInsertPlaceholder(int id);
    void OnConvertHtmlToText();
    void OnConvertTextToHtml();

    // Called once the window agreed to close (the pair saved or given up).
    void SetClosedHandler(std::function<void()> closed) { m_closed = std::move(closed); }

    // The text of a personalisation field command (2000-2036).
    static QString PlaceholderText(int id);
    // The focus to the visible view unless it has it.
    void ReturnFocusToView();
    // A key that closed a popup of the ribbon instead of being used there:
    // the window's shortcut of that key runs, else the view gets the key.
    void PassKeyToView(const QKeyEvent& key);
    // True when keys typed now reach the page: the window active, the
    // visible view focused, no dialog open, the engine idle.
    bool ViewTakesKeys() const;

protected:
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void AddCommands();
    void PlaceOnScreen();
    void AddAccelerators();
    // Shift+F10 or the menu key in the designer's page.
    void OpenContextMenuByKey();
    // Returns once the designer's page has taken the keys typed so far: what
    // is decided next (a command's enabling, the menu, the close question)
    // is decided on them.
    void WaitForTypedKeys();
    // Runs `work` once the current event is done and the designer is idle;
    // `posted` keeps a second request from queueing it twice.
    void PostOnce(bool& posted, void (CMainFrame::*work)());
    // Undo right after a conversion of plain text to HTML: the HTML that was
    // there comes back.
    bool CanUndoConversion() const;
    void UndoConversion();
    // Clipboard and undo: to the designer's engine or the visible text view.
    void OnEditCommand(int id);
    CKvRichEditView* ActiveRichEditView() const;
    void ExecuteFontCommand(int engineCommand, const QVariant& argument);
    // The designer's engine when it has a selection; raises the reason
    // otherwise.
    Html::IHtmlEngine& DesignerEngineWithSelection();

    CKvHtmlEditorDoc* m_document;
    KvCommandTable* m_commands;
    QStackedWidget* m_client;
    CKvHtmlEditorSourceView* m_sourceView = nullptr;
    CKvHtmlEditorView* m_designerView = nullptr;
    CKvTextEditorView* m_textView = nullptr;
    int m_viewMode;
    std::unique_ptr<Ribbon::CRibbonContainer> m_ribbon;
    Ribbon::IFontControls* m_fontControls = nullptr;
    CContextMenuManager* m_contextMenus = nullptr;
    bool m_notSpecial = true;
    bool m_inTable = true;
    bool m_inCell = true;
    bool m_selectionChangePosted = false;
    bool m_updatePosted = false;
    bool m_closeDeferred = false;
    std::function<void()> m_closed;
    std::vector<QKeySequence> m_acceleratorKeys;
    std::optional<std::u16string> m_htmlBeforeConversion;
    std::unique_ptr<CHeldKeys> m_heldKeys;
};
