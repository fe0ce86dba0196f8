// Three properties of an element's inline style: where the editor keeps a
// link's colour and the sizes of pictures and tables.
#pragma once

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

}  // namespace Html
