// printf-style formatting with type-safe arguments: strings go in as
// CStringA/CStringW/const char*/const char16_t*, never through C varargs.
// In a narrow format %s takes narrow text and %S wide text (converted with
// the ANSI code page).
#pragma once

#include "platform/win32/CStringT.h"
#include "platform/win32/Format.h"

template <typename... Args>
CStringA StrFormat(const char* format, const Args&... args)
{
    return CStringA(Platform::FormatString<char>(format ? format : "", args...));
}

template <typename... Args>
CStringW StrFormat(const char16_t* format, const Args&... args)
{
    return CStringW(Platform::FormatString<char16_t>(format ? format : u"", args...));
}
