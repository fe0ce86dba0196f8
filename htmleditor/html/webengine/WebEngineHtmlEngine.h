// The designer's HTML engine: Qt WebEngine with the document in design
// mode. The page's own scripts never run; an agent script in an isolated
// world does the editing work. Calls wait for the agent's answer on a local
// event loop that takes no user input.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QTemporaryFile>
#include <QWebEngineView>

#include "htmleditor/html/HtmlEngine.h"

class QWebChannel;

namespace Html {

class NodeRegistry;
class DesignerPage;

// A QWebEngineView that implements IHtmlEngine; each editing method is a blocking agent call, so
// callers get ordinary synchronous results or an EngineError.
class WebEngineHtmlEngine : public QWebEngineView, public IHtmlEngine {
    Q_OBJECT

public:
    explicit WebEngineHtmlEngine(QWidget* parent = nullptr);
    ~WebEngineHtmlEngine() override;

    void LoadFile(const QString& path) override;
    void LoadHtml(const QString& html, const QString& baseFile) override;
    QByteArray Save() override;
    QString Markup() override;
    NodeRef DocumentElement() override;
    NodeRef Body() override;
    NodeRef ElementById(const QString& id) override;
    bool IsDirty() override;
    void SetDirty(bool dirty) override;

    NodeRef CreateElement(const QString& tagName) override;
    NodeRef CreateComment(const QString& text) override;
    NodeRef ParentNode(const NodeRef& node) override;
    NodeRef ParentElement(const NodeRef& node) override;
    NodeRef NextSibling(const NodeRef& node) override;
    NodeRef AppendChild(const NodeRef& parent, const NodeRef& child) override;
    NodeRef InsertBefore(const NodeRef& parent, const NodeRef& child, const NodeRef& before) override;
    NodeRef RemoveNode(const NodeRef& node) override;
    void MoveChildren(const NodeRef& from, const NodeRef& to) override;

    std::optional<QString> GetAttribute(const NodeRef& element, const QString& name) override;
    void SetAttribute(const NodeRef& element, const QString& name, const QString& value) override;
    void RemoveAttribute(const NodeRef& element, const QString& name) override;
    QString GetUrl(const NodeRef& element, const QString& attribute) override;
    QString GetText(const NodeRef& element, ElementText what) override;
    void SetText(const NodeRef& element, ElementText what, const QString& value) override;

    QString GetStyle(const NodeRef& element, const QString& property) override;
    void SetStyle(const NodeRef& element, const QString& property, const QString& value) override;
    void RemoveStyle(const NodeRef& element, const QString& property) override;

    int Length(const NodeRef& owner, Collection collection) override;
    NodeRef Item(const NodeRef& owner, Collection collection, int index) override;
    NodeRef InsertRow(const NodeRef& table, int index) override;
    void DeleteRow(const NodeRef& table, int index) override;
    NodeRef InsertCell(const NodeRef& row, int index) override;
    void DeleteCell(const NodeRef& row, int index) override;
    int RowIndex(const NodeRef& row) override;
    int CellIndex(const NodeRef& cell) override;

    Selection GetSelection() override;
    void Select(const NodeRef& node, SelectMode mode) override;
    SelectedRows GetSelectedRows() override;
    QString GetSelectionHtml() override;
    void RemoveSelectedControls() override;
    void PasteHtml(const QString& html) override;
    QRect SelectionBounds() override;

    unsigned QueryCommandStatus(int command) override;
    void ExecCommand(int command, const QVariant& argument) override;
    QVariant QueryCommandValue(int command) override;

    void RecordInsertion(const NodeRef& node, const NodeRef& parent) override;
    void BeginChange(const NodeRef& element) override;
    bool EndChange() override;
    // The listener is not owned; while it is null, notifications are dropped at delivery.
    void SetListener(IHtmlEngineListener* listener) override { m_listener = listener; }
    // True while a call or load waits on its local event loop; new calls and loads throw
    // meanwhile.
    bool IsBusy() const override { return m_busy; }
    // Returns once keys already sent to the page have been typed, or at once if the page lacks
    // focus or the engine is busy.
    void WaitForSentKeys() override;

    // How long a call and a load wait for the agent before they fail.
    static constexpr int kCallTimeoutMs = 5000;
    static constexpr int kLoadTimeoutMs = 30000;
    // Tests on a loaded machine (sanitizers, many processes) wait longer.
    static void SetTimeoutsForTests(int callMs, int loadMs)
    {
        // The waits are static, so this changes them for every engine in the process.
        s_callTimeoutMs = callMs;
        s_loadTimeoutMs = loadMs;
    }

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    // Start from the constants; only SetTimeoutsForTests changes them.
    static inline int s_callTimeoutMs = kCallTimeoutMs;
    static inline int s_loadTimeoutMs = kLoadTimeoutMs;

    // EngineHost reaches the private Notify through this.
    friend class EngineHost;
    // Runs one agent function with JSON arguments and returns the agent's value; throws
    // EngineError when busy, on timeout or on a failed answer.
    QVariant Call(const char* function, const QVariantList& arguments = {});
    QVariant Id(const NodeRef& node) const;
    // Turns an agent's node answer into a NodeRef; an empty answer gives a null one.
    NodeRef ToRef(const QVariant& value);
    // Calls start, which begins a load, and blocks until the page finishes loading or the load
    // timeout passes.
    void Load(const std::function<void()>& start);
    // Queues a notification for the listener, delivered from the event loop once no call is
    // waiting.
    void Notify(const std::function<void(IHtmlEngineListener&)>& notification);
    void DeliverNotifications();
    // Clearing busy schedules delivery of the notifications queued meanwhile.
    void SetBusy(bool busy);

    // Built with this engine; each Call takes the ids of released nodes from it.
    std::shared_ptr<NodeRegistry> m_registry;
    DesignerPage* m_page = nullptr;
    QWebChannel* m_channel = nullptr;
    // The temporary file a page too large for setHtml is loaded from; it lives until the next
    // large page replaces it or the engine is destroyed.
    std::unique_ptr<QTemporaryFile> m_largePage;
    QString m_baseFile;  // the file relative references resolve against
    IHtmlEngineListener* m_listener = nullptr;
    bool m_busy = false;
    // Notifications waiting for DeliverNotifications, in the order they were raised.
    std::vector<std::function<void(IHtmlEngineListener&)>> m_pending;
};

}  // namespace Html
