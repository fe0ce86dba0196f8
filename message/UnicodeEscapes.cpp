#include "message/UnicodeEscapes.h"

#include "base/StrFormat.h"

namespace {

bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c <= 0xDBFF; }
bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c <= 0xDFFF; }

}  // namespace

CStringW EncodeHtmlCharRefs(const CStringW& text)
{
    CStringW result;
    const std::u16string& units = text.str();
    for (size_t i = 0; i < units.size(); ++i) {
        const char16_t c = units[i];
        if (c <= 126) {
            result.AppendChar(c);
            continue;
        }
        unsigned codePoint = c;
        if (IsHighSurrogate(c) && i + 1 < units.size() && IsLowSurrogate(units[i + 1])) {
            // Example: U+1F600 arrives as D83D DE00; ((0xD83D - 0xD800) << 10) is 0xF400, plus
            // 0x200 plus 0x10000 gives 0x1F600, and i then skips the low unit.
            codePoint = 0x10000 + ((static_cast<unsigned>(c) - 0xD800) << 10) + (units[i + 1] - 0xDC00u);
            ++i;
        }
        result += StrFormat(u"&#x%04X;", codePoint);
    }
    return result;
}

CStringW EncodeRtfUnicode(const CStringW& text)
{
    CStringW result;
    for (char16_t c : text.str()) {
        if (c <= 126)
            result.AppendChar(c);
        else
            result += StrFormat(u"\\u%u?", static_cast<unsigned>(c));
    }
    return result;
}
