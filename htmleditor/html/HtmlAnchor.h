// A hyperlink: address, tooltip, visible text and colour.
#pragma once

#include "htmleditor/html/HtmlElement.h"

namespace Html {

class CHtmlAnchor : public CHtmlWrapper {
public:
    CHtmlAnchor() = default;
    // Empty unless `node` is an `a` element.
    explicit CHtmlAnchor(const NodeRef& node);
    explicit CHtmlAnchor(const CHtmlElement& element) : CHtmlAnchor(element.GetRef()) {}

    // The address as the attribute holds it, not resolved.
    CStringA GetHref() const;
    void SetHref(const char* href) const;
    CHtmlElement GetElement() const;
    CStringA GetTitle() const;
    void SetTitle(const char* title) const;
    CStringA GetText() const;
    void SetText(const char* text) const;
    // 0xRRGGBB from the inline style, -1 for none.
    int GetColor() const;
    // -1 removes the colour.
    void SetColor(int color) const;

private:
    void Check() const;
};

}  // namespace Html
