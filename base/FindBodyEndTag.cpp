#include "base/FindBodyEndTag.h"

#include "base/UnitSearch.h"
#include "platform/win32/CStringT.h"

int FindBodyEndTag(const WCHAR* text)
{
    return FindBodyEndTag(std::u16string_view(text, Platform::StrLen(text)));
}

int FindBodyEndTag(std::u16string_view text)
{
    static constexpr char16_t kTag[] = u"</body>";
    constexpr size_t kTagLength = 7;
    // Only a "<" can start the tag; a zero ends the text.
    static constexpr char16_t kStops[] = {u'<', u'\0'};
    for (size_t i = UnitSearch::FirstOf(text, 0, kStops); i < text.size() && text[i] != 0;
         i = UnitSearch::FirstOf(text, i + 1, kStops)) {
        if (text.size() - i < kTagLength)
            return -1;
        size_t k = 1;
        // Only ASCII letters fold; any unit above 0x7F (and a zero) differs
        // from the tag.
        while (k < kTagLength && Platform::FoldAsciiLower(text[i + k]) == kTag[k])
            ++k;
        if (k == kTagLength)
            return static_cast<int>(i);
    }
    return -1;
}
