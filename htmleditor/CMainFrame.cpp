#include "htmleditor/CMainFrame.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QScreen>
#include <QStackedWidget>
#include <QTextCursor>
#include <QTimer>

#include "htmleditor/CContextMenuManager.h"
#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/CommandIds.h"
#include "htmleditor/TemplateText.h"
#include "htmleditor/html/EngineCommands.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/TemplateMarkers.h"
#include "htmleditor/ribbon/CRibbonContainer.h"
#include "htmleditor/ui/ErrorDialog.h"
#include "htmleditor/views/CKvHtmlEditorSourceView.h"
#include "htmleditor/views/CKvTextEditorView.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvGuard.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiServices.h"

namespace {

constexpr const char* kModule = "MainFrm";
constexpr unsigned kUsable = Html::kCommandSupported | Html::kCommandEnabled;

bool IsOneOf(int id, std::initializer_list<int> ids)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Formatting that only the designer can do.
bool IsDesignerFormatting(int id)
{
    using namespace Cmd;
    return IsOneOf(id, {FontName, FontSize, ClearFormatting, ShrinkFont, Bold, FontColor, Italic, Strikethrough,
                        HighlightColor, Underline, AlignLeft, AlignRight, Bullets, Center, DecreaseIndent,
                        IncreaseIndent, Justify, Numbering, GrowFont});
}

constexpr int kIdsRemovableBlockNotWholeRows = 303;

// {rt} in front of the first row and {/rt} after the last, inside their
// table section, in the form a loaded template keeps them.
void WrapRowsInRemovableBlock(Html::IHtmlEngine& engine, const Html::SelectedRows& rows)
{
    const Html::NodeRef section = engine.ParentNode(rows.first);
    engine.InsertBefore(section, engine.CreateComment(Html::RemovableBlockMarker(true)), rows.first);
    const Html::NodeRef close = engine.CreateComment(Html::RemovableBlockMarker(false));
    const Html::NodeRef next = engine.NextSibling(rows.last);
    if (next.IsEmpty())
        engine.AppendChild(section, close);
    else
        engine.InsertBefore(section, close, next);
}

// The table the row is in; empty when none.
Html::NodeRef TableOf(Html::IHtmlEngine& engine, const Html::NodeRef& row)
{
    Html::NodeRef table = engine.ParentElement(row);
    while (table && !table.Is("TABLE"))
        table = engine.ParentElement(table);
    return table;
}

// The rows left selected would be replaced by the next key together with
// the block's hidden end: the caret goes after the block instead, to the
// start of the next row, or after the table when the block ends it.
void PlaceCaretAfterRows(Html::IHtmlEngine& engine, const Html::SelectedRows& rows)
{
    const Html::NodeRef table = TableOf(engine, rows.last);
    if (!table)
        return;
    const Html::NodeRef nextRow = engine.Item(table, Html::Collection::Rows, engine.RowIndex(rows.last) + 1);
    const Html::NodeRef firstCell = nextRow ? engine.Item(nextRow, Html::Collection::Cells, 0) : Html::NodeRef();
    if (firstCell)
        engine.Select(firstCell, Html::SelectMode::CaretStart);
    else
        engine.Select(table, Html::SelectMode::CaretAfter);
}

// Shift+F10 and the menu key open the context menu.
bool IsContextMenuKey(const QKeyEvent& key)
{
    const Qt::KeyboardModifiers modifiers = key.modifiers() & ~Qt::KeypadModifier;
    return (key.key() == Qt::Key_Menu && modifiers == Qt::NoModifier) ||
           (key.key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier);
}

[[noreturn]] void Raise(const char* text, int line) { throw Error::KvExceptionText(text, kModule, line); }

// Runs an engine step of a designer command; a failure raises `text`.
template <typename Call>
auto EngineStep(const char* text, int line, Call&& call)
{
    try {
        return std::forward<Call>(call)();
    } catch (const Html::EngineError& error) {
        Html::Detail::RaiseFailure(error, text, kModule, line);
    }
}

}  // namespace

CMainFrame::CMainFrame(CKvHtmlEditorDoc* document, const DesignerEngineFactory& engineFactory)
    : m_document(document), m_commands(new KvCommandTable(this)), m_client(new QStackedWidget(this)),
      m_viewMode(Cmd::ViewDesigner)
{
    setCentralWidget(m_client);
    // The client area: the designer, then the source and text views.
    m_designerView = new CKvHtmlEditorView(document, engineFactory, m_client);
    m_sourceView = new CKvHtmlEditorSourceView(document, m_designerView, m_client);
    m_textView = new CKvTextEditorView(document, m_client);
    m_client->addWidget(m_designerView);
    m_client->addWidget(m_sourceView);
    m_client->addWidget(m_textView);
    m_designerView->SetSourceView(m_sourceView);
    m_designerView->SetFrame(this);
    m_client->setCurrentWidget(m_designerView);
    resize(900, 640);
    AddCommands();
    AddAccelerators();
    // The keys' claims go to whichever object has the focus, down to the
    // engine's page: watched from the application.
    QApplication::instance()->installEventFilter(this);
    // Watched after the frame's own claims were made (filters installed
    // later run first).
    m_heldKeys = std::make_unique<CHeldKeys>(CHeldKeys::Page{
        this, m_client, [this] { return ViewTakesKeys() || QApplication::activePopupWidget(); },
        [this](const QKeyEvent& key) {
            // A menu the command opened takes the keys typed for it.
            if (QWidget* popup = QApplication::activePopupWidget()) {
                const std::unique_ptr<QEvent> copy(key.clone());
                QCoreApplication::sendEvent(popup, copy.get());
                return;
            }
            if (key.type() == QEvent::KeyPress) {
                PassKeyToView(key);
                return;
            }
            ReturnFocusToView();
            if (QWidget* target = focusWidget(); target && m_client->isAncestorOf(target)) {
                const std::unique_ptr<QEvent> copy(key.clone());
                QCoreApplication::sendEvent(target, copy.get());
            }
        }});
    m_ribbon = std::make_unique<Ribbon::CRibbonContainer>();
    m_ribbon->Create(*this);
    PlaceOnScreen();
}

void CMainFrame::PlaceOnScreen()
{
    // The window opens whole inside the screen's free area, with room for
    // the window manager's frame, and in its middle.
    constexpr int kFrameWidth = 16;
    constexpr int kFrameHeight = 48;
    const QScreen* shown = screen();
    if (!shown)
        return;
    const QRect area = shown->availableGeometry();
    const QSize fitting =
        size().boundedTo(QSize(area.width() - kFrameWidth, area.height() - kFrameHeight)).expandedTo(minimumSize());
    resize(fitting);
    move(area.x() + std::max(0, (area.width() - fitting.width() - kFrameWidth) / 2),
         area.y() + std::max(0, (area.height() - fitting.height() - kFrameHeight) / 2));
}

CMainFrame::~CMainFrame() { SetContextMenus(nullptr); }

void CMainFrame::SetContextMenus(CContextMenuManager* menus)
{
    if (m_contextMenus)
        m_contextMenus->SetCommands(nullptr);
    m_contextMenus = menus;
    if (m_contextMenus)
        m_contextMenus->SetCommands(m_commands);
}

void CMainFrame::ShowContextMenu(int menuId, const QPoint& position, QWidget* owner) const
{
    if (m_contextMenus)
        m_contextMenus->ShowPopupMenu(menuId, position, owner);
}

QString CMainFrame::PlaceholderText(int id)
{
    static const char* const fields[] = {
        "[first name]", "[last name]",   "[initials]",     "[title]",      "[office]",     "[department]",
        "[company]",    "[description]", "[phone]",        "[home phone]", "[pager]",      "[mobile]",
        "[fax]",        "[ip phone]",    "[street]",       "[p.o. box]",   "[city]",       "[state]",
        "[postal code]", "[country]",    "[e-mail]",       "[web page]",   "[exchattr1]",  "[exchattr2]",
        "[exchattr3]",  "[exchattr4]",   "[exchattr5]",    "[exchattr6]",  "[exchattr7]",  "[exchattr8]",
        "[exchattr9]",  "[exchattr10]",  "[exchattr11]",   "[exchattr12]", "[exchattr13]", "[exchattr14]",
        "[exchattr15]"};
    static_assert(std::size(fields) == Cmd::LastPlaceholder - Cmd::FirstPlaceholder + 1);
    if (id < Cmd::FirstPlaceholder || id > Cmd::LastPlaceholder)
        return QString();
    return QString::fromLatin1(fields[id - Cmd::FirstPlaceholder]);
}

const std::vector<int>& CMainFrame::CommandIds()
{
    static const std::vector<int> ids = [] {
        using namespace Cmd;
        std::vector<int> all{ViewDesigner, ViewSource, ViewPlainText, FontSize, FontName, HighlightColor, FontColor,
                             PersonalisationFields, StopHighlighting, RemoveTextTag, ConvertHtmlToText,
                             ConvertTextToHtml, Save, GrowFont, ShrinkFont, SpecialCharacter, InsertTable,
                             InsertHyperlink, InsertPicture, Convert, TableProperties, CellProperties,
                             ImageProperties, HyperlinkProperties, InsertColumnLeft, InsertColumnRight,
                             InsertRowAbove, InsertRowBelow, DeleteColumn, DeleteRow, DeleteTable, DeleteCell,
                             InsertCellLeft, InsertCellRight, DivideCell, ColumnSpan, RowSpan};
        for (const EditingCommand& row : CKvHtmlEditorView::EditingCommands())
            all.push_back(row.command);
        for (int id = FirstPlaceholder; id <= LastPlaceholder; ++id)
            all.push_back(id);
        return all;
    }();
    return ids;
}

void CMainFrame::AddCommands()
{
    // Every command gives the keys back to the view and leaves the enabling
    // to be refreshed once it is done.
    const auto add = [this](int id, std::function<void()> handler) {
        m_commands->Add(id, [this, handler = std::move(handler)] {
            const CHeldKeys::Command running(*m_heldKeys);
            handler();
            ReturnFocusToView();
            if (m_viewMode == Cmd::ViewDesigner)
                m_designerView->WaitForPage();
            PostUpdateCommandUI();
        });
    };
    add(Cmd::ViewDesigner, [this] { SwitchView(Cmd::ViewDesigner); });
    add(Cmd::ViewSource, [this] { SwitchView(Cmd::ViewSource); });
    add(Cmd::ViewPlainText, [this] { SwitchView(Cmd::ViewPlainText); });
    add(Cmd::FontSize, [this] { OnFontSize(); });
    add(Cmd::FontName, [this] { OnFontName(); });
    add(Cmd::HighlightColor, [this] { OnHighlightColor(); });
    add(Cmd::FontColor, [this] { OnFontColor(); });
    // The fields button only opens its menu: 107 comes from the palette's
    // Stop Highlighting item.
    add(Cmd::PersonalisationFields, [this] { OnStopHighlighting(); });
    add(Cmd::StopHighlighting, [] {});
    add(Cmd::RemoveTextTag, [this] { OnInsertRemoveTextTag(); });
    for (int id = Cmd::FirstPlaceholder; id <= Cmd::LastPlaceholder; ++id)
        add(id, [this, id] { OnInsertPlaceholder(id); });
    add(Cmd::ConvertHtmlToText, [this] { OnConvertHtmlToText(); });
    add(Cmd::ConvertTextToHtml, [this] { OnConvertTextToHtml(); });
    add(Cmd::Save, [this] { m_document->OnFileSave(); });
    for (const EditingCommand& row : CKvHtmlEditorView::EditingCommands()) {
        const int id = row.command;
        add(id, [this, id] { OnEditCommand(id); });
    }
    m_designerView->RegisterCommands(add);
}

void CMainFrame::AddAccelerators()
{
    for (const KvAccelerator& key : KvResourceStore::Instance().Accelerators(kAcceleratorTable).value_or(
             std::vector<KvAccelerator>())) {
        m_acceleratorKeys.push_back(key.key);
        auto* action = new QAction(this);
        action->setShortcut(key.key);
        action->setShortcutContext(Qt::WindowShortcut);
        addAction(action);
        // Whether the command may run is decided when the key is pressed,
        // once the page has taken the keys typed before it: the enabling
        // refreshed after an edit may not have come yet (Save after typing).
        connect(action, &QAction::triggered, this, [this, id = key.id] {
            WaitForTypedKeys();
            if (OnUpdateCommandUI(id).enabled)
                ExecuteCommand(id);
        });
    }
}

bool CMainFrame::eventFilter(QObject* watched, QEvent* event)
{
    // The page's own menu key would open the engine's menu after the keys
    // typed next had reached the page: the window opens its own instead.
    if ((event->type() == QEvent::KeyPress || event->type() == QEvent::KeyRelease) && watched->isWidgetType() &&
        m_viewMode == Cmd::ViewDesigner && m_designerView->isAncestorOf(static_cast<QWidget*>(watched)) &&
        IsContextMenuKey(*static_cast<QKeyEvent*>(event))) {
        if (event->type() == QEvent::KeyPress)
            OpenContextMenuByKey();
        return true;
    }
    // The views (the engine's page, the text controls) claim Ctrl+Z, Ctrl+C,
    // Ctrl+B and the like for themselves; in this window these keys run its
    // commands, as they do from the ribbon.
    if (event->type() == QEvent::ShortcutOverride) {
        const QWidget* focus = QApplication::focusWidget();
        const auto* key = static_cast<QKeyEvent*>(event);
        if (focus && focus->window() == this && m_client->isAncestorOf(focus) &&
            std::find(m_acceleratorKeys.begin(), m_acceleratorKeys.end(), QKeySequence(key->keyCombination())) !=
                m_acceleratorKeys.end()) {
            event->ignore();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void CMainFrame::OpenContextMenuByKey()
{
    // Keys typed before the menu shows are held, and go to the menu once it
    // is open: an access key typed at once chooses its item.
    m_heldKeys->BeginCommand();
    m_designerView->RunWhenIdle([this] {
        // The menu is the one of where the keys typed before it left the
        // caret (Shift+Right onto a picture).
        WaitForTypedKeys();
        KvGuard([this] { m_designerView->OnContextMenuKey(); });
        m_heldKeys->EndCommand();
    });
}

void CMainFrame::WaitForTypedKeys()
{
    if (m_viewMode == Cmd::ViewDesigner && m_designerView->GetEngine())
        m_designerView->GetEngine()->WaitForSentKeys();
}

bool CMainFrame::ExecuteCommand(int id)
{
    return m_commands->Execute(id);
}

void CMainFrame::SetRibbon(QWidget* ribbon, Ribbon::IFontControls* fontControls)
{
    if (ribbon) {
        setMenuWidget(ribbon);
        // Beyond the screen's width the ribbon's panels scroll.
        const int wanted = std::max(width(), ribbon->sizeHint().width());
        resize(screen() ? std::min(wanted, screen()->availableGeometry().width()) : wanted, height());
    }
    m_fontControls = fontControls;
}

QWidget* CMainFrame::GetActiveView() const
{
    switch (m_viewMode) {
    case Cmd::ViewSource: return m_sourceView;
    case Cmd::ViewPlainText: return m_textView;
    default: return m_designerView;
    }
}

void CMainFrame::ReturnFocusToView()
{
    // After a ribbon button, a menu, a dialog or a picker the next keys go
    // where the user was typing, at the caret the command left.
    QWidget* view = GetActiveView();
    if (QApplication::activeModalWidget())
        return;
    // A window manager that leaves the focus nowhere once a sheet closed
    // would leave the window without its shortcut keys (Ctrl+S).
    if (isVisible() && QApplication::activeWindow() != this && !QApplication::activePopupWidget())
        activateWindow();
    const QWidget* focus = QApplication::focusWidget();
    if (view && (!focus || !view->isAncestorOf(focus)))
        view->setFocus(Qt::OtherFocusReason);
}

bool CMainFrame::ViewTakesKeys() const
{
    if (QApplication::activeModalWidget() || QApplication::activePopupWidget() || !isActiveWindow())
        return false;
    const Html::IHtmlEngine* engine = m_designerView->GetEngine();
    if (m_viewMode == Cmd::ViewDesigner && engine && engine->IsBusy())
        return false;
    const QWidget* view = GetActiveView();
    const QWidget* focus = QApplication::focusWidget();
    return view && focus && (focus == view || view->isAncestorOf(focus));
}

void CMainFrame::PassKeyToView(const QKeyEvent& key)
{
    ReturnFocusToView();
    const QKeySequence sequence(key.keyCombination());
    for (QAction* action : actions())
        if (action->shortcut() == sequence) {
            action->trigger();
            return;
        }
    QWidget* view = GetActiveView();
    QWidget* target = view ? view->window()->focusWidget() : nullptr;
    if (target && (target == view || view->isAncestorOf(target))) {
        const std::unique_ptr<QEvent> copy(key.clone());
        QCoreApplication::sendEvent(target, copy.get());
    }
}

CKvRichEditView* CMainFrame::ActiveRichEditView() const
{
    return dynamic_cast<CKvRichEditView*>(GetActiveView());
}

void CMainFrame::SwitchView(int viewMode)
{
    if (viewMode == m_viewMode)
        return;
    m_htmlBeforeConversion.reset();
    QWidget* previous = GetActiveView();
    const int previousMode = m_viewMode;
    m_viewMode = viewMode;
    QWidget* next = GetActiveView();
    m_viewMode = previousMode;
    m_client->setCurrentWidget(next);
    // The views keep the HTML in step as they are left.
    if (previous == m_designerView)
        m_designerView->OnActivateView(false, next, previous);
    else if (previous == m_sourceView)
        m_sourceView->OnActivateView(false, next, previous);
    m_viewMode = viewMode;
    next->setFocus();
    UpdateCommandUI();
}

void CMainFrame::OnUpdateFrameTitle()
{
    setWindowTitle(QStringFromAnsi(m_document->GetTitle()));
}

CMainFrame::CommandState CMainFrame::OnUpdateCommandUI(int id) const
{
    using namespace Cmd;
    CommandState state;
    if (IsOneOf(id, {ViewDesigner, ViewSource, ViewPlainText}))
        state.checked = id == m_viewMode;
    const bool designer = m_viewMode == ViewDesigner;
    // The designer's editing commands follow the engine while it is shown.
    if (designer) {
        if (const EditingCommand* row = CKvHtmlEditorView::FindEditingCommand(id)) {
            const unsigned status = m_designerView->QueryStatus(row->engineCommand);
            state.enabled = (status & Html::kCommandEnabled) != 0 || (id == Cmd::Undo && CanUndoConversion());
            if (row->checkBox)
                state.checked = (status & Html::kCommandLatched) != 0;
            // A line never replaces a selected picture, table or link.
            if (id == HorizontalLine)
                state.enabled = state.enabled && m_notSpecial;
            return state;
        }
    }
    if (IsOneOf(id, {PersonalisationFields, RemoveTextTag}))
        state.enabled = m_notSpecial;
    else if (IsOneOf(id, {InsertTable, InsertHyperlink, HorizontalLine, SpecialCharacter, InsertPicture}))
        state.enabled = designer && m_notSpecial;
    else if (IsOneOf(id, {InsertColumnLeft, InsertColumnRight, InsertRowAbove, InsertRowBelow, TableProperties,
                          DeleteTable}))
        state.enabled = designer && m_inTable;
    else if (IsOneOf(id, {DeleteColumn, DeleteRow, DeleteCell, InsertCellLeft, InsertCellRight, CellProperties,
                          DivideCell, ColumnSpan, RowSpan}))
        state.enabled = designer && m_inCell;
    else if (id == Save)
        state.enabled = m_document->IsModified();
    if (!designer && IsDesignerFormatting(id))
        state.enabled = false;
    return state;
}

void CMainFrame::UpdateCommandUI()
{
    for (int id : CommandIds()) {
        const CommandState state = OnUpdateCommandUI(id);
        m_commands->Enable(id, state.enabled);
        if (state.checked)
            m_commands->Check(id, *state.checked);
    }
}

void CMainFrame::PostOnce(bool& posted, void (CMainFrame::*work)())
{
    if (posted)
        return;
    posted = true;
    QTimer::singleShot(0, this, [this, &posted, work] {
        m_designerView->RunWhenIdle([this, &posted, work] {
            posted = false;
            (this->*work)();
        });
    });
}

void CMainFrame::PostUpdateCommandUI() { PostOnce(m_updatePosted, &CMainFrame::UpdateCommandUI); }

void CMainFrame::PostSelectionChanged() { PostOnce(m_selectionChangePosted, &CMainFrame::OnSelectionChanged); }

void CMainFrame::OnSelectionChanged()
{
    namespace E = Html::Command;
    if (m_fontControls) {
        QVariant name;
        if (SUCCEEDED(m_designerView->QueryValue(kUsable, E::FontName, name)) && name.typeId() == QMetaType::QString) {
            const QString face = name.toString().trimmed();
            if (!face.isEmpty() && face.compare(m_fontControls->GetFontName().trimmed(), Qt::CaseInsensitive) != 0)
                m_fontControls->SelectFontName(face);
        }
        int size = 0;
        if (SUCCEEDED(m_designerView->QueryIntValue(Html::kCommandSupported, E::FontSize, size)) && size > 0) {
            const QString text = QString::number(size);
            if (text.compare(m_fontControls->GetFontSizeText(), Qt::CaseInsensitive) != 0)
                m_fontControls->SelectFontSize(text);
        }
        int color = 0;
        if (SUCCEEDED(m_designerView->QueryIntValue(kUsable, E::ForeColor, color)) &&
            color != m_fontControls->GetTextColor())
            m_fontControls->SetTextColor(color);
        if (SUCCEEDED(m_designerView->QueryIntValue(kUsable, E::BackColor, color)) &&
            color != m_fontControls->GetHighlightColor())
            m_fontControls->SetHighlightColor(color);
    }
    try {
        const CStringA tag = GetHtmlDocument(m_designerView).GetSelectedElement().GetTagName();
        const QString name = QStringFromAnsi(tag).toLower();
        m_notSpecial = name != "img" && name != "table" && name != "a" && name != "hr";
        m_inTable = name == "table" || name == "tr" || name == "td";
        m_inCell = name == "td";
    } catch (const Error::KvException&) {
        // No selection: the flags keep their values.
    }
    UpdateCommandUI();
}

void CMainFrame::ExecuteFontCommand(int engineCommand, const QVariant& argument)
{
    if ((m_designerView->QueryStatus(engineCommand) & kUsable) == kUsable)
        m_designerView->Execute(engineCommand, argument);
}

void CMainFrame::OnFontSize()
{
    if (m_fontControls)
        ExecuteFontCommand(Html::Command::FontSize, static_cast<short>(m_fontControls->GetFontSizeText().toShort()));
}

void CMainFrame::OnFontName()
{
    if (!m_fontControls)
        return;
    const QString name = m_fontControls->GetFontName();
    ExecuteFontCommand(Html::Command::FontName, name.isEmpty() ? QVariant() : QVariant(name));
}

void CMainFrame::OnHighlightColor()
{
    if (m_fontControls)
        ExecuteFontCommand(Html::Command::BackColor, m_fontControls->GetHighlightColor());
}

void CMainFrame::OnStopHighlighting()
{
    if (m_viewMode == Cmd::ViewDesigner)
        ExecuteFontCommand(Html::Command::BackColor, Html::Command::NoColor);
}

void CMainFrame::OnFontColor()
{
    if (m_fontControls)
        ExecuteFontCommand(Html::Command::ForeColor, m_fontControls->GetTextColor());
}

bool CMainFrame::CanUndoConversion() const
{
    // Only until the converted page is edited or left.
    return m_htmlBeforeConversion && m_viewMode == Cmd::ViewDesigner && IsHtmlViewDirty(m_designerView) == S_FALSE;
}

void CMainFrame::UndoConversion()
{
    const std::u16string html = std::move(*m_htmlBeforeConversion);
    m_htmlBeforeConversion.reset();
    UI::RunCommand(KvString(137), [this, &html] {
        m_designerView->GetEngine()->LoadHtml(QString::fromStdU16String(html), TemplateBase(m_document->GetHtmlPath()));
        m_designerView->ClearLoadFailed();
        m_designerView->OnNavigateComplete();
        m_document->SetModifiedFlag(true);
    });
}

void CMainFrame::OnEditCommand(int id)
{
    if (m_viewMode != Cmd::ViewDesigner) {
        if (CKvRichEditView* view = ActiveRichEditView())
            view->OnCommand(id);
        return;
    }
    if (id == Cmd::Undo && CanUndoConversion()) {
        UndoConversion();
        return;
    }
    if (const EditingCommand* row = CKvHtmlEditorView::FindEditingCommand(id))
        m_designerView->Execute(row->engineCommand);
}

void CMainFrame::OnInsertRemoveTextTag()
{
    UI::RunCommand(KvString(134), [this] {
        if (m_viewMode == Cmd::ViewPlainText || m_viewMode == Cmd::ViewSource) {
            CKvRichEditView* view = ActiveRichEditView();
            if (!view)
                Raise("Failed to get view.", __LINE__);
            const QTextCursor selection = view->textCursor();
            const int start = selection.selectionStart();
            const int end = selection.selectionEnd();
            std::u16string text = GetRichEditText(*view);
            const std::u16string block = u"{rt}" + text.substr(start, end - start) + u"{/rt}";
            text.replace(start, end - start, block);
            ReplaceRichEditText(*view, text);
            QTextCursor cursor = view->textCursor();
            cursor.setPosition(start);
            cursor.setPosition(start + static_cast<int>(block.size()), QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
        } else if (m_viewMode == Cmd::ViewDesigner) {
            Html::IHtmlEngine& engine = DesignerEngineWithSelection();
            // Around whole table rows the block stands between the rows,
            // where the server removes it with them; text pasted there
            // would break the table.
            const Html::SelectedRows rows =
                EngineStep("Failed to get text range from selection.", __LINE__, [&] { return engine.GetSelectedRows(); });
            if (rows.coverage == Html::RowCoverage::PartOfRows) {
                KvMessageBox(KvString(kIdsRemovableBlockNotWholeRows), MB_OK | MB_ICONWARNING, QString(), this);
                return;
            }
            if (rows.coverage == Html::RowCoverage::WholeRows) {
                EngineStep("Failed to set html text into text range.", __LINE__, [&] {
                    m_designerView->GetUndoManager().RecordChange(Html::CHtmlElement(TableOf(engine, rows.first)), [&] {
                        WrapRowsInRemovableBlock(engine, rows);
                        PlaceCaretAfterRows(engine, rows);
                    });
                });
                return;
            }
            const QString html =
                EngineStep("Failed to get html text from text range.", __LINE__, [&] { return engine.GetSelectionHtml(); });
            EngineStep("Failed to set html text into text range.", __LINE__,
                       [&] { engine.PasteHtml(QStringLiteral("{rt}") + html + QStringLiteral("{/rt}")); });
        }
    });
}

Html::IHtmlEngine& CMainFrame::DesignerEngineWithSelection()
{
    if (!m_designerView)
        Raise("Failed to get html edit view.", __LINE__);
    Html::IHtmlEngine* engine = m_designerView->GetEngine();
    if (!engine)
        Raise("Failed to get html document.", __LINE__);
    const Html::Selection selection =
        EngineStep("Failed to get selection from html document.", __LINE__, [&] { return engine->GetSelection(); });
    if (selection.kind == Html::SelectionKind::None)
        Raise("Failed to get selection from html document.\nInvalid result.", __LINE__);
    return *engine;
}

void CMainFrame::OnInsertPlaceholder(int id)
{
    const QString field = PlaceholderText(id);
    UI::RunCommand(KvString(135), [this, &field] {
        if (m_viewMode == Cmd::ViewPlainText || m_viewMode == Cmd::ViewSource) {
            CKvRichEditView* view = ActiveRichEditView();
            if (!view)
                Raise("Failed to get view.", __LINE__);
            QTextCursor cursor = view->textCursor();
            const int start = cursor.selectionStart();
            cursor.insertText(field);
            cursor.setPosition(start);
            cursor.setPosition(start + static_cast<int>(field.size()), QTextCursor::KeepAnchor);
            view->setTextCursor(cursor);
        } else if (m_viewMode == Cmd::ViewDesigner) {
            Html::IHtmlEngine& engine = DesignerEngineWithSelection();
            EngineStep("Failed to set html text into text range.", __LINE__, [&] { engine.PasteHtml(field); });
        }
    });
}

void CMainFrame::OnConvertHtmlToText()
{
    UI::RunCommand(KvString(136), [this] {
        // The source view's edits first, so the text is the HTML as shown.
        if (m_viewMode == Cmd::ViewSource)
            SwitchView(Cmd::ViewDesigner);
        const CStringW text = GetHtmlDocument(m_designerView).GetBodyText();
        // One Undo in the text view brings back the text that was there.
        ReplaceRichEditText(*m_textView, text.view());
        SwitchView(Cmd::ViewPlainText);
    });
}

void CMainFrame::OnConvertTextToHtml()
{
    UI::RunCommand(KvString(137), [this] {
        GetHtmlDocument(m_designerView);
        // The engine starts a new document with no undo of its own: the
        // HTML that was there is kept for the designer's next Undo.
        std::u16string before = m_viewMode == Cmd::ViewSource
                                    ? GetRichEditText(*m_sourceView)
                                    : EngineStep("Failed to get html document.", __LINE__, [this] {
                                          return m_designerView->GetEngine()->Markup().toStdU16String();
                                      });
        SwitchView(Cmd::ViewSource);
        SetRichEditText(*m_sourceView, PlainTextToHtml(GetRichEditText(*m_textView)));
        SwitchView(Cmd::ViewDesigner);
        m_htmlBeforeConversion = std::move(before);
    });
}

void CMainFrame::closeEvent(QCloseEvent* event)
{
    // A close from the window manager can come while the designer waits
    // for its engine, which the save needs: it is done once the engine is
    // free. Closes that come meanwhile are one close, so one question.
    if (m_designerView->GetEngine() && m_designerView->GetEngine()->IsBusy()) {
        event->ignore();
        if (!m_closeDeferred) {
            m_closeDeferred = true;
            QTimer::singleShot(0, this, [this] {
                m_designerView->RunWhenIdle([this] {
                    m_closeDeferred = false;
                    close();
                });
            });
        }
        return;
    }
    // Letters typed just before the close count as changes: asked about.
    WaitForTypedKeys();
    bool close = true;
    KvGuard([&] { close = m_document->SaveModified(); });
    if (!close) {
        event->ignore();
        return;
    }
    event->accept();
    if (m_closed)
        m_closed();
}
