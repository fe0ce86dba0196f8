/*
 * An in-memory HTML engine on top of libxml2's HTML parser: it loads template text into an xmlDoc,
 * hands out NodeRefs for its nodes and performs DOM-like operations, table row and cell work, a
 * caret-based selection and an undo/redo history. A node's id lives in its `_private` field and
 * indexes `m_byId`; nodes outside the tree are kept in `m_detached` so that FreeDocument can free
 * them with the document. Every load goes through Replace, which makes all earlier handles stale
 * and resets caret and history. Template markers are protected before parsing and restored on
 * every output of the whole document.
 */
#include "htmleditor/html/memory/MemoryHtmlEngine.h"

#include <algorithm>

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrl>
#include <libxml/HTMLparser.h>
#include <libxml/HTMLtree.h>
#include <libxml/tree.h>

#include "htmleditor/html/EngineCommands.h"
#include "htmleditor/html/NodeRegistry.h"
#include "htmleditor/html/TemplateMarkers.h"
#include "htmleditor/html/memory/InlineStyle.h"
#include "platform/win32/CodePage.h"

namespace Html {

namespace {

// No parser messages, no network access, and no default doctype added to the document.
constexpr int kParseOptions = HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING | HTML_PARSE_NONET | HTML_PARSE_NODEFDTD;

// The pointer points into `utf8`, so the byte array must outlive its use; callers pass temporaries
// used within the same full expression.
const xmlChar* X(const QByteArray& utf8) { return reinterpret_cast<const xmlChar*>(utf8.constData()); }
QString Q(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// The name comparison ignores case; a null node is never an element.
bool IsElement(xmlNodePtr node, const char* name = nullptr)
{
    return node && node->type == XML_ELEMENT_NODE &&
           (!name || xmlStrcasecmp(node->name, reinterpret_cast<const xmlChar*>(name)) == 0);
}

[[noreturn]] void Fail(const QString& description, const QString& name = QString())
{
    throw EngineError(description, name);
}

[[noreturn]] void IndexError(int index, int last)
{
    // Example: index 5 on a row of 3 cells reports the range [-1, 3].
    Fail(QStringLiteral("The index provided (%1) is outside the range [-1, %2].").arg(index).arg(last),
         QStringLiteral("IndexSizeError"));
}

// Bytes of a template file as the designer reads them: a byte-order mark,
// else a UTF-8 charset declaration, else the ANSI code page.
QString DecodeTemplate(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE"))
        return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    static const QRegularExpression utf8Charset(QStringLiteral("charset\\s*=\\s*[\"']?utf-8"),
                                                QRegularExpression::CaseInsensitiveOption);
    // Only the first 1024 bytes are searched for the declaration.
    if (utf8Charset.match(QString::fromLatin1(bytes.left(1024))).hasMatch())
        return QString::fromUtf8(bytes);
    const std::u16string wide = Platform::ToWide(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return QString(reinterpret_cast<const QChar*>(wide.data()), static_cast<qsizetype>(wide.size()));
}

QString Serialize(xmlDocPtr document, xmlNodePtr node)
{
    // The doctype is written by hand: name "html" with a public id gives `<!DOCTYPE html PUBLIC
    // "id">`, a system id alone adds ` SYSTEM "uri"`, and both give the two quoted ids in a row.
    if (node->type == XML_DTD_NODE) {
        auto* dtd = reinterpret_cast<xmlDtdPtr>(node);
        QString text = QStringLiteral("<!DOCTYPE ") + Q(dtd->name);
        if (dtd->ExternalID)
            text += QStringLiteral(" PUBLIC \"%1\"").arg(Q(dtd->ExternalID));
        if (dtd->SystemID)
            text += QStringLiteral("%1 \"%2\"").arg(dtd->ExternalID ? QString() : QStringLiteral(" SYSTEM"), Q(dtd->SystemID));
        return text + QLatin1Char('>');
    }
    xmlOutputBufferPtr out = xmlAllocOutputBuffer(nullptr);
    // Every other node goes through libxml's HTML serializer into a memory buffer, with formatting
    // off.
    htmlNodeDumpFormatOutput(out, document, node, "UTF-8", 0);
    xmlOutputBufferFlush(out);
    const QString text = Q(xmlOutputBufferGetContent(out));
    xmlOutputBufferClose(out);
    return text;
}

bool IsBlock(xmlNodePtr node)
{
    static const char* const blocks[] = {"p", "div", "table", "tr", "li", "ul", "ol", "h1", "h2", "h3",
                                         "h4", "h5", "h6", "blockquote", "pre", "hr", "address", "center"};
    return std::any_of(std::begin(blocks), std::end(blocks), [node](const char* name) { return IsElement(node, name); });
}

// Approximates innerText: text nodes as they are, a newline per br, block elements on lines of
// their own, a tab after each cell, script and style skipped. Example: <p>a</p><p>b</p> gives
// "a\nb\n", which GetText trims to "a\nb".
void AppendText(xmlNodePtr node, QString& text)
{
    for (xmlNodePtr child = node->children; child; child = child->next) {
        if (child->type == XML_TEXT_NODE) {
            text += Q(child->content);
        } else if (IsElement(child, "br")) {
            text += QLatin1Char('\n');
        } else if (IsElement(child) && !IsElement(child, "script") && !IsElement(child, "style")) {
            if (IsBlock(child) && !text.isEmpty() && !text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
            AppendText(child, text);
            if (IsElement(child, "td") || IsElement(child, "th"))
                text += QLatin1Char('\t');
            else if (IsBlock(child) && !text.endsWith(QLatin1Char('\n')))
                text += QLatin1Char('\n');
        }
    }
}

int IndexIn(const std::vector<xmlNodePtr>& nodes, xmlNodePtr node)
{
    const auto it = std::find(nodes.begin(), nodes.end(), node);
    return it == nodes.end() ? -1 : static_cast<int>(it - nodes.begin());
}

int ChildCount(xmlNodePtr node)
{
    int count = 0;
    for (xmlNodePtr child = node->children; child; child = child->next)
        ++count;
    return count;
}

xmlNodePtr ChildAt(xmlNodePtr node, int index)
{
    xmlNodePtr child = node->children;
    for (; child && index > 0; --index)
        child = child->next;
    return child;
}

void UnlinkOnly(xmlNodePtr node)
{
    // Only sibling and parent links change; the node keeps its children and its document, and a
    // node with no parent is left alone.
    xmlNodePtr parent = node->parent;
    if (!parent)
        return;
    (node->prev ? node->prev->next : parent->children) = node->next;
    (node->next ? node->next->prev : parent->last) = node->prev;
    node->parent = node->prev = node->next = nullptr;
}

// Every charset declaration of the document says "unicode", the encoding
// the template file is written in.
void DeclareUnicode(xmlNodePtr node)
{
    for (; node; node = node->next) {
        if (IsElement(node, "meta")) {
            // Only a charset attribute the meta already has is rewritten; a content-type meta gets
            // its whole content replaced.
            if (xmlHasProp(node, BAD_CAST "charset"))
                xmlSetProp(node, BAD_CAST "charset", BAD_CAST "unicode");
            xmlChar* equiv = xmlGetProp(node, BAD_CAST "http-equiv");
            if (equiv && xmlStrcasecmp(equiv, BAD_CAST "content-type") == 0)
                xmlSetProp(node, BAD_CAST "content", BAD_CAST "text/html; charset=unicode");
            xmlFree(equiv);
        }
        // Recursion covers every sibling and, through the children, the whole subtree.
        DeclareUnicode(node->children);
    }
}

}  // namespace

// The registry must be owned by a shared_ptr because it hands out weak_from_this to its handles;
// the empty load leaves the engine with a document from the start.
MemoryHtmlEngine::MemoryHtmlEngine() : m_registry(std::make_shared<NodeRegistry>(this))
{
    LoadHtml(QString(), QString());
}

MemoryHtmlEngine::~MemoryHtmlEngine()
{
    FreeDocument();
}

void MemoryHtmlEngine::FreeDocument()
{
    std::vector<xmlNodePtr> roots;
    // Only detached entries without a parent are roots; freeing a root frees its whole subtree, so
    // its descendants must not be freed again.
    for (xmlNodePtr node : m_detached)
        if (!node->parent)
            roots.push_back(node);
    for (xmlNodePtr node : roots)
        xmlFreeNode(node);
    m_detached.clear();
    if (m_document)
        xmlFreeDoc(m_document);
    m_document = nullptr;
}

void MemoryHtmlEngine::Replace(xmlDocPtr document, const QString& baseFile)
{
    FreeDocument();
    m_registry->NewDocument();
    m_document = document;
    m_baseFile = baseFile;
    // Slot 0 stays null because a `_private` of 0 means the node has no id yet.
    m_byId.assign(1, nullptr);
    m_caret = Caret();
    m_undo.clear();
    m_redo.clear();
    m_change.reset();
    m_dirty = false;
}

void MemoryHtmlEngine::LoadFile(const QString& path)
{
    QFile file(path);
    // A missing, non-file or unreadable path loads the empty page with no base file instead of
    // failing.
    if (path.isEmpty() || !QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        LoadHtml(QString(), QString());
        return;
    }
    LoadHtml(DecodeTemplate(file.readAll()), path);
}

void MemoryHtmlEngine::LoadHtml(const QString& html, const QString& baseFile)
{
    // An empty page still has its html, head and body, as a browser's has.
    const QByteArray utf8 = html.trimmed().isEmpty() ? QByteArrayLiteral("<html><head></head><body></body></html>")
                                                     : ProtectTemplateMarkers(html).toUtf8();
    xmlDocPtr document = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kParseOptions);
    // A parse failure raises before Replace, so the current document and its handles stay valid.
    if (!document)
        Fail(QStringLiteral("The document could not be parsed."));
    Replace(document, baseFile);
}

QString MemoryHtmlEngine::DocumentMarkup(bool declareUnicode)
{
    // A deep copy, so the charset rewrite never touches the live document.
    xmlDocPtr copy = xmlCopyDoc(m_document, 1);
    if (declareUnicode)
        DeclareUnicode(copy->children);
    QStringList parts;
    for (xmlNodePtr node = copy->children; node; node = node->next)
        parts << Serialize(copy, node);
    xmlFreeDoc(copy);
    return RestoreTemplateMarkers(parts.join(QStringLiteral("\r\n")));
}

QString MemoryHtmlEngine::Markup() { return DocumentMarkup(false); }

QByteArray MemoryHtmlEngine::Save()
{
    const QString text = DocumentMarkup(true);
    // UTF-16 with a byte-order mark, the first form DecodeTemplate recognises.
    QByteArray bytes("\xFF\xFE", 2);
    bytes.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    return bytes;
}

NodeRef MemoryHtmlEngine::Ref(xmlNodePtr node)
{
    ReleaseUnused();
    if (!node)
        return NodeRef();
    // A node without an id gets the next free slot, so ids count up 1, 2, 3 over the document's
    // life.
    auto id = static_cast<int>(reinterpret_cast<intptr_t>(node->_private));
    if (id == 0) {
        id = static_cast<int>(m_byId.size());
        m_byId.push_back(node);
        node->_private = reinterpret_cast<void*>(static_cast<intptr_t>(id));
    }
    NodeType type = NodeType::Other;
    switch (node->type) {
    case XML_ELEMENT_NODE: type = NodeType::Element; break;
    case XML_TEXT_NODE: type = NodeType::Text; break;
    case XML_COMMENT_NODE: type = NodeType::Comment; break;
    case XML_HTML_DOCUMENT_NODE: type = NodeType::Document; break;
    default: break;
    }
    // The element name goes in as libxml stores it; the registry turns it to upper case.
    return m_registry->Ref(id, type, type == NodeType::Element ? Q(node->name) : QString());
}

void MemoryHtmlEngine::ReleaseUnused()
{
    // A node keeps its id for as long as it lives: ids are never reused.
    m_registry->TakeReleased();
}

xmlNodePtr MemoryHtmlEngine::Node(const NodeRef& node) const
{
    const int id = m_registry->IdOf(node);
    // Handles from another engine or an older document were already rejected by IdOf; this catches
    // an id outside the table.
    if (id <= 0 || id >= static_cast<int>(m_byId.size()))
        Fail(QStringLiteral("Unknown node."));
    return m_byId[static_cast<size_t>(id)];
}

xmlNodePtr MemoryHtmlEngine::Element(const NodeRef& node) const
{
    xmlNodePtr element = Node(node);
    if (element->type != XML_ELEMENT_NODE)
        Fail(QStringLiteral("The node is not an element."), QStringLiteral("TypeError"));
    return element;
}

NodeRef MemoryHtmlEngine::DocumentElement() { return Ref(xmlDocGetRootElement(m_document)); }

NodeRef MemoryHtmlEngine::Body()
{
    xmlNodePtr root = xmlDocGetRootElement(m_document);
    // Only a body that is a direct child of the root element is found.
    for (xmlNodePtr child = root ? root->children : nullptr; child; child = child->next)
        if (IsElement(child, "body"))
            return Ref(child);
    return NodeRef();
}

NodeRef MemoryHtmlEngine::ElementById(const QString& id)
{
    const QByteArray wanted = id.toUtf8();
    // A stack of sibling chains: each popped chain is scanned and its elements' child chains
    // pushed, so later siblings' subtrees are searched first and, with duplicate ids, the match
    // returned need not be the first in document order.
    std::vector<xmlNodePtr> pending{xmlDocGetRootElement(m_document)};
    while (!pending.empty()) {
        xmlNodePtr node = pending.back();
        pending.pop_back();
        for (; node; node = node->next) {
            if (node->type != XML_ELEMENT_NODE)
                continue;
            xmlChar* value = xmlGetProp(node, BAD_CAST "id");
            // The id is compared byte for byte, so case matters.
            const bool found = value && wanted == reinterpret_cast<const char*>(value);
            xmlFree(value);
            if (found)
                return Ref(node);
            pending.push_back(node->children);
        }
    }
    return NodeRef();
}

NodeRef MemoryHtmlEngine::CreateElement(const QString& tagName)
{
    static const QRegularExpression name(QStringLiteral("^[A-Za-z][A-Za-z0-9-]*$"));
    if (!name.match(tagName).hasMatch())
        Fail(QStringLiteral("The tag name provided ('%1') is not a valid name.").arg(tagName),
             QStringLiteral("InvalidCharacterError"));
    // Stored lower case; the new element has no parent and stays in `m_detached` until LinkBefore
    // places it.
    xmlNodePtr element = xmlNewDocNode(m_document, nullptr, X(tagName.toLower().toUtf8()), nullptr);
    m_detached.insert(element);
    return Ref(element);
}

NodeRef MemoryHtmlEngine::CreateComment(const QString& text)
{
    xmlNodePtr comment = xmlNewDocComment(m_document, X(text.toUtf8()));
    m_detached.insert(comment);
    return Ref(comment);
}

NodeRef MemoryHtmlEngine::NextSibling(const NodeRef& node) { return Ref(Node(node)->next); }

NodeRef MemoryHtmlEngine::ParentNode(const NodeRef& node)
{
    xmlNodePtr parent = Node(node)->parent;
    // The root element's parent is the document node, which is reported as no parent.
    return Ref(parent && parent->type == XML_HTML_DOCUMENT_NODE ? nullptr : parent);
}

NodeRef MemoryHtmlEngine::ParentElement(const NodeRef& node)
{
    xmlNodePtr parent = Node(node)->parent;
    return Ref(IsElement(parent) ? parent : nullptr);
}

void MemoryHtmlEngine::Detach(xmlNodePtr node)
{
    if (node->parent) {
        UnlinkOnly(node);
        // Only a node that had a parent is recorded, since a node without one is already a root in
        // the detached set or in another detached subtree.
        m_detached.insert(node);
    }
}

void MemoryHtmlEngine::LinkBefore(xmlNodePtr parent, xmlNodePtr child, xmlNodePtr before)
{
    // Placing a node inside itself or its own descendant raises before anything changes.
    for (xmlNodePtr ancestor = parent; ancestor; ancestor = ancestor->parent)
        if (ancestor == child)
            Fail(QStringLiteral("The new child element contains the parent."), QStringLiteral("HierarchyRequestError"));
    if (parent->type != XML_ELEMENT_NODE)
        Fail(QStringLiteral("Nodes of this type may not be inserted here."), QStringLiteral("HierarchyRequestError"));
    if (before && before->parent != parent)
        Fail(QStringLiteral("The node before which the new node is to be inserted is not a child of this node."),
             QStringLiteral("NotFoundError"));
    // Inserting a node before itself changes nothing.
    if (child == before)
        return;
    // Unlinking comes first, so when the child is already under `parent` the `before->prev` read
    // below no longer points at the child itself.
    UnlinkOnly(child);
    m_detached.erase(child);
    child->parent = parent;
    child->next = before;
    child->prev = before ? before->prev : parent->last;
    (child->prev ? child->prev->next : parent->children) = child;
    (before ? before->prev : parent->last) = child;
    Changed();
}

NodeRef MemoryHtmlEngine::AppendChild(const NodeRef& parent, const NodeRef& child)
{
    LinkBefore(Node(parent), Node(child), nullptr);
    return child;
}

NodeRef MemoryHtmlEngine::InsertBefore(const NodeRef& parent, const NodeRef& child, const NodeRef& before)
{
    LinkBefore(Node(parent), Node(child), Node(before));
    return child;
}

NodeRef MemoryHtmlEngine::RemoveNode(const NodeRef& node)
{
    xmlNodePtr removed = Node(node);
    if (removed->parent) {
        Detach(removed);
        Changed();
    }
    return node;
}

void MemoryHtmlEngine::MoveChildren(const NodeRef& from, const NodeRef& to)
{
    xmlNodePtr source = Node(from);
    xmlNodePtr target = Element(to);
    // Moving the current first child each time keeps the children in their order.
    while (source->children)
        LinkBefore(target, source->children, nullptr);
    // Text that ends the target and text that starts the moved content become one node.
    JoinText(target);
}

void MemoryHtmlEngine::JoinText(xmlNodePtr parent)
{
    for (xmlNodePtr child = parent->children; child;) {
        xmlNodePtr next = child->next;
        if (child->type == XML_ELEMENT_NODE) {
            JoinText(child);
        } else if (child->type == XML_TEXT_NODE && next && next->type == XML_TEXT_NODE) {
            // The caret in the text that goes moves into the text it joins.
            if (m_caret.node == next) {
                m_caret.node = child;
                m_caret.offset += static_cast<int>(Q(child->content).size());
            }
            xmlNodeAddContent(child, next->content);
            Detach(next);
            Changed();
            // The loop stays on `child`, so a third adjacent text node joins it too.
            continue;
        }
        child = next;
    }
}

std::optional<QString> MemoryHtmlEngine::GetAttribute(const NodeRef& element, const QString& name)
{
    xmlNodePtr node = Element(element);
    const QByteArray key = name.toUtf8();
    // An absent attribute is nullopt, unlike a present but empty one.
    if (!xmlHasProp(node, X(key)))
        return std::nullopt;
    xmlChar* value = xmlGetProp(node, X(key));
    QString text = Q(value);
    xmlFree(value);
    // The parser gives a value-less attribute its own name; the DOM gives "".
    return text == name ? QString() : text;
}

void MemoryHtmlEngine::SetAttribute(const NodeRef& element, const QString& name, const QString& value)
{
    xmlSetProp(Element(element), X(name.toUtf8()), X(value.toUtf8()));
    Changed();
}

void MemoryHtmlEngine::RemoveAttribute(const NodeRef& element, const QString& name)
{
    // xmlUnsetProp returns 0 only when it removed something, so removing an absent attribute is no
    // change.
    if (xmlUnsetProp(Element(element), X(name.toUtf8())) == 0)
        Changed();
}

QString MemoryHtmlEngine::GetUrl(const NodeRef& element, const QString& attribute)
{
    const auto value = GetAttribute(element, attribute);
    if (!value)
        return QString();
    const QUrl base = m_baseFile.isEmpty() ? QUrl(QStringLiteral("about:blank")) : QUrl::fromLocalFile(m_baseFile);
    const QUrl url = base.resolved(QUrl(value->trimmed()));
    // A value that does not resolve to a valid URL is returned as written.
    return url.isValid() ? url.toString(QUrl::FullyEncoded) : *value;
}

QString MemoryHtmlEngine::GetText(const NodeRef& element, ElementText what)
{
    xmlNodePtr node = Element(element);
    QString text;
    switch (what) {
    case ElementText::InnerText:
        AppendText(node, text);
        // Trailing newlines and tabs from closing blocks and cells are removed.
        while (text.endsWith(QLatin1Char('\n')) || text.endsWith(QLatin1Char('\t')))
            text.chop(1);
        return text;
    case ElementText::InnerHtml:
        for (xmlNodePtr child = node->children; child; child = child->next)
            text += Serialize(m_document, child);
        return text;
    case ElementText::OuterHtml:
        return Serialize(m_document, node);
    }
    return text;
}

std::vector<xmlNodePtr> MemoryHtmlEngine::ParseFragment(const QString& html)
{
    // The fragment is parsed inside a body, and only what the parser leaves in the body is kept.
    const QByteArray utf8 = "<html><body>" + html.toUtf8() + "</body></html>";
    xmlDocPtr parsed = htmlReadMemory(utf8.constData(), static_cast<int>(utf8.size()), nullptr, "UTF-8", kParseOptions);
    std::vector<xmlNodePtr> nodes;
    xmlNodePtr root = parsed ? xmlDocGetRootElement(parsed) : nullptr;
    for (xmlNodePtr part = root ? root->children : nullptr; part; part = part->next) {
        if (!IsElement(part, "body"))
            continue;
        for (xmlNodePtr child = part->children; child; child = child->next) {
            // Copies belong to the engine's document and start out detached; the parsed document
            // is freed right after.
            xmlNodePtr copy = xmlDocCopyNode(child, m_document, 1);
            m_detached.insert(copy);
            nodes.push_back(copy);
        }
    }
    if (parsed)
        xmlFreeDoc(parsed);
    return nodes;
}

void MemoryHtmlEngine::SetText(const NodeRef& element, ElementText what, const QString& value)
{
    xmlNodePtr node = Element(element);
    std::vector<xmlNodePtr> nodes;
    if (what == ElementText::InnerText) {
        // Each newline becomes a br and empty lines make no text node: "a\nb" gives a, br, b, and
        // "\n" alone gives a single br.
        const QStringList lines = value.split(QLatin1Char('\n'));
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i > 0)
                nodes.push_back(xmlNewDocNode(m_document, nullptr, BAD_CAST "br", nullptr));
            if (!lines[i].isEmpty())
                nodes.push_back(xmlNewDocText(m_document, X(lines[i].toUtf8())));
        }
        for (xmlNodePtr created : nodes)
            m_detached.insert(created);
    } else if (what == ElementText::InnerHtml) {
        nodes = ParseFragment(value);
    } else {
        // Outer markup is refused before any child is removed, so the element stays as it was.
        Fail(QStringLiteral("This element's outer markup cannot be set."), QStringLiteral("NoModificationAllowedError"));
    }
    // The old children are detached, not freed, so handles on them stay usable.
    while (node->children)
        Detach(node->children);
    for (xmlNodePtr child : nodes)
        LinkBefore(node, child, nullptr);
    Changed();
}

QString MemoryHtmlEngine::GetStyle(const NodeRef& element, const QString& property)
{
    return InlineStyle(GetAttribute(element, QStringLiteral("style")).value_or(QString())).Get(property);
}

void MemoryHtmlEngine::SetStyle(const NodeRef& element, const QString& property, const QString& value)
{
    InlineStyle style(GetAttribute(element, QStringLiteral("style")).value_or(QString()));
    style.Set(property, value);
    // The whole attribute is rewritten from the parsed list, so "COLOR:red" comes back as "color:
    // red;".
    SetAttribute(element, QStringLiteral("style"), style.Text());
}

void MemoryHtmlEngine::RemoveStyle(const NodeRef& element, const QString& property)
{
    const auto text = GetAttribute(element, QStringLiteral("style"));
    if (!text)
        return;
    InlineStyle style(*text);
    // When the property is not set, the attribute is left as written.
    if (style.Remove(property))
        SetAttribute(element, QStringLiteral("style"), style.Text());
}

std::vector<xmlNodePtr> MemoryHtmlEngine::Rows(xmlNodePtr table) const
{
    std::vector<xmlNodePtr> rows;
    const auto collect = [&rows](xmlNodePtr section) {
        for (xmlNodePtr row = section->children; row; row = row->next)
            if (IsElement(row, "tr"))
                rows.push_back(row);
    };
    // Rows in the DOM's table.rows order: thead rows first, then rows directly in the table and in
    // tbody sections in document order, then tfoot rows; only direct children of a section count.
    for (xmlNodePtr child = table->children; child; child = child->next)
        if (IsElement(child, "thead"))
            collect(child);
    for (xmlNodePtr child = table->children; child; child = child->next) {
        if (IsElement(child, "tr"))
            rows.push_back(child);
        else if (IsElement(child, "tbody"))
            collect(child);
    }
    for (xmlNodePtr child = table->children; child; child = child->next)
        if (IsElement(child, "tfoot"))
            collect(child);
    return rows;
}

std::vector<xmlNodePtr> MemoryHtmlEngine::Cells(xmlNodePtr row)
{
    std::vector<xmlNodePtr> cells;
    for (xmlNodePtr cell = row->children; cell; cell = cell->next)
        if (IsElement(cell, "td") || IsElement(cell, "th"))
            cells.push_back(cell);
    return cells;
}

int MemoryHtmlEngine::Length(const NodeRef& owner, Collection collection)
{
    xmlNodePtr node = Element(owner);
    // Any collection other than Rows is read as the element's cells.
    return static_cast<int>(collection == Collection::Rows ? Rows(node).size() : Cells(node).size());
}

NodeRef MemoryHtmlEngine::Item(const NodeRef& owner, Collection collection, int index)
{
    xmlNodePtr node = Element(owner);
    const auto items = collection == Collection::Rows ? Rows(node) : Cells(node);
    // An index outside the collection gives an empty reference, not an error.
    return index >= 0 && index < static_cast<int>(items.size()) ? Ref(items[static_cast<size_t>(index)]) : NodeRef();
}

NodeRef MemoryHtmlEngine::InsertRow(const NodeRef& table, int index)
{
    xmlNodePtr node = Element(table);
    const auto rows = Rows(node);
    const int count = static_cast<int>(rows.size());
    // Valid indices run from -1 (append) to the row count.
    if (index < -1 || index > count)
        IndexError(index, count);
    xmlNodePtr row = xmlNewDocNode(m_document, nullptr, BAD_CAST "tr", nullptr);
    m_detached.insert(row);
    if (count == 0) {
        xmlNodePtr body = nullptr;
        // With no rows yet, the row goes into the last tbody the table has, else into a new tbody
        // appended to the table.
        for (xmlNodePtr child = node->children; child; child = child->next)
            if (IsElement(child, "tbody"))
                body = child;
        if (!body) {
            body = xmlNewDocNode(m_document, nullptr, BAD_CAST "tbody", nullptr);
            m_detached.insert(body);
            LinkBefore(node, body, nullptr);
        }
        LinkBefore(body, row, nullptr);
    } else if (index == -1 || index == count) {
        // Appending puts the row after the last row, in the section that row is in.
        LinkBefore(rows.back()->parent, row, nullptr);
    } else {
        xmlNodePtr before = rows[static_cast<size_t>(index)];
        LinkBefore(before->parent, row, before);
    }
    return Ref(row);
}

void MemoryHtmlEngine::DeleteRow(const NodeRef& table, int index)
{
    const auto rows = Rows(Element(table));
    const int count = static_cast<int>(rows.size());
    // Valid indices run from -1 to count - 1; on an empty table only -1 passes, and nothing is
    // deleted.
    if (index < -1 || index >= count)
        IndexError(index, count - 1);
    if (count == 0)
        return;
    Detach(index == -1 ? rows.back() : rows[static_cast<size_t>(index)]);
    Changed();
}

NodeRef MemoryHtmlEngine::InsertCell(const NodeRef& row, int index)
{
    xmlNodePtr node = Element(row);
    const auto cells = Cells(node);
    const int count = static_cast<int>(cells.size());
    if (index < -1 || index > count)
        IndexError(index, count);
    xmlNodePtr cell = xmlNewDocNode(m_document, nullptr, BAD_CAST "td", nullptr);
    m_detached.insert(cell);
    // The new cell is always a td; -1 or the count appends it, any other index puts it in front of
    // the cell at that index.
    LinkBefore(node, cell, index == -1 || index == count ? nullptr : cells[static_cast<size_t>(index)]);
    return Ref(cell);
}

void MemoryHtmlEngine::DeleteCell(const NodeRef& row, int index)
{
    const auto cells = Cells(Element(row));
    const int count = static_cast<int>(cells.size());
    if (index < -1 || index >= count)
        IndexError(index, count - 1);
    if (count == 0)
        return;
    Detach(index == -1 ? cells.back() : cells[static_cast<size_t>(index)]);
    Changed();
}

xmlNodePtr MemoryHtmlEngine::TableOf(xmlNodePtr row) const
{
    // A row counts as in a table only directly or through one section; otherwise RowIndex gives
    // -1.
    xmlNodePtr parent = row->parent;
    if (IsElement(parent, "table"))
        return parent;
    if ((IsElement(parent, "tbody") || IsElement(parent, "thead") || IsElement(parent, "tfoot")) &&
        IsElement(parent->parent, "table"))
        return parent->parent;
    return nullptr;
}

int MemoryHtmlEngine::RowIndex(const NodeRef& row)
{
    xmlNodePtr node = Element(row);
    xmlNodePtr table = TableOf(node);
    return table ? IndexIn(Rows(table), node) : -1;
}

int MemoryHtmlEngine::CellIndex(const NodeRef& cell)
{
    xmlNodePtr node = Element(cell);
    return IsElement(node->parent, "tr") ? IndexIn(Cells(node->parent), node) : -1;
}

Selection MemoryHtmlEngine::GetSelection()
{
    // A caret or node that left the tree no longer holds the selection.
    const auto inTree = [this](xmlNodePtr node) {
        for (; node; node = node->parent)
            if (node == reinterpret_cast<xmlNodePtr>(m_document))
                return true;
        return false;
    };
    // With no caret, or a caret whose node left the tree, the selection falls back to a text
    // selection on the body, or none when there is no body.
    if (m_caret.kind == SelectionKind::None || !inTree(m_caret.node)) {
        const NodeRef body = Body();
        return body ? Selection{SelectionKind::Text, body} : Selection{};
    }
    xmlNodePtr node = m_caret.node;
    // A caret inside a text node reports its parent element.
    if (m_caret.kind == SelectionKind::Text && node->type != XML_ELEMENT_NODE)
        node = node->parent;
    return Selection{m_caret.kind, Ref(node)};
}

void MemoryHtmlEngine::Select(const NodeRef& node, SelectMode mode)
{
    xmlNodePtr target = Node(node);
    Caret caret;
    caret.node = target;
    caret.kind = mode == SelectMode::Control ? SelectionKind::Control : SelectionKind::Text;
    caret.contents = mode == SelectMode::Contents;
    if (mode == SelectMode::CaretEnd)
        caret.offset = target->type == XML_TEXT_NODE ? static_cast<int>(Q(target->content).size()) : ChildCount(target);
    if (mode == SelectMode::CaretAfter && target->parent) {
        caret.node = target->parent;
        caret.offset = 1;
        // CaretAfter moves the caret to the parent, just past the node: a node that is the third
        // child gives offset 3.
        for (xmlNodePtr before = target->prev; before; before = before->prev)
            ++caret.offset;
    }
    m_caret = caret;
    if (m_listener)
        m_listener->SelectionChanged();
}

SelectedRows MemoryHtmlEngine::GetSelectedRows()
{
    // Only a selection of an element's whole contents can cover rows.
    if (m_caret.kind != SelectionKind::Text || !m_caret.contents)
        return {};
    xmlNodePtr node = m_caret.node;
    if (IsElement(node, "tr"))
        return {RowCoverage::WholeRows, Ref(node), Ref(node)};
    if (!IsElement(node, "tbody") && !IsElement(node, "thead") && !IsElement(node, "tfoot"))
        return {};
    std::vector<xmlNodePtr> rows;
    for (xmlNodePtr row = node->children; row; row = row->next)
        if (IsElement(row, "tr"))
            rows.push_back(row);
    if (rows.empty())
        return {};
    // A section's selection covers its first to its last direct tr child.
    return {RowCoverage::WholeRows, Ref(rows.front()), Ref(rows.back())};
}

QString MemoryHtmlEngine::GetSelectionHtml()
{
    if (m_caret.kind != SelectionKind::Text || !m_caret.contents)
        return QString();
    // A text node is written out itself; an element gives its inner markup.
    if (m_caret.node->type == XML_TEXT_NODE)
        return Serialize(m_document, m_caret.node);
    return GetText(Ref(m_caret.node), ElementText::InnerHtml);
}

void MemoryHtmlEngine::RemoveSelectedControls()
{
    if (m_caret.kind != SelectionKind::Control || !m_caret.node->parent)
        return;
    xmlNodePtr control = m_caret.node;
    xmlNodePtr parent = control->parent;
    int index = 0;
    // The caret lands in the parent at the removed control's former position.
    for (xmlNodePtr child = parent->children; child != control; child = child->next)
        ++index;
    Detach(control);
    Changed();
    m_caret = Caret{SelectionKind::Text, parent, index, false};
}

void MemoryHtmlEngine::PasteHtml(const QString& html)
{
    Selection selection = GetSelection();
    if (selection.kind != SelectionKind::Text)
        Fail(QStringLiteral("There is no text range to paste into."));
    if (m_caret.kind == SelectionKind::None) {
        m_caret = Caret{SelectionKind::Text, Node(selection.element), 0, false};
    }
    // A whole-contents selection is cleared first, so the paste replaces it.
    if (m_caret.contents) {
        while (m_caret.node->children)
            Detach(m_caret.node->children);
        m_caret = Caret{SelectionKind::Text, m_caret.node, 0, false};
    }
    xmlNodePtr parent = m_caret.node;
    xmlNodePtr before = nullptr;
    // Example: caret at 2 in "abcd" leaves "ab", puts a new "cd" node after it, and pastes between
    // the two.
    if (parent->type == XML_TEXT_NODE) {
        // Split the text at the caret and paste between the halves.
        const QString text = Q(parent->content);
        xmlNodeSetContent(parent, X(text.left(m_caret.offset).toUtf8()));
        before = xmlNewDocText(m_document, X(text.mid(m_caret.offset).toUtf8()));
        m_detached.insert(before);
        LinkBefore(parent->parent, before, parent->next);
        parent = parent->parent;
    } else {
        // Past the last child, ChildAt gives null and the paste appends.
        before = ChildAt(parent, m_caret.offset);
    }
    int index = 0;
    // The caret ends after the pasted nodes: 2 children in front of the paste point and 3 pasted
    // nodes give offset 5.
    for (xmlNodePtr child = parent->children; child && child != before; child = child->next)
        ++index;
    for (xmlNodePtr node : ParseFragment(html)) {
        LinkBefore(parent, node, before);
        ++index;
    }
    m_caret = Caret{SelectionKind::Text, parent, index, false};
    Changed();
}

unsigned MemoryHtmlEngine::QueryCommandStatus(int command)
{
    switch (command) {
    // Undo and redo are enabled only with a step waiting; any other command reports 0, meaning
    // unsupported.
    case Command::Undo: return kCommandSupported | (m_undo.empty() ? 0 : kCommandEnabled);
    case Command::Redo: return kCommandSupported | (m_redo.empty() ? 0 : kCommandEnabled);
    case Command::SetDirty: return kCommandSupported | kCommandEnabled;
    default: return 0;
    }
}

void MemoryHtmlEngine::ExecCommand(int command, const QVariant& argument)
{
    if (command == Command::SetDirty) {
        SetDirty(argument.toBool());
    } else if (command == Command::Undo && !m_undo.empty()) {
        Step step = m_undo.back();
        m_undo.pop_back();
        Swap(step);
        m_redo.push_back(step);
    } else if (command == Command::Redo && !m_redo.empty()) {
        Step step = m_redo.back();
        m_redo.pop_back();
        Swap(step);
        m_undo.push_back(step);
    } else if (!(QueryCommandStatus(command) & kCommandSupported)) {
        Fail(QStringLiteral("The command %1 is not supported.").arg(command), QStringLiteral("NotSupportedError"));
    }
}

QVariant MemoryHtmlEngine::QueryCommandValue(int command)
{
    // No command has a value here, so this always raises.
    Fail(QStringLiteral("The command %1 has no value.").arg(command), QStringLiteral("NotSupportedError"));
}

void MemoryHtmlEngine::RecordInsertion(const NodeRef& node, const NodeRef& parent)
{
    // Undo detaches the inserted node; redo links it back at the end of the parent, since no next
    // sibling is recorded.
    m_undo.push_back(Step{Node(parent), nullptr, Node(node), nullptr});
    m_redo.clear();
}

void MemoryHtmlEngine::BeginChange(const NodeRef& element)
{
    xmlNodePtr changed = Element(element);
    // A deep copy of the element before the change, kept detached, together with the element's
    // parent and next sibling as the place to restore it.
    xmlNodePtr before = xmlDocCopyNode(changed, m_document, 1);
    m_detached.insert(before);
    m_change = Step{changed->parent, changed->next, changed, before};
}

bool MemoryHtmlEngine::EndChange()
{
    if (!m_change)
        return true;
    Step step = *m_change;
    m_change.reset();
    // A change on an element outside the tree cannot be placed back, so the whole history is
    // dropped and false is returned.
    if (!step.parent) {
        m_undo.clear();
        m_redo.clear();
        return false;
    }
    if (step.shown->parent != step.parent)
        step.shown = nullptr;
    m_undo.push_back(step);
    m_redo.clear();
    return true;
}

void MemoryHtmlEngine::Swap(Step& step)
{
    // The restore point is the shown node if it is still in place, else the recorded next sibling
    // if it is still there, else the parent's end.
    xmlNodePtr at = step.shown && step.shown->parent == step.parent ? step.shown
                    : step.next && step.next->parent == step.parent ? step.next
                                                                     : nullptr;
    if (step.hidden)
        LinkBefore(step.parent, step.hidden, at);
    if (step.shown)
        Detach(step.shown);
    // Swapping the roles makes the same step reverse itself: undo shows the copy and hides the
    // edited element, and redo does the opposite.
    std::swap(step.shown, step.hidden);
    Changed();
}

}  // namespace Html
