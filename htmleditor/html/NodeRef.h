// A counted handle on one node of an HTML engine's document. Copies share
// the handle; the engine keeps the node alive (also out of the tree) while
// any handle on it exists. A handle may be empty, and it goes stale when its
// engine loads another document or is destroyed: calls through a stale
// handle fail with an EngineError.
#pragma once

#include <memory>

#include <QString>

namespace Html {

class IHtmlEngine;
class NodeRegistry;

enum class NodeType { Element, Text, Comment, Document, Other };

class NodeRef {
public:
    NodeRef() = default;

    bool IsEmpty() const { return !m_handle; }
    explicit operator bool() const { return !IsEmpty(); }

    // Null when empty or when the engine is gone.
    IHtmlEngine* Engine() const;
    int Id() const;
    NodeType Type() const;
    // Upper case for elements ("TD"), empty for other nodes.
    QString TagName() const;
    bool IsElement() const { return Type() == NodeType::Element; }
    // True for an element with this (upper-case) tag name.
    bool Is(const char* tagName) const;

    // The same node of the same engine and document.
    bool operator==(const NodeRef& other) const;

private:
    friend class NodeRegistry;
    struct Handle;
    explicit NodeRef(std::shared_ptr<const Handle> handle) : m_handle(std::move(handle)) {}
    std::shared_ptr<const Handle> m_handle;
};

}  // namespace Html
