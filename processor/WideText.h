// Character tests and small helpers for the footer detection, the same on
// every machine: nothing here depends on the process locale.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/win32/CStringT.h"

namespace WideText {

// The Unicode white space: tab to carriage return, blank, U+0085, U+00A0,
// U+1680, U+2000 to U+200A, U+2028, U+2029, U+202F, U+205F and U+3000.
inline bool IsSpace(char16_t c)
{
    if (c <= 0x20)
        return c == 0x20 || (c >= 0x09 && c <= 0x0D);
    if (c < 0x85)
        return false;
    switch (c) {
    case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
        return true;
    default:
        return c >= 0x2000 && c <= 0x200A;
    }
}
// A letter of any script (Unicode's alphabetic characters).
bool IsLetter(char16_t c);
// A letter or one of the digits 0 to 9.
bool IsLetterOrDigit(char16_t c);

// Reads a number as the C library's wide string-to-long conversion does with
// a 32-bit long: leading white space, a sign, for base 16 an optional 0x,
// then digits up to the first that is not one; nothing readable gives 0 and
// a value out of range gives the nearest limit.
int32_t ToLong(std::u16string_view text, int base);

// White space as IsSpace sees it, cut from the ends.
CStringW TrimRight(CStringW text);
CStringW Trim(CStringW text);

// The text's UTF-16 units one by one, for the regular expressions; positions
// in it are UTF-16 indices. Stops at the first zero unit.
std::wstring ToRegexText(const char16_t* text);
inline std::wstring ToRegexText(const CStringW& text) { return ToRegexText(text.GetString()); }

}  // namespace WideText
