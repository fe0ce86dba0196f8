// Conversion between narrow text in a Windows code page and UTF-16, as every
// part of the message code uses it. Neither direction fails on content:
// invalid bytes become U+FFFD, characters a code page cannot hold become its
// best-fit or default character. Code page 0 is the ANSI code page.
#pragma once

#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"

// The code page of UTF-16LE text, which the conversions below do not take.
constexpr UINT kCodePageUtf16 = 1200;

// Both raise Error::KvExceptionCommon with the system error when the code
// page cannot be used. The text ends at its first zero, and so does the result.
CStringW ConvertToUnicode(CStringA text, UINT codePage);
CStringA ConvertFromUnicode(CStringW text, UINT codePage);
