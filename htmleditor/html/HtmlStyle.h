// Three properties of an element's inline style: where the editor keeps a
// link's colour and the sizes of pictures and tables.
#pragma once

#include "htmleditor/html/HtmlElement.h"
#include "htmleditor/html/HtmlSize.h"
#include "htmleditor/html/HtmlWrapper.h"
#include "platform/win32/CStringT.h"

namespace Html {

enum StyleAttribute { StyleHeight = 0, StyleWidth = 1, StyleColor = 2 };

class CHtmlStyle : public CHtmlWrapper {
public:
    CHtmlStyle() = default;
    // The inline style of an element; raises "Failed to retrieve IHTMLElement
    // interface." when `element` is no element.
    explicit CHtmlStyle(const NodeRef& element);

    // False (value untouched) when the property is not set.
    bool GetAttribute(StyleAttribute attribute, CStringA& value) const;
    // A width or height given as a bare number is taken as pixels.
    void SetAttribute(StyleAttribute attribute, const char* value) const;
    void RemoveAttribute(StyleAttribute attribute) const;

    static const char* AttributeName(int attribute);

private:
    void Check() const;
    // Takes away a style attribute left with no property.
    void RemoveIfEmpty() const;
};

// The width or height of a picture or table, written where the editor keeps
// it: in the style; an empty size takes away the style property and the
// element's own attribute, so that the element is left with no size.
void SetElementSize(const CHtmlElement& element, StyleAttribute style, ElementAttribute attribute,
                    const CHtmlSize& size);

}  // namespace Html
