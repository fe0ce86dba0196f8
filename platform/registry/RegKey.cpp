/*
 * CRegKey owns one registry handle and closes it when destroyed. Attach closes any different
 * handle held before it takes the new one, and Detach hands the handle back without closing it;
 * moves pass ownership through Detach. The typed queries add type and terminator checks on top of
 * RegQueryValueExA, so a value of the wrong kind gives ERROR_INVALID_DATA. The setters work out
 * the byte count from the data themselves. A char is one byte, so the character counts and byte
 * counts used here are the same numbers.
 */
#include "platform/registry/RegKey.h"

#include <cstring>
#include <vector>

CRegKey& CRegKey::operator=(CRegKey&& other) noexcept
{
    // Attach closes whatever this object held, then takes other's handle; other is left holding
    // null.
    if (this != &other)
        Attach(other.Detach());
    return *this;
}

LONG CRegKey::Open(HKEY parent, const char* name, REGSAM access)
{
    HKEY key = nullptr;
    const LONG status = RegOpenKeyExA(parent, name, 0, access, &key);
    // On failure the object keeps its previous handle untouched; on success Attach closes the
    // previous handle first.
    if (status == ERROR_SUCCESS)
        Attach(key);
    return status;
}

LONG CRegKey::Create(HKEY parent, const char* name, char* keyClass, DWORD options, REGSAM access,
                     const SECURITY_ATTRIBUTES* security, DWORD* disposition)
{
    HKEY key = nullptr;
    const LONG status = RegCreateKeyExA(parent, name, 0, keyClass, options, access, security, &key, disposition);
    if (status == ERROR_SUCCESS)
        Attach(key);
    return status;
}

LONG CRegKey::Close()
{
    // Closing an empty key succeeds, so the destructor can call Close unconditionally.
    if (!m_hKey)
        return ERROR_SUCCESS;
    const LONG status = RegCloseKey(m_hKey);
    // Cleared even when RegCloseKey fails, so the handle is never closed a second time.
    m_hKey = nullptr;
    return status;
}

void CRegKey::Attach(HKEY key)
{
    // Attaching the handle already held must not close it, or the object would keep a dead handle.
    if (key != m_hKey)
        Close();
    m_hKey = key;
}

HKEY CRegKey::Detach()
{
    HKEY key = m_hKey;
    m_hKey = nullptr;
    return key;
}

LONG CRegKey::QueryValue(const char* name, DWORD* type, void* data, ULONG* bytes)
{
    return RegQueryValueExA(m_hKey, name, nullptr, type, static_cast<BYTE*>(data), bytes);
}

// Reads a string-like value into `value` of `*chars` characters and checks
// its type and, when read, its terminator(s).
static LONG QueryText(HKEY key, const char* name, char* value, ULONG* chars, bool multi)
{
    if (!chars)
        return ERROR_INVALID_PARAMETER;
    DWORD type = 0;
    // The character count doubles as the byte count because chars are single bytes.
    DWORD bytes = *chars;
    const LONG status = RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(value), &bytes);
    // ERROR_MORE_DATA goes on to the type check, so a too-small buffer for a value of the wrong
    // type still reports ERROR_INVALID_DATA.
    if (status != ERROR_SUCCESS && status != ERROR_MORE_DATA)
        return status;
    if (multi ? type != REG_MULTI_SZ : (type != REG_SZ && type != REG_EXPAND_SZ))
        return ERROR_INVALID_DATA;
    *chars = bytes;
    // A size-only query (null value) or a too-small buffer returns here with *chars holding the
    // size needed; there is no terminator to check yet.
    if (status != ERROR_SUCCESS || !value)
        return status;
    const DWORD zeros = multi ? 2 : 1;
    // For example, a multi-string "a\0\0" of 3 bytes passes, but "a\0" of 2 bytes fails because
    // value[0] is 'a' and not a second zero.
    if (bytes < zeros || value[bytes - 1] != '\0' || (multi && value[bytes - 2] != '\0'))
        return ERROR_INVALID_DATA;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryStringValue(const char* name, char* value, ULONG* chars)
{
    return QueryText(m_hKey, name, value, chars, false);
}

LONG CRegKey::QueryStringValue(const char* name, CStringA& value)
{
    DWORD type = 0, bytes = 0;
    // A size-only query first; the loop then reads with a buffer of that size.
    LONG status = RegQueryValueExA(m_hKey, name, nullptr, &type, nullptr, &bytes);
    // Asked again while the value grows under us.
    for (int attempt = 0; attempt < 8 && status == ERROR_SUCCESS; ++attempt) {
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return ERROR_INVALID_DATA;
        // One spare byte keeps data() a real buffer even for a zero-byte value; the read is still
        // offered only `bytes`.
        std::vector<char> buffer(bytes + 1);
        DWORD got = bytes;
        status = RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &got);
        // The value grew between the two calls: retry with the newly reported size. After 8 tries
        // the function gives up with ERROR_MORE_DATA.
        if (status == ERROR_MORE_DATA) {
            bytes = got;
            status = ERROR_SUCCESS;
            continue;
        }
        if (status != ERROR_SUCCESS)
            return status;
        // The type is checked again because the value may have been replaced between the two
        // reads.
        if (type != REG_SZ && type != REG_EXPAND_SZ)
            return ERROR_INVALID_DATA;
        if (got == 0 || buffer[got - 1] != '\0')
            return ERROR_INVALID_DATA;
        // The stored terminator is dropped from the length given to CStringA.
        value = CStringA(buffer.data(), static_cast<int>(got - 1));
        return ERROR_SUCCESS;
    }
    return status == ERROR_SUCCESS ? ERROR_MORE_DATA : status;
}

LONG CRegKey::QueryMultiStringValue(const char* name, char* value, ULONG* chars)
{
    return QueryText(m_hKey, name, value, chars, true);
}

LONG CRegKey::QueryDWORDValue(const char* name, DWORD& value)
{
    DWORD type = 0;
    DWORD number = 0;
    DWORD bytes = sizeof number;
    const LONG status = RegQueryValueExA(m_hKey, name, nullptr, &type, reinterpret_cast<BYTE*>(&number), &bytes);
    if (status != ERROR_SUCCESS)
        return status == ERROR_MORE_DATA ? ERROR_INVALID_DATA : status;
    if (type != REG_DWORD || bytes != sizeof number)
        return ERROR_INVALID_DATA;
    value = number;
    return ERROR_SUCCESS;
}

LONG CRegKey::QueryBinaryValue(const char* name, void* value, ULONG* bytes)
{
    DWORD type = 0;
    const LONG status = RegQueryValueExA(m_hKey, name, nullptr, &type, static_cast<BYTE*>(value), bytes);
    if (status != ERROR_SUCCESS)
        return status;
    return type == REG_BINARY ? ERROR_SUCCESS : ERROR_INVALID_DATA;
}

LONG CRegKey::SetValue(const char* name, DWORD type, const void* data, ULONG bytes)
{
    return RegSetValueExA(m_hKey, name, 0, type, static_cast<const BYTE*>(data), bytes);
}

LONG CRegKey::SetStringValue(const char* name, const char* value, DWORD type)
{
    if (!value || (type != REG_SZ && type != REG_EXPAND_SZ))
        return ERROR_INVALID_PARAMETER;
    // The byte count includes the terminator.
    return SetValue(name, type, value, static_cast<ULONG>(std::strlen(value) + 1));
}

LONG CRegKey::SetMultiStringValue(const char* name, const char* value)
{
    if (!value)
        return ERROR_INVALID_PARAMETER;
    // Up to and including the empty string that ends the list.
    size_t size = 0;
    for (;;) {
        // For "a\0bc\0\0": length 1 gives size 2, length 2 gives size 5, then length 0 gives size
        // 6 and stops.
        const size_t length = std::strlen(value + size);
        size += length + 1;
        if (length == 0)
            break;
    }
    return SetValue(name, REG_MULTI_SZ, value, static_cast<ULONG>(size));
}

LONG CRegKey::SetDWORDValue(const char* name, DWORD value)
{
    return SetValue(name, REG_DWORD, &value, sizeof value);
}

LONG CRegKey::SetBinaryValue(const char* name, const void* value, ULONG bytes)
{
    return SetValue(name, REG_BINARY, value, bytes);
}

LONG CRegKey::SetKeyValue(const char* keyName, const char* value, const char* valueName)
{
    CRegKey key;
    // The subkey handle closes when `key` goes out of scope; a null valueName sets the key's
    // default value.
    const LONG status = key.Create(m_hKey, keyName);
    if (status != ERROR_SUCCESS)
        return status;
    return key.SetStringValue(valueName, value);
}

LONG CRegKey::DeleteValue(const char* name)
{
    return RegDeleteValueA(m_hKey, name);
}

LONG CRegKey::DeleteSubKey(const char* name)
{
    return RegDeleteKeyA(m_hKey, name);
}

LONG CRegKey::RecurseDeleteKey(const char* name)
{
    // An empty name would make RegDeleteTreeA empty this key itself, so it is refused here.
    if (!name || !*name)
        return ERROR_INVALID_PARAMETER;
    return RegDeleteTreeA(m_hKey, name);
}

LONG CRegKey::EnumKey(DWORD index, char* name, DWORD* chars, FILETIME* lastWriteTime)
{
    return RegEnumKeyExA(m_hKey, index, name, chars, nullptr, nullptr, nullptr, lastWriteTime);
}
