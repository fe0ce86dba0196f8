/*
 * Stores a hive as one ordered map from a folded path to key data, with no links between parents
 * and children. SortKey turns each '\' into '\0' and folds letters. As a result, the descendants
 * of a key sort directly after it and share its map key plus '\0' as a prefix. DeleteTree,
 * SubKeyNames and HasSubKeys find children by that prefix. Each entry also keeps its path in the
 * case it was made with. The root is the entry whose map key is empty.
 */
#include "platform/registry/RegistryTree.h"

#include <algorithm>

#include "platform/win32/CStringT.h"

namespace Platform {

bool RegistryNamesEqual(std::string_view a, std::string_view b)
{
    return CompareNoCase<char>(a, b) == 0;
}

// For "Soft\Cls", each letter is folded with FoldAsciiLower and the '\' becomes '\0'. Since '\0'
// sorts below every other byte, "a\0b" comes before "a0" or "ab", keeping all of a's descendants
// in one run right after it.
std::string RegistryTree::SortKey(std::string_view path)
{
    std::string key(path);
    for (char& c : key)
        c = (c == '\\') ? '\0' : FoldAsciiLower(c);
    return key;
}

std::string_view RegistryTree::LeafName(std::string_view path)
{
    const size_t slash = path.rfind('\\');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

RegistryKeyData& RegistryTree::Root()
{
    return m_keys[std::string()];
}

// The root counts as present even when no entry was made for it, through a shared empty key; any
// other missing path gives null.
const RegistryKeyData* RegistryTree::FindKey(std::string_view path) const
{
    const auto it = m_keys.find(SortKey(path));
    if (it != m_keys.end())
        return &it->second;
    static const RegistryKeyData emptyRoot;
    return path.empty() ? &emptyRoot : nullptr;
}

// Unlike the const lookup, an empty path makes the root entry through Root(), so this never gives
// null for the root.
RegistryKeyData* RegistryTree::FindKey(std::string_view path)
{
    if (path.empty())
        return &Root();
    const auto it = m_keys.find(SortKey(path));
    return it == m_keys.end() ? nullptr : &it->second;
}

RegistryKeyData& RegistryTree::CreateKey(std::string_view path, bool* created)
{
    if (created)
        *created = false;
    if (path.empty())
        return Root();
    // The folded path once; each level's map key is a prefix of it. Parents
    // first, so that each level keeps the letter case it was made with.
    const std::string sortKey = SortKey(path);
    if (const auto it = m_keys.find(sortKey); it != m_keys.end())
        return it->second;
    for (size_t pos = path.find('\\'); pos != std::string_view::npos; pos = path.find('\\', pos + 1)) {
        // try_emplace leaves existing parents, and the case they were made with, untouched. For
        // "A\B\C" it ensures entries "a" and "a\0b", with paths "A" and "A\B".
        const auto [parent, inserted] = m_keys.try_emplace(sortKey.substr(0, pos));
        if (inserted)
            parent->second.path = std::string(path.substr(0, pos));
    }
    RegistryKeyData& key = m_keys[sortKey];
    key.path = std::string(path);
    if (created)
        *created = true;
    return key;
}

bool RegistryTree::DeleteTree(std::string_view path)
{
    if (path.empty())
        return false;
    const std::string key = SortKey(path);
    const auto first = m_keys.find(key);
    if (first == m_keys.end())
        return false;
    auto last = std::next(first);
    // Erases the key and the run after it whose map keys start with its key plus '\0'. Deleting
    // "a" removes "a\0b" but not "ab", which shares the text but not the separator. The root
    // cannot be deleted this way.
    const std::string childPrefix = key + '\0';
    while (last != m_keys.end() && last->first.compare(0, childPrefix.size(), childPrefix) == 0)
        ++last;
    m_keys.erase(first, last);
    return true;
}

void RegistryTree::ClearKey(std::string_view path)
{
    RegistryKeyData* key = FindKey(path);
    if (!key)
        return;
    key->values.clear();
    // The names are collected into a vector first, so DeleteTree does not erase entries under a
    // loop still walking the map.
    for (const std::string& name : SubKeyNames(path))
        DeleteTree(path.empty() ? name : std::string(path) + '\\' + name);
}

std::vector<std::string> RegistryTree::SubKeyNames(std::string_view path) const
{
    std::vector<std::string> names;
    // Only direct children are kept: entries past the prefix with no further '\0'. For the root
    // the prefix is empty, so the empty-keyed root entry is skipped and entries without '\0' are
    // the top-level keys.
    const std::string prefix = path.empty() ? std::string() : SortKey(path) + '\0';
    for (auto it = m_keys.lower_bound(prefix); it != m_keys.end(); ++it) {
        if (it->first.compare(0, prefix.size(), prefix) != 0)
            break;
        if (it->first.size() == prefix.size() || it->first.find('\0', prefix.size()) != std::string::npos)
            continue;  // the key itself (root) or a deeper level
        names.emplace_back(LeafName(it->second.path));
    }
    return names;
}

bool RegistryTree::HasSubKeys(std::string_view path) const
{
    // For the root any non-empty map key is a subkey; otherwise the first entry at or after key
    // plus '\0' tells whether one exists.
    if (path.empty())
        return std::any_of(m_keys.begin(), m_keys.end(), [](const auto& entry) { return !entry.first.empty(); });
    const std::string prefix = SortKey(path) + '\0';
    const auto it = m_keys.lower_bound(prefix);
    return it != m_keys.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

const RegistryValue* RegistryTree::FindValue(const RegistryKeyData& key, std::string_view name)
{
    for (const RegistryValue& value : key.values)
        if (RegistryNamesEqual(value.name, name))
            return &value;
    return nullptr;
}

// Returns false when a value of this name already has this type and data, and true when one was
// added or altered. New names go at the end, so values keep the order they were first set in,
// which is the order WriteRegistryText writes them.
bool RegistryTree::SetValue(RegistryKeyData& key, std::string_view name, DWORD type, std::string_view data)
{
    for (RegistryValue& value : key.values) {
        if (!RegistryNamesEqual(value.name, name))
            continue;
        if (value.type == type && value.data == data)
            return false;
        value.type = type;
        value.data = std::string(data);
        return true;
    }
    key.values.push_back(RegistryValue{std::string(name), type, std::string(data)});
    return true;
}

bool RegistryTree::DeleteValue(RegistryKeyData& key, std::string_view name)
{
    // Removes the first value whose name matches case-insensitively and reports whether there was
    // one.
    const auto it = std::find_if(key.values.begin(), key.values.end(),
                                 [&](const RegistryValue& value) { return RegistryNamesEqual(value.name, name); });
    if (it == key.values.end())
        return false;
    key.values.erase(it);
    return true;
}

}  // namespace Platform
