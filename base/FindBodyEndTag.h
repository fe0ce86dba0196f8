// Finds the closing body tag of an HTML text.
#pragma once

#include <string_view>

#include "platform/win32/WinTypes.h"

// Index in UTF-16 units of the first "</body>" (ASCII letters in any case)
// in the zero-terminated text, or -1 when there is none.
int FindBodyEndTag(const WCHAR* text);
// The same in `text` up to its first zero unit, if it has one.
int FindBodyEndTag(std::u16string_view text);
