// Base of the element wrappers: one handle on one engine node. A wrapper
// made from a node of the wrong kind is empty; every operation on an empty
// wrapper raises its class's interface text before the engine is called.
#pragma once

#include "htmleditor/html/NodeRef.h"

namespace Html {

class CHtmlWrapper {
public:
    virtual ~CHtmlWrapper() = default;

    bool IsEmpty() const { return m_node.IsEmpty(); }
    const NodeRef& GetRef() const { return m_node; }

protected:
    CHtmlWrapper() = default;
    // Keeps `node` when `accepted`, else stays empty.
    CHtmlWrapper(const NodeRef& node, bool accepted) : m_node(accepted ? node : NodeRef()) {}

    NodeRef m_node;
};

}  // namespace Html
