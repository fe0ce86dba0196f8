// Access, share and creation values of the Windows file API that the file
// classes take. Share modes have no meaning here and are accepted as given.
#pragma once

#include "platform/win32/WinTypes.h"

constexpr DWORD GENERIC_READ = 0x80000000u;
constexpr DWORD GENERIC_WRITE = 0x40000000u;

constexpr DWORD FILE_SHARE_READ = 0x00000001;
constexpr DWORD FILE_SHARE_WRITE = 0x00000002;
constexpr DWORD FILE_SHARE_DELETE = 0x00000004;

constexpr DWORD CREATE_NEW = 1;     // fails when the file exists
constexpr DWORD CREATE_ALWAYS = 2;  // creates or truncates
constexpr DWORD OPEN_EXISTING = 3;
