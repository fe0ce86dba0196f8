/*
 * Drives a Qt WebEngine page as an HTML editor by running functions of an injected agent script
 * and waiting for each answer. Every DOM operation goes through Call, which writes its arguments
 * as JSON, runs kvAgent.call in the isolated world, spins a local event loop until the result
 * arrives or a timeout passes, and turns a failed answer into EngineError. Nodes cross to the
 * agent as numeric ids, which NodeRegistry turns into NodeRefs and back. Loads go through Load,
 * which opens DesignerPage's single navigation and waits for loadFinished. m_busy guards both
 * waits against reentry, and listener notifications queue in m_pending until no wait is running.
 */
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QTimer>
#include <QWebChannel>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <algorithm>

#include "htmleditor/html/EngineCommands.h"
#include "htmleditor/html/NodeRegistry.h"
#include "htmleditor/html/TemplateMarkers.h"
#include "htmleditor/html/webengine/DesignerPage.h"
#include "platform/win32/CodePage.h"

namespace Html {

// The object the agent calls back through the web channel.
class EngineHost : public QObject {
    Q_OBJECT

public:
    // Parented to the engine, so it is deleted with it; the channel offers it to the agent as
    // kvHost.
    explicit EngineHost(WebEngineHtmlEngine* engine) : QObject(engine), m_engine(engine) {}

public slots:
    // The agent calls this through the web channel; the listener hears of it later from the event
    // loop through Notify, not inside this slot.
    void selectionChanged()
    {
        m_engine->Notify([](IHtmlEngineListener& listener) { listener.SelectionChanged(); });
    }

private:
    WebEngineHtmlEngine* m_engine;
};

namespace {

// setHtml refuses pages over 2 MB; larger ones load from a file.
constexpr qsizetype kLargestInlinePage = 1900 * 1024;

// The key WaitForSentKeys sends after the others: no keyboard has it, and
// the page's agent takes it for itself (agent.js).
constexpr Qt::Key kMarkerKey = Qt::Key_F24;
// Interval between polls of the agent's marker count while WaitForSentKeys waits; each poll is
// itself a full Call.
constexpr int kMarkerPollMs = 5;

// Reads a Qt resource as UTF-8; a resource that cannot be opened yields an empty script.
QString ScriptText(const QString& resource)
{
    QFile file(resource);
    file.open(QIODevice::ReadOnly);
    return QString::fromUtf8(file.readAll());
}

// The script runs in the application world, apart from the page's own scripts, when each document
// is created and only in the main frame, so it is in place before any of the document's content.
QWebEngineScript IsolatedScript(const QString& name, const QString& source)
{
    QWebEngineScript script;
    script.setName(name);
    script.setSourceCode(source);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    return script;
}

// The encoding a template without byte-order mark or charset is read in.
QString AnsiEncodingName()
{
    // GetACP gives the ANSI code page number; a code page of 1252, for example, gives
    // "windows-1252".
    return QStringLiteral("windows-%1").arg(GetACP());
}

QString Json(const QVariant& value)
{
    // QJsonDocument takes only arrays and objects, so the value is wrapped in an array and the
    // brackets are stripped: the string abc gives ["abc"] and then "abc"; a list of 1 and 2 gives
    // [[1,2]] and then [1,2].
    return QString::fromUtf8(QJsonDocument(QJsonArray{QJsonValue::fromVariant(value)}).toJson(QJsonDocument::Compact))
        .mid(1)
        .chopped(1);
}

}  // namespace

// Builds the page on its own profile, injects the web channel script and the agent into the
// application world, offers the host object in that same world, and loads an empty document, so
// the engine starts with a document in place.
WebEngineHtmlEngine::WebEngineHtmlEngine(QWidget* parent)
    : QWebEngineView(parent), m_registry(std::make_shared<NodeRegistry>(this))
{
    // Off the record: no cache, cookies or history on disk.
    auto* profile = new QWebEngineProfile(this);
    m_page = new DesignerPage(profile, this);
    // Templates with neither byte-order mark nor charset are read in the system's ANSI code page.
    m_page->settings()->setDefaultTextEncoding(AnsiEncodingName());
    m_page->scripts().insert(IsolatedScript(QStringLiteral("kvchannel"), ScriptText(QStringLiteral(":/qtwebchannel/qwebchannel.js"))));
    m_page->scripts().insert(IsolatedScript(QStringLiteral("kvagent"), ScriptText(QStringLiteral(":/kvhtml/agent.js"))));
    m_channel = new QWebChannel(this);
    m_channel->registerObject(QStringLiteral("kvHost"), new EngineHost(this));
    // The channel is exposed in the application world, where the agent runs, and not to the page's
    // own scripts.
    m_page->setWebChannel(m_channel, QWebEngineScript::ApplicationWorld);
    setPage(m_page);
    // Runs a full Load, nested event loop included, while the constructor is still running.
    LoadHtml(QString(), QString());
}

// The profile is a child of this object, so QObject deletes it after this body has run, once the
// page is already gone.
WebEngineHtmlEngine::~WebEngineHtmlEngine()
{
    // The page goes before its profile.
    setPage(nullptr);
    delete m_page;
}

void WebEngineHtmlEngine::WaitForSentKeys()
{
    // Keys reach the page's process on a road of their own and calls on
    // another, so a call's answer can come before keys sent earlier were
    // typed. A marker key sent after them comes after them on their road:
    // once the page has seen it, they were all typed. Keys typed while the
    // page had no focus went elsewhere: there is nothing to wait for.
    QWidget* page = focusProxy();
    // Also skipped while a call or load is waiting, since every Call would be refused as busy.
    if (!page || !page->hasFocus() || m_busy)
        return;
    try {
        // The agent counts each marker key it sees; the count before sending is the baseline the
        // loop waits to pass.
        const int seen = Call("markersSeen").toInt();
        QKeyEvent press(QEvent::KeyPress, kMarkerKey, Qt::NoModifier);
        QKeyEvent release(QEvent::KeyRelease, kMarkerKey, Qt::NoModifier);
        // The focus proxy is the widget that takes the view's keyboard input for the page; both
        // events are delivered synchronously.
        QCoreApplication::sendEvent(page, &press);
        QCoreApplication::sendEvent(page, &release);
        QElapsedTimer waited;
        waited.start();
        // Polls every kMarkerPollMs until the count rises or s_callTimeoutMs has passed; on
        // timeout it simply returns as though the keys had arrived.
        while (Call("markersSeen").toInt() <= seen && waited.elapsed() < s_callTimeoutMs) {
            QEventLoop pause;
            QTimer::singleShot(kMarkerPollMs, &pause, &QEventLoop::quit);
            // User input is held back so no new keys or clicks land during the wait.
            pause.exec(QEventLoop::ExcludeUserInputEvents);
        }
    } catch (const EngineError&) {
        // A page that does not answer is asked as it is.
    }
}

void WebEngineHtmlEngine::Notify(const std::function<void(IHtmlEngineListener&)>& notification)
{
    // Delivered from the event loop, never inside a call that waits.
    m_pending.push_back(notification);
    // Only the first queued notification schedules a delivery; later ones ride on it. While busy,
    // SetBusy(false) schedules it instead.
    if (!m_busy && m_pending.size() == 1)
        QTimer::singleShot(0, this, &WebEngineHtmlEngine::DeliverNotifications);
}

void WebEngineHtmlEngine::DeliverNotifications()
{
    if (m_busy)
        return;  // the call that waits delivers them when it is done
    // Swapped out first, so a listener that calls Notify starts a fresh batch and a fresh delivery
    // instead of growing the vector being walked. With no listener set, the batch is dropped.
    std::vector<std::function<void(IHtmlEngineListener&)>> pending;
    pending.swap(m_pending);
    for (const auto& notification : pending)
        if (m_listener)
            notification(*m_listener);
}

void WebEngineHtmlEngine::SetBusy(bool busy)
{
    m_busy = busy;
    // Ending a wait schedules the notifications that queued during it.
    if (!busy && !m_pending.empty())
        QTimer::singleShot(0, this, &WebEngineHtmlEngine::DeliverNotifications);
}

void WebEngineHtmlEngine::contextMenuEvent(QContextMenuEvent* event)
{
    // Accepted so no default menu appears; the listener gets the global position instead, later
    // from the event loop.
    event->accept();
    const QPoint position = event->globalPos();
    Notify([position](IHtmlEngineListener& listener) { listener.ContextMenuRequested(position); });
}

QVariant WebEngineHtmlEngine::Call(const char* function, const QVariantList& arguments)
{
    // Nested event loops can reach code that calls again; a second call would run inside the first
    // one's wait, so it is refused instead.
    if (m_busy)
        throw EngineError(QStringLiteral("The HTML engine is busy."));
    // Ids the registry reports as released since the last call go along with this one as the
    // agent's third argument.
    QVariantList released;
    for (int id : m_registry->TakeReleased())
        released << id;
    // A page without the agent answers with a failure object instead of raising an error in the
    // page.
    const QString script = QStringLiteral("window.kvAgent ? kvAgent.call(%1, %2, %3) : "
                                          "{ok: false, error: 'The editing agent is not loaded.'}")
                               .arg(Json(QString::fromLatin1(function)), Json(arguments), Json(released));
    // Shared with the callback, which may run after a timeout has made Call return; loop is
    // cleared by then, so a late answer touches no destroyed loop.
    struct Answer {
        bool done = false;
        QVariant value;
        QEventLoop* loop = nullptr;
    };
    auto answer = std::make_shared<Answer>();
    SetBusy(true);
    m_page->runJavaScript(script, QWebEngineScript::ApplicationWorld, [answer](const QVariant& value) {
        answer->done = true;
        answer->value = value;
        if (answer->loop)
            answer->loop->quit();
    });
    // The callback may already have run; only if it has not does Call wait.
    if (!answer->done) {
        QEventLoop loop;
        answer->loop = &loop;
        QTimer::singleShot(s_callTimeoutMs, &loop, &QEventLoop::quit);
        // Waits at most s_callTimeoutMs; user input is excluded so clicks and keys cannot start
        // edits mid-call.
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        answer->loop = nullptr;
    }
    SetBusy(false);
    if (!answer->done)
        throw EngineError(QStringLiteral("HTML engine did not answer."));
    // A result that is not a map, such as an invalid QVariant, becomes an empty map and so counts
    // as a failure.
    const QVariantMap result = answer->value.toMap();
    if (!result.value(QStringLiteral("ok")).toBool()) {
        const QString error = result.value(QStringLiteral("error")).toString();
        // An empty answer with no error text reads as no answer; otherwise the agent's error text
        // and its name go into the exception.
        throw EngineError(error.isEmpty() && result.isEmpty() ? QStringLiteral("HTML engine did not answer.") : error,
                          result.value(QStringLiteral("name")).toString());
    }
    return result.value(QStringLiteral("value"));
}

QVariant WebEngineHtmlEngine::Id(const NodeRef& node) const
{
    return m_registry->IdOf(node);
}

// An empty or non-map value gives a null NodeRef. Types use the DOM nodeType numbers: 1 element, 3
// text, 8 comment, 9 document; any other number gives Other.
NodeRef WebEngineHtmlEngine::ToRef(const QVariant& value)
{
    const QVariantMap map = value.toMap();
    if (map.isEmpty())
        return NodeRef();
    NodeType type = NodeType::Other;
    switch (map.value(QStringLiteral("type")).toInt()) {
    case 1: type = NodeType::Element; break;
    case 3: type = NodeType::Text; break;
    case 8: type = NodeType::Comment; break;
    case 9: type = NodeType::Document; break;
    default: break;
    }
    // The registry supplies the NodeRef for the agent's id, with the type and tag from the answer.
    return m_registry->Ref(map.value(QStringLiteral("id")).toInt(), type, map.value(QStringLiteral("tag")).toString());
}

// Calls start, which asks the page to load something, and waits for loadFinished up to
// s_loadTimeoutMs; the registry is told of the new document before anything else happens.
void WebEngineHtmlEngine::Load(const std::function<void()>& start)
{
    if (m_busy)
        throw EngineError(QStringLiteral("The HTML engine is busy."));
    m_registry->NewDocument();
    bool finished = false;
    bool succeeded = false;
    QEventLoop loop;
    // Connected before start runs, since loadFinished may be emitted during it; the lambda refers
    // to locals, so the connection is removed before returning.
    const auto connection = connect(m_page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
        finished = true;
        succeeded = ok;
        loop.quit();
    });
    SetBusy(true);
    // Opens DesignerPage's single main-frame navigation; the page refuses all others while this is
    // set, and every navigation once it is reset.
    m_page->SetLoading(true);
    start();
    if (!finished) {
        QTimer::singleShot(s_loadTimeoutMs, &loop, &QEventLoop::quit);
        loop.exec(QEventLoop::ExcludeUserInputEvents);
    }
    // Reset before any throw, so a failed or timed-out load leaves the page closed to navigation
    // and the engine no longer busy.
    m_page->SetLoading(false);
    SetBusy(false);
    disconnect(connection);
    if (!finished)
        throw EngineError(QStringLiteral("HTML engine did not answer."));
    if (!succeeded)
        throw EngineError(QStringLiteral("The document could not be loaded."));
    // A freshly loaded document is clean; this is itself a Call, so it runs only after busy is
    // cleared.
    SetDirty(false);
}

void WebEngineHtmlEngine::LoadFile(const QString& path)
{
    m_baseFile = path;
    // A missing or empty path gives an empty document, while m_baseFile still keeps the path.
    if (path.isEmpty() || !QFileInfo(path).isFile()) {
        LoadHtml(QString(), QString());
        return;
    }
    // The markup goes through the same care as markup handed over
    // (TemplateMarkers.h): a file that says its Unicode form is read here;
    // other bytes keep their encoding for the engine to read, the markers
    // being ASCII in every code page.
    QFile file(path);
    if (file.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = file.readAll();
        // A UTF-16LE mark with an even byte count: the rest is taken as UTF-16 code units. With an
        // odd count the file falls through to the byte path.
        if (bytes.startsWith("\xFF\xFE") && bytes.size() % 2 == 0) {
            LoadHtml(QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2), path);
            return;
        }
        // A UTF-8 mark: the rest is decoded without it.
        if (bytes.startsWith("\xEF\xBB\xBF")) {
            LoadHtml(QString::fromUtf8(bytes.mid(3)), path);
            return;
        }
        // Latin-1 maps each byte to one character and back, so marker protection works on the raw
        // bytes and everything else comes out unchanged: a byte 0xE9 stays 0xE9 whatever it means
        // in the file's code page.
        const QByteArray kept = ProtectTemplateMarkers(QString::fromLatin1(bytes)).toLatin1();
        if (kept.size() <= kLargestInlinePage) {
            // The file's URL is the base, so relative references resolve against the template's
            // folder.
            Load([&] { m_page->setContent(kept, QStringLiteral("text/html"), QUrl::fromLocalFile(path)); });
            return;
        }
    }
    // Too large for setContent, or the file did not open: the page loads it by its URL.
    Load([&] { m_page->load(QUrl::fromLocalFile(path)); });
}

void WebEngineHtmlEngine::LoadHtml(const QString& markup, const QString& baseFile)
{
    m_baseFile = baseFile;
    // Markers are protected before the size check, which counts the UTF-8 bytes setHtml would
    // carry.
    const QString html = ProtectTemplateMarkers(markup);
    const QByteArray utf8 = html.toUtf8();
    if (utf8.size() <= kLargestInlinePage) {
        // Without a base file the page gets an empty base URL.
        const QUrl base = baseFile.isEmpty() ? QUrl() : QUrl::fromLocalFile(baseFile);
        Load([&] { m_page->setHtml(html, base); });
        return;
    }
    // Relative references of such a page resolve against the temporary folder.
    auto file = std::make_unique<QTemporaryFile>(QStringLiteral("%1/kvhtml-XXXXXX.html").arg(QDir::tempPath()));
    // The UTF-8 mark makes the engine read the file as UTF-8 rather than in the ANSI default
    // encoding.
    if (!file->open() || file->write("\xEF\xBB\xBF") != 3 || file->write(utf8) != utf8.size() || !file->flush())
        throw EngineError(QStringLiteral("The document could not be written to a temporary file."));
    const QString path = file->fileName();
    // Kept so the file lives as long as the page shows it; replacing it destroys the previous
    // large page's temporary file, which QTemporaryFile removes by default.
    m_largePage = std::move(file);
    Load([&] { m_page->load(QUrl::fromLocalFile(path)); });
}

// Serializes through the agent and turns protected markers back into their template form.
QString WebEngineHtmlEngine::Markup()
{
    return RestoreTemplateMarkers(Call("serialize", {false}).toString());
}

// Returns the markup as UTF-16 after an FF FE byte-order mark: the text's code units follow the
// mark, so "ab" gives 6 bytes.
QByteArray WebEngineHtmlEngine::Save()
{
    const QString text = RestoreTemplateMarkers(Call("serialize", {true}).toString());
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

// Each of these is one agent call; answers that name a node go through ToRef.
NodeRef WebEngineHtmlEngine::DocumentElement() { return ToRef(Call("documentElement")); }
NodeRef WebEngineHtmlEngine::Body() { return ToRef(Call("body")); }
NodeRef WebEngineHtmlEngine::ElementById(const QString& id) { return ToRef(Call("elementById", {id})); }
bool WebEngineHtmlEngine::IsDirty() { return Call("isDirty").toBool(); }
void WebEngineHtmlEngine::SetDirty(bool dirty) { Call("setDirty", {dirty}); }

NodeRef WebEngineHtmlEngine::CreateElement(const QString& tagName) { return ToRef(Call("createElement", {tagName})); }
// Nodes go to the agent as their registry ids.
NodeRef WebEngineHtmlEngine::ParentNode(const NodeRef& node) { return ToRef(Call("parentNode", {Id(node)})); }
NodeRef WebEngineHtmlEngine::ParentElement(const NodeRef& node) { return ToRef(Call("parentElement", {Id(node)})); }
NodeRef WebEngineHtmlEngine::NextSibling(const NodeRef& node) { return ToRef(Call("nextSibling", {Id(node)})); }
NodeRef WebEngineHtmlEngine::CreateComment(const QString& text) { return ToRef(Call("createComment", {text})); }

NodeRef WebEngineHtmlEngine::AppendChild(const NodeRef& parent, const NodeRef& child)
{
    return ToRef(Call("appendChild", {Id(parent), Id(child)}));
}

NodeRef WebEngineHtmlEngine::InsertBefore(const NodeRef& parent, const NodeRef& child, const NodeRef& before)
{
    return ToRef(Call("insertBefore", {Id(parent), Id(child), Id(before)}));
}

NodeRef WebEngineHtmlEngine::RemoveNode(const NodeRef& node) { return ToRef(Call("removeNode", {Id(node)})); }

void WebEngineHtmlEngine::MoveChildren(const NodeRef& from, const NodeRef& to)
{
    Call("moveChildren", {Id(from), Id(to)});
}

std::optional<QString> WebEngineHtmlEngine::GetAttribute(const NodeRef& element, const QString& name)
{
    const QVariant value = Call("getAttribute", {Id(element), name});
    // A null or missing answer means the attribute is absent, as opposed to present and empty.
    if (value.isNull() || !value.isValid())
        return std::nullopt;
    return value.toString();
}

void WebEngineHtmlEngine::SetAttribute(const NodeRef& element, const QString& name, const QString& value)
{
    Call("setAttribute", {Id(element), name, value});
}

void WebEngineHtmlEngine::RemoveAttribute(const NodeRef& element, const QString& name)
{
    Call("removeAttribute", {Id(element), name});
}

QString WebEngineHtmlEngine::GetUrl(const NodeRef& element, const QString& attribute)
{
    return Call("getUrl", {Id(element), attribute}).toString();
}

QString WebEngineHtmlEngine::GetText(const NodeRef& element, ElementText what)
{
    return Call("getText", {Id(element), static_cast<int>(what)}).toString();
}

void WebEngineHtmlEngine::SetText(const NodeRef& element, ElementText what, const QString& value)
{
    Call("setText", {Id(element), static_cast<int>(what), value});
}

QString WebEngineHtmlEngine::GetStyle(const NodeRef& element, const QString& property)
{
    return Call("getStyle", {Id(element), property}).toString();
}

void WebEngineHtmlEngine::SetStyle(const NodeRef& element, const QString& property, const QString& value)
{
    Call("setStyle", {Id(element), property, value});
}

void WebEngineHtmlEngine::RemoveStyle(const NodeRef& element, const QString& property)
{
    Call("removeStyle", {Id(element), property});
}

int WebEngineHtmlEngine::Length(const NodeRef& owner, Collection collection)
{
    // The agent gets true for the rows collection and false for any other.
    return Call("length", {Id(owner), collection == Collection::Rows}).toInt();
}

NodeRef WebEngineHtmlEngine::Item(const NodeRef& owner, Collection collection, int index)
{
    return ToRef(Call("item", {Id(owner), collection == Collection::Rows, index}));
}

NodeRef WebEngineHtmlEngine::InsertRow(const NodeRef& table, int index)
{
    return ToRef(Call("insertRow", {Id(table), index}));
}

void WebEngineHtmlEngine::DeleteRow(const NodeRef& table, int index) { Call("deleteRow", {Id(table), index}); }

NodeRef WebEngineHtmlEngine::InsertCell(const NodeRef& row, int index)
{
    return ToRef(Call("insertCell", {Id(row), index}));
}

void WebEngineHtmlEngine::DeleteCell(const NodeRef& row, int index) { Call("deleteCell", {Id(row), index}); }
int WebEngineHtmlEngine::RowIndex(const NodeRef& row) { return Call("rowIndex", {Id(row)}).toInt(); }
int WebEngineHtmlEngine::CellIndex(const NodeRef& cell) { return Call("cellIndex", {Id(cell)}).toInt(); }

Selection WebEngineHtmlEngine::GetSelection()
{
    const QVariantMap answer = Call("selection").toMap();
    const int kind = answer.value(QStringLiteral("kind")).toInt();
    // Kind 2 is a control selection, 1 a text selection, and any other value none.
    return Selection{kind == 2 ? SelectionKind::Control : kind == 1 ? SelectionKind::Text : SelectionKind::None,
                     ToRef(answer.value(QStringLiteral("element")))};
}

void WebEngineHtmlEngine::Select(const NodeRef& node, SelectMode mode)
{
    Call("select", {Id(node), static_cast<int>(mode)});
}

SelectedRows WebEngineHtmlEngine::GetSelectedRows()
{
    const QVariantMap answer = Call("selectedRows").toMap();
    const int coverage = answer.value(QStringLiteral("coverage")).toInt();
    // Coverage 1 is whole rows, 2 part of rows, and any other value none; first and last are the
    // end rows as the agent reports them.
    return SelectedRows{coverage == 1   ? RowCoverage::WholeRows
                        : coverage == 2 ? RowCoverage::PartOfRows
                                        : RowCoverage::None,
                        ToRef(answer.value(QStringLiteral("first"))), ToRef(answer.value(QStringLiteral("last")))};
}

QString WebEngineHtmlEngine::GetSelectionHtml() { return Call("selectionHtml").toString(); }
void WebEngineHtmlEngine::RemoveSelectedControls() { Call("removeSelectedControls"); }
void WebEngineHtmlEngine::PasteHtml(const QString& html) { Call("pasteHtml", {html}); }

QRect WebEngineHtmlEngine::SelectionBounds()
{
    const QVariantMap box = Call("selectionBounds").toMap();
    // An empty answer, no selection box, gives a null rectangle.
    if (box.isEmpty())
        return QRect();
    // The page's pixels are the widget's at its zoom.
    const auto scaled = [this, &box](const char* name) {
        // At zoom 1.5 a box at x 10 gives 15; a width of 0.2 gives qRound(0.3) = 0, which the max
        // below raises to 1 so the rectangle is never empty.
        return qRound(box.value(QLatin1String(name)).toDouble() * zoomFactor());
    };
    return QRect(scaled("x"), scaled("y"), std::max(1, scaled("width")), std::max(1, scaled("height")));
}

unsigned WebEngineHtmlEngine::QueryCommandStatus(int command)
{
    // Set-dirty is handled here, not by the agent, and is reported supported and enabled without
    // asking the page.
    if (command == Command::SetDirty)
        return kCommandSupported | kCommandEnabled;
    return Call("commandStatus", {command}).toUInt();
}

void WebEngineHtmlEngine::ExecCommand(int command, const QVariant& argument)
{
    if (command == Command::SetDirty) {
        SetDirty(argument.toBool());
        return;
    }
    // The agent answers with the clipboard action, if any, that the page itself must perform,
    // since DesignerPage keeps scripts away from the clipboard.
    const QString clipboard = Call("execCommand", {command, argument}).toString();
    if (clipboard == QLatin1String("copy"))
        m_page->triggerAction(QWebEnginePage::Copy);
    else if (clipboard == QLatin1String("cut"))
        m_page->triggerAction(QWebEnginePage::Cut);
    else if (clipboard == QLatin1String("paste"))
        m_page->triggerAction(QWebEnginePage::Paste);
}

QVariant WebEngineHtmlEngine::QueryCommandValue(int command)
{
    return Call("commandValue", {command});
}

void WebEngineHtmlEngine::RecordInsertion(const NodeRef& node, const NodeRef& parent)
{
    Call("recordInsertion", {Id(node), Id(parent)});
}

void WebEngineHtmlEngine::BeginChange(const NodeRef& element) { Call("beginChange", {Id(element)}); }

bool WebEngineHtmlEngine::EndChange()
{
    // On a false answer the page is reloaded from its current markup, which clears its undo
    // history.
    if (Call("endChange").toBool())
        return true;
    // The page keeps no undo history across a load; kept, its next Undo
    // would take back an earlier edit, out of order. The user goes on
    // typing where the change left the caret.
    const QVariant caret = Call("caretPosition");
    // Focus counts as the editor's when it is on this view, inside it, or on no widget at all.
    const QWidget* focus = QApplication::focusWidget();
    const bool focused = !focus || focus == this || isAncestorOf(focus);
    // Markup runs before LoadHtml, so the reload carries the edited document; the load clears the
    // dirty flag, which is set again below.
    LoadHtml(Markup(), m_baseFile);
    // The caret saved before the reload is placed again in the new document.
    Call("placeCaret", {caret});
    SetDirty(true);
    if (focused)
        setFocus(Qt::OtherFocusReason);
    return false;
}

}  // namespace Html

#include "WebEngineHtmlEngine.moc"
