/*
 * The designer view. It wraps an engine built by a factory, loads the template, copies its HTML
 * into the source view when left, maps editor commands to engine commands, picks context menus
 * from the selection and runs the autosave. Query helpers turn engine errors into 0 or failure
 * codes, so callers test results instead of catching. Autosave needs two conditions: the initial
 * load finished (m_autoSaveRequested and m_initialLoadDone) and an idle engine (RunWhenIdle).
 * TemplateBase and GetHtmlDocument are also used by the source view.
 */
#include "htmleditor/views/CKvHtmlEditorView.h"

#include <QCoreApplication>
#include <QVBoxLayout>
#include <algorithm>

#include "base/KvFsPathT.h"
#include "base/StrFormat.h"
#include "htmleditor/CKvHtmlEditorDoc.h"
#include "htmleditor/CMainFrame.h"
#include "htmleditor/CommandIds.h"
#include "htmleditor/SpecialCharacterPicker.h"
#include "htmleditor/TemplateFile.h"
#include "htmleditor/html/EngineCommands.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/ui/ErrorDialog.h"
#include "htmleditor/views/CKvHtmlEditorSourceView.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvUiLog.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/WinError.h"

namespace {

constexpr const char* kModule = "KvHtmlEditorView";

}  // namespace

QString TemplateBase(const CStringA& htmlPath)
{
    // An empty path means a template not yet saved, so references resolve against the program's
    // own file.
    return htmlPath.IsEmpty() ? QCoreApplication::applicationFilePath() : QStringFromAnsiPath(htmlPath);
}

Html::CHtmlDocument GetHtmlDocument(const CKvHtmlEditorView* view)
{
    constexpr const char* text = "Failed to retrieve the IHTMLDocument2 interface.";
    // Both failures carry the same message; only the null view adds the E_NOINTERFACE code.
    if (!view)
        throw Error::KvExceptionCommon(E_NOINTERFACE, text, kModule, __LINE__);
    if (!view->GetEngine())
        throw Error::KvExceptionText(text, kModule, __LINE__);
    return Html::CHtmlDocument(view->GetEngine());
}

const std::vector<EditingCommand>& CKvHtmlEditorView::EditingCommands()
{
    namespace E = Html::Command;
    // Built once on the first call. checkBox is true for latched states such as Bold or AlignLeft,
    // false for one-shot actions such as Copy.
    static const std::vector<EditingCommand> commands{
        {Cmd::Undo, E::Undo, false},
        {Cmd::Redo, E::Redo, false},
        {Cmd::Copy, E::Copy, false},
        {Cmd::Cut, E::Cut, false},
        {Cmd::Paste, E::Paste, false},
        {Cmd::HorizontalLine, E::HorizontalLine, false},
        {Cmd::Bold, E::Bold, true},
        {Cmd::Italic, E::Italic, true},
        {Cmd::Underline, E::Underline, true},
        {Cmd::Strikethrough, E::Strikethrough, true},
        {Cmd::ClearFormatting, E::RemoveFormat, false},
        {Cmd::IncreaseIndent, E::Indent, false},
        {Cmd::DecreaseIndent, E::Outdent, false},
        {Cmd::AlignLeft, E::JustifyLeft, true},
        {Cmd::AlignRight, E::JustifyRight, true},
        {Cmd::Center, E::JustifyCenter, true},
        {Cmd::Justify, E::JustifyFull, true},
        {Cmd::Bullets, E::UnorderedList, true},
        {Cmd::Numbering, E::OrderedList, true},
    };
    return commands;
}

const EditingCommand* CKvHtmlEditorView::FindEditingCommand(int command)
{
    // Linear search; the first match wins. The pointer refers into the static table, so it stays
    // valid for the program's life.
    for (const EditingCommand& row : EditingCommands())
        if (row.command == command)
            return &row;
    return nullptr;
}

CKvHtmlEditorView::CKvHtmlEditorView(CKvHtmlEditorDoc* document, const DesignerEngineFactory& engineFactory,
                                     QWidget* parent)
    : QWidget(parent), m_document(document)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // The widget and the engine may each be null; each is guarded on its own below.
    const DesignerEngine made = engineFactory(this);
    m_engineWidget = made.widget;
    m_engine = made.engine;
    if (m_engineWidget) {
        layout->addWidget(m_engineWidget);
        // Giving the designer the focus gives it to the page, where keys type.
        setFocusProxy(m_engineWidget);
    }
    // Cleared again in the destructor, so the engine never calls back into a destroyed view.
    if (m_engine)
        m_engine->SetListener(this);
    // Restarting an active single-shot timer delays it. Three requests 300 ms apart give one save
    // 1000 ms after the last.
    m_autoSaveTimer.setSingleShot(true);
    m_autoSaveTimer.setInterval(kAutoSaveDelayMs);
    // The save runs through RunWhenIdle, so it never starts inside an engine wait.
    connect(&m_autoSaveTimer, &QTimer::timeout, this, [this] { RunWhenIdle([this] { OnTimer(kAutoSaveTimer); }); });
}

CKvHtmlEditorView::~CKvHtmlEditorView()
{
    if (m_engine)
        m_engine->SetListener(nullptr);
}

void CKvHtmlEditorView::RunWhenIdle(std::function<void()> work)
{
    if (m_engine && m_engine->IsBusy()) {
        // While busy, it retries every kIdleRetryMs from the event loop. The work is moved into
        // each new retry, so it runs exactly once.
        QTimer::singleShot(kIdleRetryMs, this, [this, work = std::move(work)]() mutable { RunWhenIdle(std::move(work)); });
        return;
    }
    work();
}

void CKvHtmlEditorView::WaitForPage() const
{
    if (!m_engine || m_engine->IsBusy())
        return;
    try {
        // Used only as a round trip to the page; the answer is discarded.
        m_engine->IsDirty();
    } catch (const Html::EngineError&) {
        // A page that does not answer takes the keys as it can.
    }
}

void CKvHtmlEditorView::RegisterCommands(const CommandAdder& add)
{
    // These four do not change the selection, so no OnUpdateUI follows.
    add(Cmd::AutoSave, [this] { OnAutoSave(); });
    add(Cmd::GrowFont, [this] { OnGrowFont(); });
    add(Cmd::ShrinkFont, [this] { OnShrinkFont(); });
    add(Cmd::SpecialCharacter, [this] { OnInsertSpecialCharacter(); });
    // These change what is selected: the window looks at the selection again.
    const std::pair<int, void (CKvHtmlEditorView::*)()> changing[] = {
        {Cmd::InsertTable, &CKvHtmlEditorView::OnInsertTable},
        {Cmd::InsertPicture, &CKvHtmlEditorView::OnInsertPicture},
        {Cmd::InsertHyperlink, &CKvHtmlEditorView::OnInsertHyperlink},
        {Cmd::CellProperties, &CKvHtmlEditorView::OnCellProperties},
        {Cmd::TableProperties, &CKvHtmlEditorView::OnTableProperties},
        {Cmd::ImageProperties, &CKvHtmlEditorView::OnImageProperties},
        {Cmd::HyperlinkProperties, &CKvHtmlEditorView::OnHyperlinkProperties},
        {Cmd::InsertColumnRight, &CKvHtmlEditorView::OnInsertColumnRight},
        {Cmd::InsertColumnLeft, &CKvHtmlEditorView::OnInsertColumnLeft},
        {Cmd::InsertRowAbove, &CKvHtmlEditorView::OnInsertRowAbove},
        {Cmd::InsertRowBelow, &CKvHtmlEditorView::OnInsertRowBelow},
        {Cmd::DeleteColumn, &CKvHtmlEditorView::OnDeleteColumn},
        {Cmd::DeleteRow, &CKvHtmlEditorView::OnDeleteRow},
        {Cmd::DeleteTable, &CKvHtmlEditorView::OnDeleteTable},
        {Cmd::DeleteCell, &CKvHtmlEditorView::OnDeleteCell},
        {Cmd::InsertCellLeft, &CKvHtmlEditorView::OnInsertCellLeft},
        {Cmd::InsertCellRight, &CKvHtmlEditorView::OnInsertCellRight},
        {Cmd::ColumnSpan, &CKvHtmlEditorView::OnColumnSpan},
        {Cmd::RowSpan, &CKvHtmlEditorView::OnRowSpan},
        {Cmd::DivideCell, &CKvHtmlEditorView::OnDivideCell},
    };
    for (const auto& [id, handler] : changing)
        add(id, [this, handler = handler] {
            (this->*handler)();
            OnUpdateUI();
        });
}

void CKvHtmlEditorView::OnInitialUpdate()
{
    UI::RunCommand(KvString(151), [this] {
        const CStringA path = m_document->GetHtmlPath();
        const Html::CHtmlDocument document = GetHtmlDocument(this);
        // Made after GetHtmlDocument has confirmed an engine, so this constructor does not raise.
        m_undoManager = Undo::CUndoManager(m_engine);
        // Pictures of a new template show at once: relative references
        // resolve against the file it will be saved as.
        const QString base = TemplateBase(path);
        // The engine gets the text the server reads from the file, never
        // its bytes to guess an encoding of its own.
        const auto fail = [this, &base, &path](const QString& reason) {
            // The designer shows an empty page; the file is not written
            // back unless something is put into the designer.
            m_loadFailed = true;
            // A failure of the empty page is swallowed, so the first reason is the one logged and
            // raised.
            try {
                m_engine->LoadHtml(QString(), base);
            } catch (const Html::EngineError&) {
            }
            KvUiLogError(QStringLiteral("The HTML template %1 could not be loaded: %2")
                             .arg(QStringFromAnsiPath(path), reason));
        };
        QString html;
        // A missing or unnamed template leaves `html` empty. An empty page loads and m_loadFailed
        // stays false.
        if (!path.IsEmpty() && KvFsPathA(path).Exists()) {
            try {
                html = QStringFromWide(ReadTemplateText(path));
            } catch (const Error::KvException& error) {
                fail(QStringFromAnsi(error.GetErrorText()));
                // Rethrown after the empty page is shown, so UI::RunCommand gets the read error
                // itself.
                throw;
            }
        }
        try {
            m_engine->LoadHtml(html, base);
        } catch (const Html::EngineError& error) {
            fail(error.Description());
            Html::Detail::RaiseFailure(error, StrFormat("Failed to open file \"%s\"", path), kModule, __LINE__);
        }
        // Reached only after a successful load.
        OnNavigateComplete();
    });
    // An autosave requested during the load starts its timer only now.
    m_initialLoadDone = true;
    if (m_autoSaveRequested)
        m_autoSaveTimer.start();
}

void CKvHtmlEditorView::OnNavigateComplete()
{
    UI::RunCommand(KvString(151), [this] {
        // Called only for its check: it raises when there is no engine, before Execute and Body
        // are used.
        GetHtmlDocument(this);
        // A failure to clear the flag is ignored here.
        Execute(Html::Command::SetDirty, false);
        // A caret at the top of the page: keys typed before any click have
        // a place to go, and the ribbon's font boxes show the face and size
        // the text there comes out in.
        try {
            const Html::NodeRef body = m_engine->Body();
            if (!body.IsEmpty())
                m_engine->Select(body, Html::SelectMode::CaretStart);
        } catch (const Html::EngineError&) {
            // A page without a caret still shows and saves.
        }
    });
    OnUpdateUI();
}

void CKvHtmlEditorView::OnActivateView(bool activate, QWidget* activated, QWidget* /*deactivated*/)
{
    if (activate || activated == this || !m_sourceView)
        return;
    // Lives to the end of the function, so the source control stays quiet while its text is
    // replaced.
    CRichEditEventsSupressor quiet(*m_sourceView);
    UI::RunCommand(KvString(141), [this] {
        // The source goes back into the engine as a fresh document: edits
        // made here must stay counted in the document.
        if (IsHtmlViewDirty(this) == S_OK)
            m_document->SetModifiedFlag(true);
        const CStringW html = GetHtmlDocument(this).GetHtmlSource();
        m_sourceView->ShowDesignerHtml(html.view());
    });
}

void CKvHtmlEditorView::OnShowContextMenu(const QPoint& position)
{
    // The plain menu is used when no tag matches. Checking img before a gives a picture inside a
    // link the picture menu; td before table gives a cell the cell menu.
    int menu = Menu::PlainEdit;
    try {
        const Html::CHtmlElement selected = GetHtmlDocument(this).GetSelectedElement();
        if (!selected.FindAncestor("img").IsEmpty())
            menu = Menu::Picture;
        else if (!selected.FindAncestor("a").IsEmpty())
            menu = Menu::Hyperlink;
        else if (!selected.FindAncestor("td").IsEmpty())
            menu = Menu::TableCell;
        else if (!selected.FindAncestor("table").IsEmpty())
            menu = Menu::Table;
    } catch (const Error::KvException&) {
        // Any program error, including having no document, means no menu at all.
        return;  // no selection: no menu
    }
    if (m_frame)
        m_frame->ShowContextMenu(menu, position, this);
}

void CKvHtmlEditorView::OnContextMenuKey()
{
    // Coordinates below are local to this widget.
    QWidget* page = m_engineWidget ? m_engineWidget : this;
    QRect selection;
    try {
        if (m_engine)
            selection = m_engine->SelectionBounds();
    } catch (const Html::EngineError&) {
        // The menu still opens, at the page's corner.
    }
    // Below the caret, inside the page even when it is scrolled away.
    const QRect shown = page->rect();
    const QPoint below = selection.isEmpty() ? shown.topLeft() : selection.bottomLeft() + QPoint(0, 1);
    // A selection whose bottom-left is (40,300) in a page 200 high gives (40,301), clamped to
    // (40,199), the page rect's bottom row. An empty selection, or one that could not be read,
    // uses the top-left corner.
    const QPoint at(std::clamp(below.x(), shown.left(), shown.right()), std::clamp(below.y(), shown.top(), shown.bottom()));
    OnShowContextMenu(page->mapToGlobal(at));
}

void CKvHtmlEditorView::OnUpdateUI()
{
    if (m_frame)
        m_frame->PostSelectionChanged();
}

void CKvHtmlEditorView::OnGrowFont()
{
    int size = 0;
    // Sizes run 1 to 7: size 3 becomes 4, and size 7 stays. A value that cannot be read or is not
    // an integer also leaves the size alone.
    if (FAILED(QueryIntValue(Html::kCommandSupported, Html::Command::FontSize, size)) || size > 6)
        return;
    SetFontSize(size + 1);
}

void CKvHtmlEditorView::OnShrinkFont()
{
    int size = 0;
    // Size 1 is the smallest and stays.
    if (FAILED(QueryIntValue(Html::kCommandSupported, Html::Command::FontSize, size)) || size < 2)
        return;
    SetFontSize(size - 1);
}

void CKvHtmlEditorView::OnInsertSpecialCharacter()
{
    try {
        CStringW code;
        const HRESULT picked = GetSpecialCharacterPicker()(code);
        // FAILED excludes S_FALSE, which is checked next.
        if (FAILED(picked)) {
            // The user sees only "Unknown error."; the log says why.
            KvUiLogError(QStringLiteral("The special character picker failed: 0x%1")
                             .arg(static_cast<unsigned>(picked), 8, 16, QLatin1Char('0')));
            throw Error::KvExceptionCommon(picked, "Failed to pick a special character.", kModule, __LINE__);
        }
        // S_FALSE from the picker inserts nothing and shows no error.
        if (picked == S_FALSE)
            return;
        // The picked code goes in as HTML at the selection.
        GetHtmlDocument(this).InsertHtml(CStringA(Platform::ToNarrow(code.view())).GetString());
    } catch (...) {
        // Every failure, the insertion included, shows the same text.
        UI::ShowErrorText(KvString(150), QStringLiteral("Unknown error."));
    }
}

void CKvHtmlEditorView::OnAutoSave()
{
    // The save waits for the template: a document still loading would be
    // written half or empty over the file.
    m_autoSaveRequested = true;
    // Before the initial load only the request is noted; OnInitialUpdate starts the timer.
    if (m_initialLoadDone)
        m_autoSaveTimer.start();
}

void CKvHtmlEditorView::OnTimer(int timerId)
{
    if (timerId != kAutoSaveTimer)
        return;
    m_autoSaveTimer.stop();
    // The request is cleared before saving; a later OnAutoSave sets it again.
    m_autoSaveRequested = false;
    m_document->Save();
}

unsigned CKvHtmlEditorView::QueryStatus(int engineCommand) const
{
    if (!m_engine)
        return 0;
    try {
        return m_engine->QueryCommandStatus(engineCommand);
    } catch (const Html::EngineError&) {
        return 0;
    }
}

HRESULT CKvHtmlEditorView::Execute(int engineCommand, const QVariant& argument) const
{
    if (!m_engine)
        return E_FAIL;
    try {
        m_engine->ExecCommand(engineCommand, argument);
        return S_OK;
    } catch (const Html::EngineError&) {
        return E_FAIL;
    }
}

HRESULT CKvHtmlEditorView::QueryValue(unsigned requiredStatus, int engineCommand, QVariant& value) const
{
    // Every required flag must be set. With no engine the status is 0, so any nonzero requirement
    // fails here.
    if ((QueryStatus(engineCommand) & requiredStatus) != requiredStatus)
        return E_FAIL;
    try {
        value = m_engine->QueryCommandValue(engineCommand);
        return S_OK;
    } catch (const Html::EngineError&) {
        return E_FAIL;
    }
}

HRESULT CKvHtmlEditorView::QueryIntValue(unsigned requiredStatus, int engineCommand, int& value) const
{
    QVariant answer;
    const HRESULT hr = QueryValue(requiredStatus, engineCommand, answer);
    if (FAILED(hr))
        return hr;
    bool isInteger = false;
    const int number = answer.toInt(&isInteger);
    // toInt also converts a string such as "3", so strings are rejected outright. Only a numeric
    // value counts, and "3" gives E_UNEXPECTED.
    if (!isInteger || answer.typeId() == QMetaType::QString)
        return E_UNEXPECTED;
    value = number;
    return S_OK;
}

void CKvHtmlEditorView::SetFontSize(int size) const
{
    constexpr unsigned usable = Html::kCommandSupported | Html::kCommandEnabled;
    // Both flags are needed. Otherwise nothing happens, and Execute's result is ignored.
    if ((QueryStatus(Html::Command::FontSize) & usable) == usable)
        Execute(Html::Command::FontSize, size);
}
