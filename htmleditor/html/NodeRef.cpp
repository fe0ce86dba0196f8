/*
 * Implements the counted node handles and the registry that issues them. The registry keeps a weak
 * pointer per node id, so every Ref for a node whose handle is still alive returns that same
 * handle; when the last copy dies, the handle's destructor reports the id back to the registry,
 * which queues it for TakeReleased. A generation counter stamped into each handle lets IdOf reject
 * handles from a document replaced since they were made.
 */
#include "htmleditor/html/NodeRef.h"

#include "htmleditor/html/HtmlEngine.h"
#include "htmleditor/html/NodeRegistry.h"

namespace Html {

struct NodeRef::Handle {
    // Weak, so a handle that outlives its registry does not keep it alive; Engine then returns
    // null.
    std::weak_ptr<NodeRegistry> registry;
    unsigned generation;
    int id;
    NodeType type;
    QString tagName;

    Handle(std::weak_ptr<NodeRegistry> owner, unsigned documentGeneration, int nodeId, NodeType nodeType, QString tag)
        : registry(std::move(owner)), generation(documentGeneration), id(nodeId), type(nodeType), tagName(std::move(tag))
    {
    }
    // Not copyable: a node has one Handle, and NodeRef copies share it through the shared_ptr.
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle()
    {
        // When the registry is already gone, nothing is reported.
        if (auto owner = registry.lock())
            owner->Released(id, generation);
    }
};

IHtmlEngine* NodeRef::Engine() const
{
    if (!m_handle)
        return nullptr;
    auto owner = m_handle->registry.lock();
    return owner ? owner->Engine() : nullptr;
}

int NodeRef::Id() const { return m_handle ? m_handle->id : 0; }
NodeType NodeRef::Type() const { return m_handle ? m_handle->type : NodeType::Other; }
QString NodeRef::TagName() const { return m_handle ? m_handle->tagName : QString(); }

bool NodeRef::Is(const char* tagName) const
{
    // The stored name is upper case, so the caller must pass "TR", not "tr".
    return m_handle && m_handle->type == NodeType::Element && m_handle->tagName == QLatin1String(tagName);
}

bool NodeRef::operator==(const NodeRef& other) const
{
    // Two empty references are equal; an empty one never equals a non-empty one.
    if (!m_handle || !other.m_handle)
        return !m_handle && !other.m_handle;
    // Distinct Handle objects can still name the same node (after one was released and Ref made a
    // new one), so equality also holds for the same id, generation and registry; owner_before
    // compares ownership, which works even when the registry has expired.
    return m_handle == other.m_handle ||
           (m_handle->id == other.m_handle->id && m_handle->generation == other.m_handle->generation &&
            !m_handle->registry.owner_before(other.m_handle->registry) &&
            !other.m_handle->registry.owner_before(m_handle->registry));
}

NodeRef NodeRegistry::Ref(int id, NodeType type, const QString& tagName)
{
    // operator[] creates an empty slot for an id seen for the first time, which the lock below
    // treats like an expired one.
    auto& slot = m_live[id];
    if (auto existing = slot.lock())
        return NodeRef(existing);
    auto handle = std::make_shared<const NodeRef::Handle>(weak_from_this(), m_generation, id, type,
                                                          type == NodeType::Element ? tagName.toUpper() : QString());
    slot = handle;
    return NodeRef(handle);
}

int NodeRegistry::IdOf(const NodeRef& node) const
{
    if (!node.m_handle)
        throw EngineError(QStringLiteral("No node was given."), QStringLiteral("TypeError"));
    const auto owner = node.m_handle->registry.lock();
    if (owner.get() != this)
        throw EngineError(QStringLiteral("The node belongs to another document."), QStringLiteral("WrongDocumentError"));
    if (node.m_handle->generation != m_generation)
        throw EngineError(QStringLiteral("The node belongs to a document that was replaced."),
                          QStringLiteral("InvalidStateError"));
    return node.m_handle->id;
}

std::vector<int> NodeRegistry::TakeReleased()
{
    std::vector<int> ids;
    // Swapping hands over the queue and leaves it empty for the next round.
    ids.swap(m_released);
    return ids;
}

void NodeRegistry::NewDocument()
{
    // Bumping the generation makes every older handle fail in IdOf; clearing the slots lets the
    // new document's ids get fresh handles.
    ++m_generation;
    m_live.clear();
    m_released.clear();
}

void NodeRegistry::Released(int id, unsigned generation)
{
    // Releases of handles from an earlier document are ignored, so they never reach the new
    // document's queue.
    if (generation != m_generation)
        return;
    const auto it = m_live.find(id);
    // If Ref issued a new handle for the id before this destructor ran, the slot is live again and
    // the id is not released.
    if (it != m_live.end() && it->second.expired()) {
        m_live.erase(it);
        m_released.push_back(id);
    }
}

}  // namespace Html
