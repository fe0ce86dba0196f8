/*
 * Wraps one element node and reads or changes its tag, title, text, markup and a few numeric
 * attributes through the engine. The constructor keeps the handle only when it is an element, and
 * every method calls Check, so an empty wrapper raises before any engine call. Engine calls go
 * through KV_HTML_CALL with the node and a failure text; some texts are formatted with the value
 * or the attribute name.
 */
#include "htmleditor/html/HtmlElement.h"

#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlElement";
constexpr const char* kInterfaceText = "Failed to retrieve IHTMLElement interface.";
}  // namespace

CHtmlElement::CHtmlElement(const NodeRef& node) : CHtmlWrapper(node, node.IsElement()) {}

void CHtmlElement::Check() const
{
    if (IsEmpty())
        KV_HTML_RAISE(kInterfaceText);
}

// An unknown number gives an empty name, which callers then pass to the engine as it is.
const char* CHtmlElement::AttributeName(int attribute)
{
    switch (attribute) {
    case AttrVSpace: return "vspace";
    case AttrHSpace: return "hspace";
    case AttrWidth: return "width";
    case AttrHeight: return "height";
    default: return "";
    }
}

CStringA CHtmlElement::GetTagName() const
{
    Check();
    return Detail::FromEngine(m_node.TagName());
}

CHtmlElement CHtmlElement::FindAncestor(const char* tagName) const
{
    Check();
    // A null tag name is treated as empty, and spaces are trimmed from both ends, so " TD "
    // matches a td element.
    CStringA wanted(tagName ? tagName : "");
    wanted.TrimRight(' ').TrimLeft(' ');
    constexpr const char* text = "Failed to get html element tag name.";
    // The walk starts at this element, so the element can match itself. It follows ParentElement
    // until the engine gives an empty handle; for a span inside a td, FindAncestor("td") returns
    // the td.
    NodeRef current = m_node;
    while (!current.IsEmpty()) {
        if (Detail::FromEngine(current.TagName()).CompareNoCase(wanted) == 0)
            return CHtmlElement(current);
        current = KV_HTML_CALL(current, text, engine.ParentElement(current));
    }
    return CHtmlElement();
}

CStringA CHtmlElement::GetTitle() const
{
    Check();
    return Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "title", "Failed to get html element title."));
}

void CHtmlElement::SetTitle(const char* title) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "title", title, "Failed to set html element title, value:\t %s");
}

CStringA CHtmlElement::GetInnerText() const
{
    Check();
    return Detail::FromEngine(
        KV_HTML_CALL(m_node, "Failed to get html element inner text.", engine.GetText(m_node, ElementText::InnerText)));
}

void CHtmlElement::SetInnerText(const char* text) const
{
    Check();
    KV_HTML_CALL(m_node, StrFormat("Failed to set html element inner text, value:\t %s", text),
                 engine.SetText(m_node, ElementText::InnerText, Detail::ToEngine(text)));
}

CStringA CHtmlElement::GetInnerHtml() const
{
    Check();
    return Detail::FromEngine(
        KV_HTML_CALL(m_node, "Failed to get html element innerHtml.", engine.GetText(m_node, ElementText::InnerHtml)));
}

void CHtmlElement::SetInnerHtml(const char* html) const
{
    Check();
    KV_HTML_CALL(m_node, StrFormat("Failed to set html element innerHtml (%s).", html),
                 engine.SetText(m_node, ElementText::InnerHtml, Detail::ToEngine(html)));
}

CHtmlNode CHtmlElement::GetNode() const
{
    Check();
    return CHtmlNode(m_node);
}

bool CHtmlElement::GetAttribute(ElementAttribute attribute, CStringA& value) const
{
    Check();
    const char* name = AttributeName(attribute);
    const auto read = KV_HTML_CALL(m_node, StrFormat("Failed to get html attribute (%s).", name),
                                   engine.GetAttribute(m_node, name));
    // An absent attribute and an empty value both give false and leave `value` unchanged.
    if (!read || read->isEmpty())
        return false;
    value = Detail::FromEngine(*read);
    return true;
}

void CHtmlElement::RemoveAttribute(ElementAttribute attribute) const
{
    Check();
    const char* name = AttributeName(attribute);
    KV_HTML_CALL(m_node, StrFormat("Failed to remove html attribute (%s).", name), engine.RemoveAttribute(m_node, name));
}

}  // namespace Html
