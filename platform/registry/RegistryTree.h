// The keys and values of one registry hive in memory. Paths are key names
// joined by '\' below the hive's root ("" is the root itself); names compare
// folding A-Z only and keep the letter case they were created with.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/WinTypes.h"

namespace Platform {

struct RegistryValue {
    std::string name;  // "" is the key's default value
    DWORD type = 0;
    std::string data;  // the stored bytes, as they are
};

struct RegistryKeyData {
    std::string path;  // as created, e.g. "Software\Karvelo"
    std::vector<RegistryValue> values;  // in the order they were first set
};

class RegistryTree {
public:
    // The key at `path`, or null. The root always exists.
    const RegistryKeyData* FindKey(std::string_view path) const;
    RegistryKeyData* FindKey(std::string_view path);

    // Creates the key and any missing parent; returns it, and whether it was new.
    RegistryKeyData& CreateKey(std::string_view path, bool* created = nullptr);

    // Removes the key and everything below it (never the root; false when absent).
    bool DeleteTree(std::string_view path);
    // Removes everything below the key and its values; the key stays.
    void ClearKey(std::string_view path);

    // Names of the direct subkeys, in folded-name order.
    std::vector<std::string> SubKeyNames(std::string_view path) const;
    bool HasSubKeys(std::string_view path) const;

    // Every key in path order (parents before their children).
    const std::map<std::string, RegistryKeyData>& Keys() const { return m_keys; }

    static const RegistryValue* FindValue(const RegistryKeyData& key, std::string_view name);
    // Sets a value; false when it already held exactly this type and data.
    static bool SetValue(RegistryKeyData& key, std::string_view name, DWORD type, std::string_view data);
    static bool DeleteValue(RegistryKeyData& key, std::string_view name);

    // The last component of a path.
    static std::string_view LeafName(std::string_view path);

private:
    // Map key: the path folded A-Z with '\' as "\0", so that a key's subkeys
    // follow it directly and sort by name.
    static std::string SortKey(std::string_view path);
    RegistryKeyData& Root();

    std::map<std::string, RegistryKeyData> m_keys;
};

bool RegistryNamesEqual(std::string_view a, std::string_view b);

}  // namespace Platform
