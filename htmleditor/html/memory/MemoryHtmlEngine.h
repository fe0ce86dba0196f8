// An HTML engine over libxml2's HTML tree, without rendering, for fast and
// deterministic tests of the wrappers and of what builds on them. It keeps
// the DOM's table API, inline styles, a caret or selected node, and an undo
// list of recorded insertions; it knows no formatting commands.
#pragma once

#include <memory>
#include <optional>
#include <unordered_set>
#include <vector>

#include "htmleditor/html/HtmlEngine.h"

using xmlNodePtr = struct _xmlNode*;
using xmlDocPtr = struct _xmlDoc*;

namespace Html {

class NodeRegistry;

class MemoryHtmlEngine : public IHtmlEngine {
public:
    MemoryHtmlEngine();
    ~MemoryHtmlEngine() override;
    MemoryHtmlEngine(const MemoryHtmlEngine&) = delete;
    MemoryHtmlEngine& operator=(const MemoryHtmlEngine&) = delete;

    void LoadFile(const QString& path) override;
    void LoadHtml(const QString& html, const QString& baseFile) override;
    QByteArray Save() override;
    QString Markup() override;
    NodeRef DocumentElement() override;
    NodeRef Body() override;
    NodeRef ElementById(const QString& id) override;
    bool IsDirty() override { return m_dirty; }
    void SetDirty(bool dirty) override { m_dirty = dirty; }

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
    // Whole rows only when a row or a table section is the selected
    // contents; no other range spans cells here.
    SelectedRows GetSelectedRows() override;
    QString GetSelectionHtml() override;
    void RemoveSelectedControls() override;
    void PasteHtml(const QString& html) override;

    unsigned QueryCommandStatus(int command) override;
    void ExecCommand(int command, const QVariant& argument) override;
    QVariant QueryCommandValue(int command) override;

    void RecordInsertion(const NodeRef& node, const NodeRef& parent) override;
    void BeginChange(const NodeRef& element) override;
    bool EndChange() override;
    void SetListener(IHtmlEngineListener* listener) override { m_listener = listener; }
    bool IsBusy() const override { return false; }

private:
    QString DocumentMarkup(bool declareUnicode);
    struct Caret {
        SelectionKind kind = SelectionKind::None;
        xmlNodePtr node = nullptr;  // the control, or the caret's container
        int offset = 0;             // child index, or UTF-16 offset in a text node
        bool contents = false;      // the node's whole contents are selected
    };
    // One step of the undo list: undoing or redoing it puts `hidden` where
    // `shown` is (or before `next` in `parent`, or at its end) and swaps them.
    struct Step {
        xmlNodePtr parent;
        xmlNodePtr next;
        xmlNodePtr shown;
        xmlNodePtr hidden;
    };
    void Swap(Step& step);

    void Replace(xmlDocPtr document, const QString& baseFile);
    void FreeDocument();
    xmlNodePtr Node(const NodeRef& node) const;
    xmlNodePtr Element(const NodeRef& node) const;
    NodeRef Ref(xmlNodePtr node);
    void Detach(xmlNodePtr node);
    void LinkBefore(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before);
    // Joins the text nodes that stand side by side under `parent`.
    void JoinText(xmlNodePtr parent);
    void Changed() { m_dirty = true; }
    std::vector<xmlNodePtr> ParseFragment(const QString& html);
    std::vector<xmlNodePtr> Rows(xmlNodePtr table) const;
    static std::vector<xmlNodePtr> Cells(xmlNodePtr row);
    xmlNodePtr TableOf(xmlNodePtr row) const;
    void ReleaseUnused();

    std::shared_ptr<NodeRegistry> m_registry;
    xmlDocPtr m_document = nullptr;
    QString m_baseFile;
    std::unordered_set<xmlNodePtr> m_detached;
    std::vector<xmlNodePtr> m_byId{nullptr};
    Caret m_caret;
    std::vector<Step> m_undo;
    std::vector<Step> m_redo;
    std::optional<Step> m_change;  // between BeginChange and EndChange
    bool m_dirty = false;
    IHtmlEngineListener* m_listener = nullptr;
};

}  // namespace Html
