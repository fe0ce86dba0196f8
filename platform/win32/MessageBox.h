// Message boxes. The desktop programs install a hook that shows a real box;
// without one the text goes to standard error and the answer is IDOK.
#pragma once

#include <functional>

#include "platform/win32/WinTypes.h"

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_ICONERROR = 0x00000010;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONWARNING = 0x00000030;
constexpr UINT MB_ICONINFORMATION = 0x00000040;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDYES = 6;
constexpr int IDNO = 7;

int MessageBoxA(HWND owner, const char* text, const char* caption, UINT style);

namespace Platform {
using MessageBoxHook = std::function<int(const char* text, const char* caption, UINT style)>;
// Installs the hook (null restores the standard-error default); returns the previous one.
MessageBoxHook SetMessageBoxHook(MessageBoxHook hook);
}  // namespace Platform
