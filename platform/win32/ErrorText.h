// English texts of the system error codes, as the system's message table
// gives them: each ends in "\r\n".
#pragma once

#include <string>

#include "platform/win32/WinTypes.h"

namespace Platform {

// The text of a Win32 error code or an HRESULT (0x8007xxxx looks up Win32
// code xxxx); empty when there is none.
std::string GetSystemMessageText(DWORD code);
// The same text without its line break, for a line of one's own.
std::string GetSystemMessageLine(DWORD code);

}  // namespace Platform

constexpr DWORD FORMAT_MESSAGE_ALLOCATE_BUFFER = 0x00000100;
constexpr DWORD FORMAT_MESSAGE_IGNORE_INSERTS = 0x00000200;
constexpr DWORD FORMAT_MESSAGE_FROM_STRING = 0x00000400;
constexpr DWORD FORMAT_MESSAGE_FROM_HMODULE = 0x00000800;
constexpr DWORD FORMAT_MESSAGE_FROM_SYSTEM = 0x00001000;

// The system-table form of FormatMessageA (FORMAT_MESSAGE_FROM_SYSTEM; the
// text comes back as with FORMAT_MESSAGE_IGNORE_INSERTS): copies the text of
// `code` into `buffer` (size in characters, terminator included); returns the
// characters copied without terminator, 0 when there is no text or it does
// not fit. With FORMAT_MESSAGE_ALLOCATE_BUFFER, `buffer` is a char** that
// receives a new block (at least `size` bytes), freed with LocalFree.
DWORD FormatMessageA(DWORD flags, const void* source, DWORD code, DWORD languageId, char* buffer, DWORD size,
                     void* arguments);
// Frees a block FormatMessageA allocated; returns null.
void* LocalFree(void* block);
