/*
 * Wraps any node for tree edits and raises when a handle is empty. The constructor runs Check, so
 * a CHtmlNode built from a handle is never empty. Result turns an empty handle from the engine
 * into an invalid-result raise with the call's failure text. AppendChild and InsertBefore check
 * their argument nodes before the engine is called.
 */
#include "htmleditor/html/HtmlNode.h"

#include "htmleditor/html/HtmlCall.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlNode";
constexpr const char* kInterfaceText = "Failed to retrieve IHTMLDOMNode interface.";

CHtmlNode Result(const NodeRef& node, const char* failureText)
{
    if (node.IsEmpty())
        KV_HTML_INVALID_RESULT(failureText);
    return CHtmlNode(node);
}
}  // namespace

// Passes true where the element and image wrappers pass their node-type test.
CHtmlNode::CHtmlNode(const NodeRef& node) : CHtmlWrapper(node, true)
{
    Check();
}

void CHtmlNode::Check() const
{
    if (IsEmpty())
        KV_HTML_RAISE(kInterfaceText);
}

CHtmlNode CHtmlNode::RemoveNode() const
{
    Check();
    constexpr const char* text = "Failed to remove node.";
    return Result(KV_HTML_CALL(m_node, text, engine.RemoveNode(m_node)), text);
}

CHtmlNode CHtmlNode::GetParentNode() const
{
    Check();
    constexpr const char* text = "Failed to get parent node IHTMLDOMNode interface.";
    return Result(KV_HTML_CALL(m_node, text, engine.ParentNode(m_node)), text);
}

CHtmlNode CHtmlNode::AppendChild(const CHtmlNode& child) const
{
    Check();
    child.Check();
    constexpr const char* text = "Failed to append child node.";
    return Result(KV_HTML_CALL(m_node, text, engine.AppendChild(m_node, child.m_node)), text);
}

CHtmlNode CHtmlNode::InsertBefore(const CHtmlNode& child, const CHtmlNode& before) const
{
    Check();
    child.Check();
    before.Check();
    constexpr const char* text = "Failed to insert child node.";
    return Result(KV_HTML_CALL(m_node, text, engine.InsertBefore(m_node, child.m_node, before.m_node)), text);
}

}  // namespace Html
