/*
 * Pure helpers for a template pair's text: checking {rt} blocks, bytes for the plain-text file,
 * the window title, and plain text turned into HTML.
 */
#include "htmleditor/TemplateText.h"

#include "base/KvFsPathT.h"
#include "base/StrFormat.h"

bool AreRemoveTextTagsBalanced(std::u16string_view text)
{
    int depth = 0;
    bool fault = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // Example: "{rt}{rt}" takes depth to 2 and faults; a lone "{/rt}" takes it to -1. The
        // closer is matched when its '}' is reached.
        if (text.substr(i, 4) == u"{rt}" && ++depth > 1)
            fault = true;
        // A '}' closer than five characters to the start closes nothing.
        if (text[i] == u'}' && i >= 4 && text.substr(i - 4, 4) == u"{/rt" && --depth < 0)
            fault = true;
    }
    return !fault && depth == 0;
}

std::vector<BYTE> TextTemplateBytes(std::u16string_view text)
{
    // The FF FE mark comes first, then each unit low byte before high byte.
    std::vector<BYTE> bytes{0xFF, 0xFE};
    bytes.reserve(2 + text.size() * 2);
    const auto put = [&bytes](char16_t unit) {
        bytes.push_back(static_cast<BYTE>(unit & 0xFF));
        bytes.push_back(static_cast<BYTE>(unit >> 8));
    };
    for (char16_t unit : text) {
        put(unit);
        // Example: "a\rb" gives FF FE 61 00 0D 00 0A 00 62 00.
        if (unit == u'\r')
            put(u'\n');
    }
    return bytes;
}

CStringA TemplatePairTitle(const CStringA& htmlPath, const CStringA& textPath, const CStringA& untitled)
{
    if (htmlPath.IsEmpty() && textPath.IsEmpty())
        return untitled;
    // Only the file names are shown; an empty path gives an empty name on its side of " - ".
    return StrFormat("%s - %s", KvFsPathA(htmlPath).GetFileName(), KvFsPathA(textPath).GetFileName());
}

std::u16string PlainTextToHtml(std::u16string_view text)
{
    std::u16string html;
    html.reserve(text.size());
    for (char16_t unit : text) {
        switch (unit) {
        case u'<': html += u"&lt;"; break;
        case u'>': html += u"&gt;"; break;
        case u'&': html += u"&amp;"; break;
        // Only CR becomes "<br>"; an LF passes through unchanged.
        case u'\r': html += u"<br>"; break;
        default: html += unit;
        }
    }
    return html;
}
