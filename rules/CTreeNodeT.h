// A reference-counted tree node holding one item and its children in order.
#pragma once

#include <vector>

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"

// A reference-counted tree node. GetItem returns a copy of the stored item. AddChild appends
// children in call order and keeps every pointer it is given, null or repeated, without checking
// it.
template <class Node, class Item>
class CTreeNodeT : public CRefCountedT<FreeThreadedModel> {
public:
    using Children = std::vector<CRefCountPtr<Node>>;

    CTreeNodeT() = default;
    explicit CTreeNodeT(const Item& item) : m_item(item) {}
    ~CTreeNodeT() override = default;

    Item GetItem() const { return m_item; }
    void AddChild(const CRefCountPtr<Node>& child) { m_children.push_back(child); }
    const Children& GetChildren() const { return m_children; }

private:
    Item m_item;
    Children m_children;
};
