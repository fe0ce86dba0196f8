#include "base/FindBodyEndTag.h"

#include "platform/win32/CStringT.h"

int FindBodyEndTag(const WCHAR* text)
{
    static constexpr char16_t kTag[] = u"</body>";
    constexpr size_t kTagLength = 7;
    if (!text)
        return -1;
    // One pass, without measuring the text first: the terminating zero
    // differs from every unit of the tag, so a comparison stops at it.
    for (size_t i = 0; text[i] != 0; ++i) {
        if (text[i] != u'<' || text[i + 1] != u'/')
            continue;
        size_t k = 2;
        // Only ASCII letters fold; any unit above 0x7F differs from the tag.
        while (k < kTagLength && Platform::FoldAsciiLower(text[i + k]) == kTag[k])
            ++k;
        if (k == kTagLength)
            return static_cast<int>(i);
    }
    return -1;
}
