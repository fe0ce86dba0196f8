// A picture: source, tooltip, border, margins, alignment and size.
#pragma once

#include "htmleditor/html/HtmlElement.h"
#include "htmleditor/html/HtmlSize.h"
#include "htmleditor/html/HtmlStyle.h"

namespace Html {

enum ImageAlign {
    ImageAlignNone = 0,
    ImageAlignAbsBottom,
    ImageAlignAbsMiddle,
    ImageAlignBaseline,
    ImageAlignBottom,
    ImageAlignLeft,
    ImageAlignMiddle,
    ImageAlignRight,
    ImageAlignTextTop,
    ImageAlignTop,
};

class CHtmlImage : public CHtmlWrapper {
public:
    CHtmlImage() = default;
    // Empty unless `node` is an `img` element.
    explicit CHtmlImage(const NodeRef& node);
    explicit CHtmlImage(const CHtmlElement& element) : CHtmlImage(element.GetRef()) {}

    // The resolved address; a file: address comes back fully decoded.
    CStringA GetSrc() const;
    void SetSrc(const char* src) const;
    CStringA GetAlt() const;
    void SetAlt(const char* alt) const;
    CStringA GetBorder() const;
    void SetBorder(const char* border) const;
    CStringA GetVSpace() const;
    // Empty text removes the attribute.
    void SetVSpace(const char* vspace) const;
    CStringA GetHSpace() const;
    void SetHSpace(const char* hspace) const;
    ImageAlign GetAlign() const;
    void SetAlign(int align) const;
    // Inline style first, else the attribute.
    CHtmlSize GetWidth() const;
    CHtmlSize GetHeight() const;
    void SetWidth(const CHtmlSize& size) const;
    void SetHeight(const CHtmlSize& size) const;

    CHtmlElement GetElement() const;
    CHtmlNode GetNode() const;
    CHtmlStyle GetStyle() const;

    static const char* AlignWord(int align);

private:
    void Check() const;
    CStringA GetMargin(const char* name, const char* failureText) const;
    void SetMargin(ElementAttribute attribute, const char* value, const char* failureFormat) const;
    CHtmlSize GetSize(StyleAttribute style, ElementAttribute attribute) const;
};

}  // namespace Html
