// Any element of the designer's document: tag, title, text and markup, and
// the size and margin attributes.
#pragma once

#include "htmleditor/html/HtmlNode.h"
#include "platform/win32/CStringT.h"

namespace Html {

// Attributes read and removed through CHtmlElement.
enum ElementAttribute { AttrVSpace = 0, AttrHSpace = 1, AttrWidth = 2, AttrHeight = 3 };

class CHtmlElement : public CHtmlWrapper {
public:
    CHtmlElement() = default;
    // Empty unless `node` is an element.
    explicit CHtmlElement(const NodeRef& node);

    CStringA GetTagName() const;
    // This element or its nearest ancestor with the tag name (trimmed,
    // compared without regard to case); empty when there is none.
    CHtmlElement FindAncestor(const char* tagName) const;

    CStringA GetTitle() const;
    void SetTitle(const char* title) const;
    CStringA GetInnerText() const;
    void SetInnerText(const char* text) const;
    CStringA GetInnerHtml() const;
    void SetInnerHtml(const char* html) const;

    CHtmlNode GetNode() const;

    // True with the value when the attribute has a non-empty value.
    bool GetAttribute(ElementAttribute attribute, CStringA& value) const;
    void RemoveAttribute(ElementAttribute attribute) const;

    static const char* AttributeName(int attribute);

private:
    void Check() const;
};

}  // namespace Html
