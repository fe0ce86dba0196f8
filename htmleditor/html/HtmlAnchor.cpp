/*
 * Wraps an engine node as a hyperlink. Every accessor calls Check first, so an empty wrapper
 * raises before any engine call. The address is read raw through the attribute helper. Title and
 * text are delegated to CHtmlElement. The colour lives in the inline style, parsed to an int when
 * read and formatted back when set.
 */
#include "htmleditor/html/HtmlAnchor.h"

#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/HtmlStyle.h"
#include "htmleditor/html/HtmlValues.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlAnchor";
}  // namespace

CHtmlAnchor::CHtmlAnchor(const NodeRef& node) : CHtmlWrapper(node, node.Is("A")) {}

void CHtmlAnchor::Check() const
{
    if (IsEmpty())
        KV_HTML_RAISE("Failed to retrieve IHTMLAnchorElement interface.");
}

CStringA CHtmlAnchor::GetHref() const
{
    Check();
    // As written: a relative or mail address must come back unchanged, or
    // writing it back would change the link.
    return Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "href", "Failed to get anchor href property."));
}

void CHtmlAnchor::SetHref(const char* href) const
{
    Check();
    // Goes through SetAttributeText, so an empty or blank address removes the attribute instead of
    // writing href="".
    KV_HTML_SET_ATTRIBUTE(m_node, "href", href, "Failed to set anchor href property, value:\t %s");
}

CHtmlElement CHtmlAnchor::GetElement() const
{
    Check();
    return CHtmlElement(m_node);
}

// These four go through GetElement, which runs Check first.
CStringA CHtmlAnchor::GetTitle() const { return GetElement().GetTitle(); }
void CHtmlAnchor::SetTitle(const char* title) const { GetElement().SetTitle(title); }
CStringA CHtmlAnchor::GetText() const { return GetElement().GetInnerText(); }
void CHtmlAnchor::SetText(const char* text) const { GetElement().SetInnerText(text); }

int CHtmlAnchor::GetColor() const
{
    Check();
    CStringA color;
    CHtmlStyle(m_node).GetAttribute(StyleColor, color);
    // An absent colour property leaves color empty before it is parsed.
    return Values::ParseStyleColor(color);
}

void CHtmlAnchor::SetColor(int color) const
{
    Check();
    const CHtmlStyle style(m_node);
    // -1 removes the style property rather than writing a colour value.
    if (color == -1)
        style.RemoveAttribute(StyleColor);
    else
        style.SetAttribute(StyleColor, Values::FormatColor(color));
}

}  // namespace Html
