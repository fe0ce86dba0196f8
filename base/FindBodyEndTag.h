// Finds the closing body tag of an HTML text.
#pragma once

#include "platform/win32/WinTypes.h"

// Index in UTF-16 units of the first "</body>" (ASCII letters in any case)
// in the zero-terminated text, or -1 when there is none.
int FindBodyEndTag(const WCHAR* text);
