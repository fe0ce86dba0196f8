/*
 * Classifies and converts UTF-16 units without the process locale. ASCII is tested directly and
 * other letters through a C.UTF-8 locale made once. ToLong, the trims and ToRegexText work unit by
 * unit.
 */
#include "processor/WideText.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace WideText {

namespace {

// The character classes of C.UTF-8, held for the life of the process so the
// answer never follows the process locale. Null when the C library has none;
// letters are then A-Z and a-z only.
locale_t UnicodeClasses()
{
    // A function-local static is made once, even with threads, and is never freed.
    static const locale_t classes = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(nullptr));
    return classes;
}

}  // namespace

bool IsLetter(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
    // A lone surrogate half is not a character, so the locale is never asked about one.
    if (c >= 0xD800 && c <= 0xDFFF)
        return false;
    const locale_t classes = UnicodeClasses();
    return classes != static_cast<locale_t>(nullptr) && iswalpha_l(static_cast<wint_t>(c), classes) != 0;
}

bool IsLetterOrDigit(char16_t c) { return (c >= u'0' && c <= u'9') || IsLetter(c); }

int32_t ToLong(std::u16string_view text, int base)
{
    size_t i = 0;
    while (i < text.size() && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        negative = text[i++] == u'-';
    auto digit = [base](char16_t c) -> int {
        int value = 99;
        if (c >= u'0' && c <= u'9')
            value = c - u'0';
        else if (c >= u'a' && c <= u'z')
            value = c - u'a' + 10;
        else if (c >= u'A' && c <= u'Z')
            value = c - u'A' + 10;
        return value < base ? value : -1;
    };
    // `0x` is skipped only when a hex digit follows, so "0x" alone reads its 0, stops at the x and
    // gives 0.
    if (base == 16 && i + 2 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X') &&
        digit(text[i + 2]) >= 0)
        i += 2;
    int64_t value = 0;
    bool overflow = false;
    for (int d; i < text.size() && (d = digit(text[i])) >= 0; ++i) {
        if (!overflow) {
            value = value * base + d;
            // Accumulation stops past INT32_MAX + 1, the one magnitude a negative result may
            // reach. "-2147483648" reads 2147483648, negates it and returns INT32_MIN, while
            // "2147483648" returns INT32_MAX.
            overflow = value > int64_t(INT32_MAX) + 1;
        }
    }
    if (negative)
        value = -value;
    if (overflow || value > INT32_MAX)
        return negative ? INT32_MIN : INT32_MAX;
    return static_cast<int32_t>(value);
}

CStringW TrimRight(CStringW text)
{
    std::u16string& s = text.str();
    size_t n = s.size();
    while (n > 0 && IsSpace(s[n - 1]))
        --n;
    s.resize(n);
    return text;
}

CStringW Trim(CStringW text)
{
    text = TrimRight(std::move(text));
    std::u16string& s = text.str();
    size_t i = 0;
    while (i < s.size() && IsSpace(s[i]))
        ++i;
    s.erase(0, i);
    return text;
}

std::wstring ToRegexText(const char16_t* text)
{
    std::wstring result;
    if (text) {
        // Each unit is widened on its own, so even where wchar_t is 32 bits a surrogate pair is
        // not joined.
        for (; *text; ++text)
            result.push_back(static_cast<wchar_t>(*text));
    }
    return result;
}

}  // namespace WideText
