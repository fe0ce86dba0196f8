// The HTML engine behind the footer editor's designer, as the element
// wrappers and the designer use it. Two implementations: Qt WebEngine in
// design mode (the program) and an in-memory document over libxml2 (tests).
//
// Text is UTF-16 (QString). Node handles are NodeRef. Every call may raise
// EngineError; the wrappers turn it into their own failure texts.
#pragma once

#include <optional>
#include <stdexcept>

#include <QByteArray>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVariant>

#include "htmleditor/html/NodeRef.h"

namespace Html {

// A failed engine call: the engine's message and the name of the error kind
// (a DOM exception name such as "IndexSizeError"); either may be empty.
class EngineError : public std::runtime_error {
public:
    explicit EngineError(QString description, QString source = QString())
        : std::runtime_error(description.toStdString()), m_description(std::move(description)), m_source(std::move(source))
    {
    }
    const QString& Description() const { return m_description; }
    const QString& Source() const { return m_source; }

private:
    QString m_description;
    QString m_source;
};

// What an element's text property means.
enum class ElementText { InnerText, InnerHtml, OuterHtml };

// The live collections of the table API.
enum class Collection {
    Rows,   // a table's rows: head rows, body rows, foot rows
    Cells,  // a row's td and th children
};

// What the selection is: nothing, a text range (a caret or selected text),
// or one selected control (a picture, table or horizontal line).
enum class SelectionKind { None, Text, Control };

struct Selection {
    SelectionKind kind = SelectionKind::None;
    // The element containing the whole text range, or the selected control.
    NodeRef element;
};

// Where the selected text range lies among table rows: in no row or inside
// one cell; over one or more whole rows, side by side in one table section;
// or over cells that are not whole rows.
enum class RowCoverage { None, WholeRows, PartOfRows };

struct SelectedRows {
    RowCoverage coverage = RowCoverage::None;
    NodeRef first;  // the first and last of the whole rows
    NodeRef last;
};

// How Select places the selection on a node.
enum class SelectMode {
    Control,     // the node itself as a selected control
    Contents,    // all of the node's contents as a text range
    CaretStart,  // a caret at the start of the node's contents
    CaretEnd,    // a caret at the end of the node's contents
    CaretAfter,  // a caret right after the node, in its parent
};

// Command status flags, as the designer's command table reads them.
constexpr unsigned kCommandSupported = 0x1;
constexpr unsigned kCommandEnabled = 0x2;
constexpr unsigned kCommandLatched = 0x4;

// Notifications of the engine, called on the UI thread after the event that
// caused them has been handled.
class IHtmlEngineListener {
public:
    virtual ~IHtmlEngineListener() = default;
    // The selection or the formatting at the caret may have changed.
    virtual void SelectionChanged() {}
    // The user asked for a context menu at `globalPos`; the engine has
    // selected what was clicked.
    virtual void ContextMenuRequested(const QPoint& globalPos) { (void)globalPos; }
};

class IHtmlEngine {
public:
    virtual ~IHtmlEngine() = default;

    // Document. Loading waits until the document is ready; it replaces the
    // document (old handles go stale) and leaves it clean (not dirty). A
    // file without a byte-order mark or charset is read in the ANSI code
    // page. A path that names no file loads an empty page.
    virtual void LoadFile(const QString& path) = 0;
    // Loads markup; relative references resolve against `baseFile`'s folder.
    // The document keeps what the template has: the removable-block tags
    // where they stand (TemplateMarkers.h), the doctype and comments before
    // the html element; Save and Markup give them back as they were.
    virtual void LoadHtml(const QString& html, const QString& baseFile) = 0;
    // The whole document as the template file holds it: FF FE and UTF-16LE
    // markup whose charset declaration says "unicode". Leaves the document
    // and its dirty state as they are.
    virtual QByteArray Save() = 0;
    // The whole document as markup, as the source view shows it: the
    // doctype, comments and the html element in their order, the charset
    // declaration as it is.
    virtual QString Markup() = 0;
    virtual NodeRef DocumentElement() = 0;  // empty when none
    virtual NodeRef Body() = 0;             // empty when none
    // The element with this id attribute; empty when none.
    virtual NodeRef ElementById(const QString& id) = 0;
    virtual bool IsDirty() = 0;
    virtual void SetDirty(bool dirty) = 0;

    // Tree.
    virtual NodeRef CreateElement(const QString& tagName) = 0;
    virtual NodeRef CreateComment(const QString& text) = 0;
    virtual NodeRef ParentNode(const NodeRef& node) = 0;     // empty when none
    virtual NodeRef ParentElement(const NodeRef& node) = 0;  // empty when none
    virtual NodeRef NextSibling(const NodeRef& node) = 0;    // empty when none
    // Moves `child` (out of its old place) to the end of `parent`; returns it.
    virtual NodeRef AppendChild(const NodeRef& parent, const NodeRef& child) = 0;
    // Moves `child` in front of `before`, a child of `parent`; returns it.
    virtual NodeRef InsertBefore(const NodeRef& parent, const NodeRef& child, const NodeRef& before) = 0;
    // Takes the node with its subtree out of the tree; returns it.
    virtual NodeRef RemoveNode(const NodeRef& node) = 0;
    // Moves the children of `from`, in their order, to the end of `to`;
    // text that meets text there becomes one text node. The moved nodes are
    // the same nodes, so a caret in them (or at the end of the text joined)
    // stays at its character.
    virtual void MoveChildren(const NodeRef& from, const NodeRef& to) = 0;

    // Elements. Attribute names are lower case.
    virtual std::optional<QString> GetAttribute(const NodeRef& element, const QString& name) = 0;
    virtual void SetAttribute(const NodeRef& element, const QString& name, const QString& value) = 0;
    virtual void RemoveAttribute(const NodeRef& element, const QString& name) = 0;
    // An URL attribute (href, src, background) resolved against the
    // document's location, as the element's property gives it; empty when
    // the attribute is absent.
    virtual QString GetUrl(const NodeRef& element, const QString& attribute) = 0;
    virtual QString GetText(const NodeRef& element, ElementText what) = 0;
    virtual void SetText(const NodeRef& element, ElementText what, const QString& value) = 0;

    // The element's inline style; names are CSS property names. An unset
    // property reads as an empty text.
    virtual QString GetStyle(const NodeRef& element, const QString& property) = 0;
    virtual void SetStyle(const NodeRef& element, const QString& property, const QString& value) = 0;
    virtual void RemoveStyle(const NodeRef& element, const QString& property) = 0;

    // Tables, as the DOM's table API defines them (index -1: the end).
    virtual int Length(const NodeRef& owner, Collection collection) = 0;
    virtual NodeRef Item(const NodeRef& owner, Collection collection, int index) = 0;  // empty when none
    virtual NodeRef InsertRow(const NodeRef& table, int index) = 0;
    virtual void DeleteRow(const NodeRef& table, int index) = 0;
    virtual NodeRef InsertCell(const NodeRef& row, int index) = 0;
    virtual void DeleteCell(const NodeRef& row, int index) = 0;
    virtual int RowIndex(const NodeRef& row) = 0;    // -1 outside a table
    virtual int CellIndex(const NodeRef& cell) = 0;  // -1 outside a row

    // Selection.
    virtual Selection GetSelection() = 0;
    virtual void Select(const NodeRef& node, SelectMode mode) = 0;
    virtual SelectedRows GetSelectedRows() = 0;
    // The markup of the selected text range (empty for a caret).
    virtual QString GetSelectionHtml() = 0;
    // Takes the selected controls out of the tree; the selection becomes a
    // caret where they were.
    virtual void RemoveSelectedControls() = 0;
    // Replaces the selected text range with markup; as one undoable edit.
    virtual void PasteHtml(const QString& html) = 0;
    // Where the selection shows, in the coordinates of the engine's widget;
    // empty for an engine that lays nothing out.
    virtual QRect SelectionBounds() { return QRect(); }

    // Editing commands by their designer command numbers (EngineCommands.h).
    virtual unsigned QueryCommandStatus(int command) = 0;
    virtual void ExecCommand(int command, const QVariant& argument = QVariant()) = 0;
    // A colour as 0xRRGGBB (-1: none), a font size 1-7, a font name.
    virtual QVariant QueryCommandValue(int command) = 0;

    // Makes the insertion of `node`, just appended as the last child of
    // `parent`, one step of the engine's undo list: Undo removes it again,
    // Redo puts it back, also after later edits elsewhere.
    virtual void RecordInsertion(const NodeRef& node, const NodeRef& parent) = 0;
    // Makes what a command does between BeginChange and EndChange to
    // `element` (its attributes and contents changed, or the element taken
    // out of the page) one step of the engine's undo list: Undo brings back
    // the page as it was, Redo the change, in their order among the user's
    // own edits. EndChange is false when the change could not be made a
    // step: it stays made, and the undo list is emptied, so that Undo
    // never takes back an earlier edit out of order.
    virtual void BeginChange(const NodeRef& element) = 0;
    virtual bool EndChange() = 0;

    virtual void SetListener(IHtmlEngineListener* listener) = 0;
    // True while a call waits for the engine's answer; the event loop keeps
    // running meanwhile, and work it starts must wait until the call is done.
    virtual bool IsBusy() const = 0;
    // Returns once the page has taken every key sent to it before this call
    // (or after the call timeout): its answers to calls may otherwise come
    // before those keys were typed into it. An engine that takes keys as
    // they are sent has nothing to wait for.
    virtual void WaitForSentKeys() {}
};

}  // namespace Html
