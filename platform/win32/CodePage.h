// Code pages: the process-wide ANSI code page and conversion between narrow
// text in a Windows code page and UTF-16.
//
// The single-byte Windows code pages (874, 1250-1258) use our own 256-entry
// tables, so every byte maps to a character and back: bytes the code page
// leaves undefined map to the C1 control of the same value, as Windows does.
// Narrow text that is really raw message bytes relies on that round trip.
// Other code pages go through iconv.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

constexpr UINT CP_ACP = 0;
constexpr UINT CP_OEMCP = 1;
constexpr UINT CP_THREAD_ACP = 3;
constexpr UINT CP_UTF7 = 65000;
constexpr UINT CP_UTF8 = 65001;

constexpr DWORD MB_PRECOMPOSED = 0x00000001;
constexpr DWORD MB_ERR_INVALID_CHARS = 0x00000008;
constexpr DWORD WC_NO_BEST_FIT_CHARS = 0x00000400;

// The process's ANSI code page. Read once from the registry value
// `AnsiCodePage` (default 1250) unless set explicitly before.
UINT GetACP();

// Windows-style converters. A source length of -1 means "zero-terminated,
// terminator included"; a destination length of 0 asks for the size needed.
// They return the number of units written (or needed), 0 on failure with the
// thread's last error set.
int MultiByteToWideChar(UINT codePage, DWORD flags, const char* src, int srcLen, char16_t* dst, int dstLen);
int WideCharToMultiByte(UINT codePage, DWORD flags, const char16_t* src, int srcLen, char* dst, int dstLen,
                        const char* defaultChar, BOOL* usedDefaultChar);

namespace Platform {

// Sets the process's ANSI code page (tests, and the start-up of programs that
// read it from their own settings). Code pages that are not single-byte
// Windows code pages are refused (false).
bool SetAnsiCodePage(UINT codePage);

// True for a code page the converters know (own table or iconv).
bool IsValidCodePage(UINT codePage);

// True for a code page served by an own lossless 256-entry table.
bool IsTableCodePage(UINT codePage);

// Narrow text in a code page to UTF-16 and back. CP_ACP means the ANSI code
// page. Characters a code page cannot hold become '?'.
std::u16string ToWide(std::string_view text, UINT codePage = CP_ACP);
std::string ToNarrow(std::u16string_view text, UINT codePage = CP_ACP);

// UTF-8 <-> UTF-16. Invalid input is replaced by U+FFFD (decoding) or by the
// UTF-8 form of U+FFFD for lone surrogates (encoding); nothing fails.
std::u16string Utf8ToUtf16(std::string_view text);
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace Platform
