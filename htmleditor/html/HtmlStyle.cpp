/*
 * CHtmlStyle reads and writes the height, width and color properties of an element's inline style
 * through engine calls. Each call checks the wrapper first and raises when it is empty. Writes and
 * removals finish with RemoveIfEmpty, so that a style with no properties left does not stay on the
 * element. SetElementSize chooses between writing the style property and clearing both the style
 * property and the matching element attribute.
 */
#include "htmleditor/html/HtmlStyle.h"

#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/HtmlValues.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlStyle";

// True only for a non-empty run of ASCII digits: "120" is bare, but "12.5", "-3", "50%" and "" are
// not, so only the first gets a unit added.
bool IsBareNumber(const char* value)
{
    if (!value || !*value)
        return false;
    for (const char* p = value; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return true;
}
}  // namespace

CHtmlStyle::CHtmlStyle(const NodeRef& element) : CHtmlWrapper(element, element.IsElement())
{
    if (IsEmpty())
        KV_HTML_RAISE("Failed to retrieve IHTMLElement interface.");
}

void CHtmlStyle::Check() const
{
    if (IsEmpty())
        KV_HTML_RAISE("Failed to retreive IHTMLStyle interface.");
}

const char* CHtmlStyle::AttributeName(int attribute)
{
    switch (attribute) {
    case StyleHeight: return "height";
    case StyleWidth: return "width";
    case StyleColor: return "color";
    // An unknown attribute value gives an empty property name, and that name is then passed to the
    // engine calls.
    default: return "";
    }
}

bool CHtmlStyle::GetAttribute(StyleAttribute attribute, CStringA& value) const
{
    Check();
    const QString read =
        KV_HTML_CALL(m_node, "Failed to get style attribute.", engine.GetStyle(m_node, AttributeName(attribute)));
    // An empty read counts as unset, and `value` keeps whatever it held.
    if (read.isEmpty())
        return false;
    value = Detail::FromEngine(read);
    return true;
}

void CHtmlStyle::SetAttribute(StyleAttribute attribute, const char* value) const
{
    Check();
    const char* name = AttributeName(attribute);
    // A length without unit is pixels to the editor; standards-mode CSS
    // would drop it.
    CStringA text(value ? value : "");
    // Example: width "120" becomes "120px", while color "123" is left as it is; an empty text
    // stays empty.
    if (attribute != StyleColor && IsBareNumber(text))
        text += "px";
    KV_HTML_CALL(m_node, StrFormat("Failed to set style attribute (%s=%s).", name, value),
                 engine.SetStyle(m_node, name, Detail::ToEngine(text)));
    // An empty value can leave style="" on the element, so the attribute is checked for removal.
    if (text.IsEmpty())
        RemoveIfEmpty();
}

void CHtmlStyle::RemoveAttribute(StyleAttribute attribute) const
{
    Check();
    const char* name = AttributeName(attribute);
    KV_HTML_CALL(m_node, StrFormat("Failed to remove style attribute (%s).", name), engine.RemoveStyle(m_node, name));
    RemoveIfEmpty();
}

void CHtmlStyle::RemoveIfEmpty() const
{
    // The engine keeps style="" once its last property is gone; the saved
    // template gets no empty attribute.
    const char* failure = "Failed to remove html attribute (style).";
    // When the attribute is absent, the fallback "x" is non-empty and no removal is made; only a
    // present attribute holding nothing but whitespace is removed.
    if (KV_HTML_CALL(m_node, failure, engine.GetAttribute(m_node, "style")).value_or(QStringLiteral("x")).trimmed().isEmpty())
        KV_HTML_CALL(m_node, failure, engine.RemoveAttribute(m_node, "style"));
}

void SetElementSize(const CHtmlElement& element, StyleAttribute style, ElementAttribute attribute,
                    const CHtmlSize& size)
{
    const CStringA text = Values::SizeText(size);
    const CHtmlStyle inlineStyle(element.GetRef());
    // A non-empty size is written to the style only, and the element's own attribute is left as it
    // is.
    if (!text.IsEmpty()) {
        inlineStyle.SetAttribute(style, text);
        return;
    }
    // On clearing, both places are emptied, so that neither the attribute nor the style still
    // gives a size.
    element.RemoveAttribute(attribute);
    inlineStyle.RemoveAttribute(style);
}

}  // namespace Html
