/*
 * Reads and writes the event-binding store's registry keys below HKEY_LOCAL_MACHINE, each helper
 * opening its key afresh by full path. A key that is absent counts as empty, not as an error:
 * listing and deleting answer success, and reading gives nothing or a fallback. Writes create
 * missing keys along the path. ReplaceValues deletes the key and writes the new set, stopping at
 * the first failure. Version stamps the machine registry file, so callers can tell whether what
 * they read still holds.
 */
#include "platform/smtpsvc/SeoStore.h"

#include <cstring>

#include "platform/registry/RegKey.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/Guid.h"

namespace SmtpSvc::SeoStore {

// Backslash-separated: Join(kRootKey, kSourceTypes) gives "...\EventSystem\SourceTypes".
std::string Join(std::string_view path, std::string_view name)
{
    std::string joined(path);
    joined += '\\';
    joined += name;
    return joined;
}

Platform::FileStamp Version()
{
    return Platform::GetFileStamp(Platform::GetRegistryFilePath(Platform::RegistryHive::Machine));
}

LONG ListKeys(const std::string& path, std::vector<std::string>& names)
{
    names.clear();
    CRegKey key;
    LONG status = key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ);
    // An absent key gives an empty list and success, the same answer as a key with no subkeys.
    if (status == ERROR_FILE_NOT_FOUND)
        return ERROR_SUCCESS;
    if (status != ERROR_SUCCESS)
        return status;
    for (DWORD index = 0;; ++index) {
        char name[KV_REG_MAX_KEY_NAME + 1];
        // The buffer size goes in, and the value that comes back is used as the name's length.
        DWORD chars = sizeof name;
        status = key.EnumKey(index, name, &chars);
        if (status == ERROR_NO_MORE_ITEMS)
            return ERROR_SUCCESS;
        if (status != ERROR_SUCCESS)
            return status;
        names.emplace_back(name, chars);
    }
}

bool KeyExists(const std::string& path)
{
    CRegKey key;
    return key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) == ERROR_SUCCESS;
}

LONG DeleteKey(const std::string& path)
{
    const LONG status = RegDeleteTreeA(HKEY_LOCAL_MACHINE, path.c_str());
    // Not-found counts as success, so deleting an item twice does no harm.
    return status == ERROR_FILE_NOT_FOUND ? ERROR_SUCCESS : status;
}

void PruneEmptyKeys(const std::string& path)
{
    std::string current = path;
    // The walk stays strictly below the root: a path equal to kRootKey, or outside it, is never
    // deleted.
    while (current.size() > std::string_view(kRootKey).size() && current.starts_with(kRootKey)) {
        DWORD subKeys = 0, values = 0;
        {
            CRegKey key;
            // A failed open or query, or a key that still holds anything, ends the walk, and the
            // keys above it stay.
            if (key.Open(HKEY_LOCAL_MACHINE, current.c_str(), KEY_READ) != ERROR_SUCCESS ||
                RegQueryInfoKeyA(key, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, &values, nullptr,
                                 nullptr, nullptr, nullptr) != ERROR_SUCCESS ||
                subKeys != 0 || values != 0)
                return;
        }
        if (RegDeleteKeyA(HKEY_LOCAL_MACHINE, current.c_str()) != ERROR_SUCCESS)
            return;
        // Drops the last component and moves one key up; kRootKey holds backslashes, so one is
        // always found.
        current.resize(current.rfind('\\'));
    }
}

std::string ReadString(const std::string& path, const char* name)
{
    CRegKey key;
    CStringA value;
    if (key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) != ERROR_SUCCESS ||
        key.QueryStringValue(name, value) != ERROR_SUCCESS)
        return {};
    return value.str();
}

DWORD ReadDword(const std::string& path, const char* name, DWORD fallback)
{
    CRegKey key;
    DWORD value = 0;
    if (key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) != ERROR_SUCCESS ||
        key.QueryDWORDValue(name, value) != ERROR_SUCCESS)
        return fallback;
    return value;
}

LONG WriteString(const std::string& path, const char* name, std::string_view value)
{
    CRegKey key;
    const LONG status = key.Create(HKEY_LOCAL_MACHINE, path.c_str());
    return status != ERROR_SUCCESS ? status : key.SetStringValue(name, std::string(value).c_str());
}

LONG WriteDword(const std::string& path, const char* name, DWORD value)
{
    CRegKey key;
    const LONG status = key.Create(HKEY_LOCAL_MACHINE, path.c_str());
    return status != ERROR_SUCCESS ? status : key.SetDWORDValue(name, value);
}

std::vector<NamedValue> ReadValues(const std::string& path)
{
    std::vector<NamedValue> values;
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, path.c_str(), KEY_READ) != ERROR_SUCCESS)
        return values;
    for (DWORD index = 0;; ++index) {
        char name[1024];
        DWORD nameChars = sizeof name;
        DWORD type = 0;
        DWORD size = 0;
        // Asks only for the type and the size (no data buffer); any failure, including the end of
        // the list, ends the loop.
        if (RegEnumValueA(key, index, name, &nameChars, nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
            break;
        std::string data(size, '\0');
        DWORD read = size;
        if (RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<BYTE*>(data.data()), &read) !=
            ERROR_SUCCESS)
            continue;
        data.resize(read);
        // A REG_DWORD comes back signed: 0xFFFFFFFF reads as VT_I4 -1.
        if (type == REG_DWORD && data.size() == 4) {
            LONG number = 0;
            std::memcpy(&number, data.data(), 4);
            values.push_back({name, CComVariant(number)});
        } else if (type == REG_SZ || type == REG_EXPAND_SZ) {
            // The string is cut at its first NUL, whether or not the stored data had a terminator.
            const size_t end = data.find('\0');
            values.push_back({name, CComVariant(data.substr(0, end).c_str())});
        }
    }
    return values;
}

LONG ReplaceValues(const std::string& path, const std::vector<NamedValue>& values)
{
    // Deleting the tree also drops any subkeys, not only the values; a later failure leaves only
    // the values written before it.
    LONG status = DeleteKey(path);
    if (status != ERROR_SUCCESS)
        return status;
    CRegKey key;
    status = key.Create(HKEY_LOCAL_MACHINE, path.c_str());
    for (const NamedValue& entry : values) {
        if (status != ERROR_SUCCESS)
            break;
        const VARIANT& value = entry.value;
        switch (value.vt) {
        case VT_I2:
            // Sign-extended: VT_I2 -1, like VARIANT_TRUE for VT_BOOL, is stored as 0xFFFFFFFF and
            // reads back as VT_I4 -1.
            status = key.SetDWORDValue(entry.name.c_str(), static_cast<DWORD>(static_cast<LONG>(value.iVal)));
            break;
        case VT_I4:
        case VT_UI4:
            // ulVal shares storage with lVal, so a VT_I4 is stored as its bit pattern.
            status = key.SetDWORDValue(entry.name.c_str(), value.ulVal);
            break;
        case VT_BOOL:
            status = key.SetDWORDValue(entry.name.c_str(), static_cast<DWORD>(static_cast<LONG>(value.boolVal)));
            break;
        case VT_BSTR:
            status = key.SetStringValue(
                entry.name.c_str(),
                Platform::ToNarrow(std::u16string_view(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal)))
                    .c_str());
            break;
        default:
            // Values already written before the unsupported type stay in the key.
            status = ERROR_INVALID_DATA;
        }
    }
    return status;
}

bool NormalizeId(std::u16string_view text, std::string& id)
{
    GUID guid;
    if (!Platform::GuidFromString(text, guid))
        return false;
    // The round trip through a GUID makes upper- and lower-case input name the same key.
    id = Platform::GuidToString(guid);
    return true;
}

}  // namespace SmtpSvc::SeoStore
