// The one place where a path of ours becomes a path for the kernel: narrow
// paths are ANSI text, wide paths UTF-16; both become UTF-8, and '\' becomes
// '/'. Every file and folder call of the code base goes through it.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

namespace Platform {

std::string ToOsPath(std::string_view ansiPath);
std::string ToOsPath(std::u16string_view widePath);

// The way back, for names the system hands out (folder listings, module
// paths, environment values): UTF-8 to ANSI text or to UTF-16.
std::string FromOsPath(std::string_view osPath);
std::u16string FromOsPathWide(std::string_view osPath);

// A path from one form of ours to the other. Each is the code page's
// conversion, but for the start a kept folder (KernelFolders.h) gives a
// narrow path: its letters as they are in the wide form, its bytes in the
// narrow one, where the code page would make another folder's name of them.
std::u16string ToWidePath(std::string_view ansiPath);
std::string ToNarrowPath(std::u16string_view widePath);

// A private temporary folder of this user (0700, made once per process under
// $XDG_RUNTIME_DIR, $TMPDIR or /tmp), as an ANSI path ending in '/'. Never the
// shared world-writable folder itself. Removed with its contents when the
// process that made it exits. Empty when no folder could be made.
std::string GetPrivateTempFolder();

// The user's application-data folder ($XDG_CONFIG_HOME or ~/.config), as an
// ANSI path without trailing separator; created when `create` is set. Empty
// when it cannot be found or made.
std::string GetAppDataFolder(bool create);

}  // namespace Platform

// Win32 names over the above, for the code that calls them. GetTempPathA
// returns the length without terminator, or the size needed (terminator
// included) when the buffer is too small, 0 on failure.
DWORD GetTempPathA(DWORD size, char* buffer);

constexpr int CSIDL_APPDATA = 26;
constexpr int CSIDL_FLAG_CREATE = 0x8000;
constexpr DWORD SHGFP_TYPE_CURRENT = 0;
constexpr DWORD SHGFP_TYPE_DEFAULT = 1;
// CSIDL_APPDATA only (E_FAIL for others, and for a folder that is missing
// unless CSIDL_FLAG_CREATE is given); `path` holds MAX_PATH characters.
HRESULT SHGetFolderPathA(HWND owner, int csidl, HANDLE token, DWORD flags, char* path);
