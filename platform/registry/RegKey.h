// An open registry key that closes itself, with typed reads and writes. Every
// operation returns the registry's error code (ERROR_SUCCESS on success).
#pragma once

#include "platform/registry/Registry.h"
#include "platform/win32/CStringT.h"

class CRegKey {
public:
    CRegKey() = default;
    explicit CRegKey(HKEY key) : m_hKey(key) {}
    CRegKey(CRegKey&& other) noexcept : m_hKey(other.Detach()) {}
    CRegKey& operator=(CRegKey&& other) noexcept;
    CRegKey(const CRegKey&) = delete;
    CRegKey& operator=(const CRegKey&) = delete;
    ~CRegKey() { Close(); }

    operator HKEY() const { return m_hKey; }

    LONG Open(HKEY parent, const char* name, REGSAM access = KEY_READ | KEY_WRITE);
    LONG Create(HKEY parent, const char* name, char* keyClass = nullptr, DWORD options = REG_OPTION_NON_VOLATILE,
                REGSAM access = KEY_READ | KEY_WRITE, const SECURITY_ATTRIBUTES* security = nullptr,
                DWORD* disposition = nullptr);
    LONG Close();
    void Attach(HKEY key);
    HKEY Detach();

    // Strings: `*chars` is the buffer size in characters on entry (terminator
    // included) and the characters stored, terminator included, on return.
    // A value that is no string, or not terminated, is ERROR_INVALID_DATA.
    LONG QueryStringValue(const char* name, char* value, ULONG* chars);
    LONG QueryStringValue(const char* name, CStringA& value);
    // A REG_MULTI_SZ: strings each ending in a zero, then one more zero.
    LONG QueryMultiStringValue(const char* name, char* value, ULONG* chars);
    LONG QueryDWORDValue(const char* name, DWORD& value);
    LONG QueryBinaryValue(const char* name, void* value, ULONG* bytes);
    LONG QueryValue(const char* name, DWORD* type, void* data, ULONG* bytes);

    LONG SetStringValue(const char* name, const char* value, DWORD type = REG_SZ);
    LONG SetMultiStringValue(const char* name, const char* value);
    LONG SetDWORDValue(const char* name, DWORD value);
    LONG SetBinaryValue(const char* name, const void* value, ULONG bytes);
    LONG SetValue(const char* name, DWORD type, const void* data, ULONG bytes);
    // Creates the subkey `keyName` when needed and sets its value `valueName`.
    LONG SetKeyValue(const char* keyName, const char* value, const char* valueName = nullptr);

    LONG DeleteValue(const char* name);
    // Deletes a subkey that has no subkeys of its own.
    LONG DeleteSubKey(const char* name);
    // Deletes a subkey with everything below it.
    LONG RecurseDeleteKey(const char* name);

    LONG EnumKey(DWORD index, char* name, DWORD* chars, FILETIME* lastWriteTime = nullptr);

    HKEY m_hKey = nullptr;
};
