/*
 * Wraps an img element: its source, tooltip, border, margins, alignment and size, read and written
 * through the engine. The constructor keeps only IMG nodes, and each method calls Check first.
 * Alignment words sit in kAlignWords at the index of their ImageAlign value, with the empty word
 * at ImageAlignNone. Margins and sizes are parsed through Values, and sizes prefer the inline
 * style over the attribute.
 */
#include "htmleditor/html/HtmlImage.h"

#include <QUrl>

#include "base/StrFormat.h"
#include "htmleditor/html/HtmlCall.h"
#include "htmleditor/html/HtmlValues.h"

namespace Html {

namespace {
constexpr const char* kModule = "HtmlImage";
// The order must follow ImageAlign: GetAlign returns the index of the matching word, and AlignWord
// indexes by the enum value.
constexpr const char* kAlignWords[] = {"",      "absbottom", "absmiddle", "baseline", "bottom",
                                       "left",  "middle",    "right",     "texttop",  "top"};
}  // namespace

CHtmlImage::CHtmlImage(const NodeRef& node) : CHtmlWrapper(node, node.Is("IMG")) {}

void CHtmlImage::Check() const
{
    if (IsEmpty())
        KV_HTML_RAISE("Failed to retrieve IHTMLImgElement interface.");
}

const char* CHtmlImage::AlignWord(int align)
{
    // Only 1 through ImageAlignTop map to a word; 0 and out-of-range values give the empty word.
    return align > 0 && align <= ImageAlignTop ? kAlignWords[align] : "";
}

CStringA CHtmlImage::GetSrc() const
{
    Check();
    const QString src = KV_HTML_CALL(m_node, "Failed to get image src property.", engine.GetUrl(m_node, "src"));
    // The engine percent-encodes every byte of a path outside ASCII; a
    // local path must come back as the user wrote it.
    if (src.startsWith(QLatin1String("file:"), Qt::CaseInsensitive))
        return Detail::FromEngine(QUrl::fromPercentEncoding(src.toUtf8()));
    // Other addresses only get %20 turned back into spaces, so "a%20b.png" reads as "a b.png"
    // while any other escapes stay as they are.
    CStringA text = Detail::FromEngine(src);
    text.Replace("%20", " ");
    return text;
}

void CHtmlImage::SetSrc(const char* src) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "src", src, "Failed to set image src property, value:\t %s");
}

CStringA CHtmlImage::GetAlt() const
{
    Check();
    return Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "alt", "Failed to get image alt property."));
}

void CHtmlImage::SetAlt(const char* alt) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "alt", alt, "Failed to set image alt property, value:\t %s");
}

CStringA CHtmlImage::GetBorder() const
{
    Check();
    return Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "border", "Failed to get image border."));
}

void CHtmlImage::SetBorder(const char* border) const
{
    Check();
    KV_HTML_SET_ATTRIBUTE(m_node, "border", border, "Failed to set image border, value:\t %s");
}

CStringA CHtmlImage::GetMargin(const char* name, const char* failureText) const
{
    Check();
    const auto value = Values::NonNegativeInteger(KV_HTML_CALL(m_node, failureText, engine.GetAttribute(m_node, name)));
    // Any value that NonNegativeInteger rejects, and any value above 0x7FFFFFFF, reads as "0".
    return StrFormat("%d", value && *value <= 0x7FFFFFFF ? static_cast<int>(*value) : 0);
}

void CHtmlImage::SetMargin(ElementAttribute attribute, const char* value, const char* failureFormat) const
{
    Check();
    // A null or empty value removes the attribute through the element wrapper instead of writing
    // one.
    if (!value || !*value) {
        GetElement().RemoveAttribute(attribute);
        return;
    }
    const char* name = CHtmlElement::AttributeName(attribute);
    // Text that ScanInt cannot read yields its default 0. The failure text shows the number as
    // parsed, so "-5" is reported as -5 but written as 0.
    const int number = Values::ScanInt(value, 0);
    // An unsigned attribute: a negative number writes the default.
    KV_HTML_CALL(m_node, StrFormat(failureFormat, number),
                 engine.SetAttribute(m_node, name, QString::number(number < 0 ? 0 : number)));
}

CStringA CHtmlImage::GetVSpace() const { return GetMargin("vspace", "Failed to get image vertical margin."); }
CStringA CHtmlImage::GetHSpace() const { return GetMargin("hspace", "Failed to get image horizontal space."); }

void CHtmlImage::SetVSpace(const char* vspace) const
{
    SetMargin(AttrVSpace, vspace, "Failed to set image vertical margin, value:\t %d");
}

void CHtmlImage::SetHSpace(const char* hspace) const
{
    SetMargin(AttrHSpace, hspace, "Failed to set image horizontal margin, value:\t %d");
}

ImageAlign CHtmlImage::GetAlign() const
{
    Check();
    const CStringA align = Detail::FromEngine(KV_HTML_ATTRIBUTE(m_node, "align", "Failed to get image align."));
    // The loop starts at index 1, so the empty word never matches. The comparison ignores case,
    // and an unmatched word reads as ImageAlignNone.
    for (int i = ImageAlignAbsBottom; i <= ImageAlignTop; ++i)
        if (align.CompareNoCase(kAlignWords[i]) == 0)
            return static_cast<ImageAlign>(i);
    return ImageAlignNone;
}

void CHtmlImage::SetAlign(int align) const
{
    Check();
    const char* word = AlignWord(align);
    KV_HTML_SET_ATTRIBUTE(m_node, "align", word, "Failed to set image align, value:\t %s");
}

CHtmlSize CHtmlImage::GetSize(StyleAttribute style, ElementAttribute attribute) const
{
    Check();
    CStringA text;
    // When neither the style nor the attribute has a value, ParseSize gets an empty text.
    if (!GetStyle().GetAttribute(style, text))
        GetElement().GetAttribute(attribute, text);
    return Values::ParseSize(text, true);
}

CHtmlSize CHtmlImage::GetWidth() const { return GetSize(StyleWidth, AttrWidth); }
CHtmlSize CHtmlImage::GetHeight() const { return GetSize(StyleHeight, AttrHeight); }
// Writing goes through SetElementSize on the element wrapper, with both the style name and the
// attribute name.
void CHtmlImage::SetWidth(const CHtmlSize& size) const { SetElementSize(GetElement(), StyleWidth, AttrWidth, size); }

void CHtmlImage::SetHeight(const CHtmlSize& size) const
{
    SetElementSize(GetElement(), StyleHeight, AttrHeight, size);
}

CHtmlElement CHtmlImage::GetElement() const
{
    Check();
    return CHtmlElement(m_node);
}

CHtmlNode CHtmlImage::GetNode() const
{
    Check();
    return CHtmlNode(m_node);
}

CHtmlStyle CHtmlImage::GetStyle() const
{
    Check();
    return CHtmlStyle(m_node);
}

}  // namespace Html
