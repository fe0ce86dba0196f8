// Tree operations on any node of the designer's document.
#pragma once

#include "htmleditor/html/HtmlWrapper.h"

namespace Html {

class CHtmlNode : public CHtmlWrapper {
public:
    CHtmlNode() = default;
    // Raises "Failed to retrieve IHTMLDOMNode interface." for an empty handle.
    explicit CHtmlNode(const NodeRef& node);

    // Takes the node and its subtree out of the tree; it lives on while
    // referenced.
    CHtmlNode RemoveNode() const;
    CHtmlNode GetParentNode() const;
    // Moves `child` to the end of this node's children.
    CHtmlNode AppendChild(const CHtmlNode& child) const;
    // Moves `child` in front of `before`, one of this node's children.
    CHtmlNode InsertBefore(const CHtmlNode& child, const CHtmlNode& before) const;

private:
    void Check() const;
};

}  // namespace Html
