// The engine side of NodeRef: hands out one shared handle per node id, tells
// the engine which ids no handle uses any more, and makes every handle of a
// replaced document stale.
#pragma once

#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "htmleditor/html/NodeRef.h"

namespace Html {

class NodeRegistry : public std::enable_shared_from_this<NodeRegistry> {
public:
    explicit NodeRegistry(IHtmlEngine* engine) : m_engine(engine) {}

    // The handle of node `id` of the current document (the existing one when
    // a handle on it is alive).
    NodeRef Ref(int id, NodeType type, const QString& tagName);

    // The id behind `node`; raises EngineError when the handle is empty,
    // belongs to another engine or to a document replaced since.
    int IdOf(const NodeRef& node) const;

    // Ids whose last handle died since the last call, of the current document.
    std::vector<int> TakeReleased();

    // A new document: every existing handle goes stale.
    void NewDocument();

    IHtmlEngine* Engine() const { return m_engine; }

private:
    friend struct NodeRef::Handle;
    void Released(int id, unsigned generation);

    IHtmlEngine* m_engine;
    unsigned m_generation = 0;
    std::unordered_map<int, std::weak_ptr<const NodeRef::Handle>> m_live;
    std::vector<int> m_released;
};

}  // namespace Html
