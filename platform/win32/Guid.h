// GUIDs: the 16-byte identifier, its registry text form and new random ones.
#pragma once

#include <cstring>
#include <functional>
#include <string>
#include <string_view>

#include "platform/win32/WinTypes.h"

struct GUID {
    DWORD Data1;
    WORD Data2;
    WORD Data3;
    BYTE Data4[8];
};
using IID = GUID;
using CLSID = GUID;
using REFGUID = const GUID&;
using REFIID = const IID&;
using REFCLSID = const CLSID&;

inline bool operator==(const GUID& a, const GUID& b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }
inline bool IsEqualGUID(const GUID& a, const GUID& b) { return a == b; }
inline bool IsEqualIID(const IID& a, const IID& b) { return a == b; }
inline bool IsEqualCLSID(const CLSID& a, const CLSID& b) { return a == b; }

constexpr GUID GUID_NULL = {0, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};

// A new random (version 4) GUID from getrandom.
HRESULT CoCreateGuid(GUID* guid);

// Writes "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (upper-case, 38 characters and
// a terminator) into `buffer`; returns the characters written including the
// terminator, 0 when the buffer holds fewer than 39.
int StringFromGUID2(const GUID& guid, char16_t* buffer, int bufferLength);

namespace Platform {

// Registry text form with braces, upper-case hex.
std::string GuidToString(const GUID& guid);
std::u16string GuidToWideString(const GUID& guid);

// Parses "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" (braces required, either
// letter case). False, and `guid` untouched, on anything else.
bool GuidFromString(std::string_view text, GUID& guid);
bool GuidFromString(std::u16string_view text, GUID& guid);

// Test seam: replaces the generator behind CoCreateGuid; null restores it.
void SetGuidGeneratorForTests(std::function<GUID()> generator);

}  // namespace Platform
