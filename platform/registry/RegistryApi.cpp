// The Win32 registry functions over the hive files. A key handle names a hive
// and a path in it; the key is looked up again on every call, since the file
// may have changed in between.
#include <cstring>
#include <mutex>
#include <set>

#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"

// A handle's state: the hive, the key's path inside that hive, and the rights it was opened with.
// Handles are compared by address against g_handles and copied out before use.
struct KvRegistryKey {
    Platform::RegistryHive hive;
    std::string path;
    REGSAM access;
    // A predefined root: it exists even while it is absent from the file
    // (HKEY_CLASSES_ROOT is "Software\Classes", made on first use).
    bool isRoot;
};

namespace Platform {
namespace {

// The file name shared by both hives.
constexpr const char* kRegistryFileName = "registry.reg";
// The folder below the user's application-data folder that holds the user's file.
constexpr const char* kUserRegistryFolder = "Karvelo/Ordanza";

// One RegistryFile per hive, each built on first call. HKEY_CLASSES_ROOT shares the machine's file
// and maps to its Software\Classes key.
RegistryFile& FileOf(RegistryHive hive)
{
    // The machine's file holds secrets of the installation: readable by its
    // group (the service's), not by every local user.
    static RegistryFile machine("HKEY_LOCAL_MACHINE",
                                {{"HKEY_LOCAL_MACHINE", ""}, {"HKEY_CLASSES_ROOT", "Software\\Classes"}}, 0755, 0640);
    static RegistryFile user("HKEY_CURRENT_USER", {{"HKEY_CURRENT_USER", ""}}, 0700, 0600);
    return hive == RegistryHive::Machine ? machine : user;
}

// Test overrides of the file paths: index 0 is the machine hive and index 1 the user's.
std::mutex g_seamLock;
std::string g_seamPaths[2];

// Every live handle from NewHandle. Resolve refuses any pointer that is not in this set, so a
// closed or foreign handle gives ERROR_INVALID_HANDLE instead of being dereferenced.
std::mutex g_handleLock;
std::set<const KvRegistryKey*> g_handles;

// The predefined roots, with full access and isRoot set.
const KvRegistryKey kClassesRoot{RegistryHive::Machine, "Software\\Classes", KEY_ALL_ACCESS, true};
const KvRegistryKey kCurrentUser{RegistryHive::CurrentUser, "", KEY_ALL_ACCESS, true};
const KvRegistryKey kLocalMachine{RegistryHive::Machine, "", KEY_ALL_ACCESS, true};

// The key behind a handle, copied so that a concurrent close cannot pull it away.
bool Resolve(HKEY key, KvRegistryKey& out)
{
    // The predefined values are not heap pointers, so they are matched first and never looked up
    // in g_handles.
    if (key == HKEY_CLASSES_ROOT)
        out = kClassesRoot;
    else if (key == HKEY_CURRENT_USER)
        out = kCurrentUser;
    else if (key == HKEY_LOCAL_MACHINE)
        out = kLocalMachine;
    else {
        // The copy is made under the lock that RegCloseKey holds while erasing, so a handle is
        // either found whole or not found at all.
        std::lock_guard<std::mutex> guard(g_handleLock);
        if (!g_handles.count(key))
            return false;
        out = *key;
    }
    return true;
}

HKEY NewHandle(const KvRegistryKey& key)
{
    // Allocated before the lock is taken. The handle belongs to g_handles until RegCloseKey
    // deletes it.
    auto* handle = new KvRegistryKey(key);
    std::lock_guard<std::mutex> guard(g_handleLock);
    g_handles.insert(handle);
    return handle;
}

bool IsStorableName(std::string_view name)
{
    // A line break cannot be written into the file.
    return name.find_first_of("\r\n") == std::string_view::npos;
}

// The path of `subKey` below `base`. Empty names ("\a", "a\\b") are refused;
// one trailing '\' is allowed.
LONG JoinPath(const std::string& base, const char* subKey, std::string& path)
{
    // A null or empty subKey names the base key itself.
    path = base;
    if (!subKey || !*subKey)
        return ERROR_SUCCESS;
    std::string_view rest(subKey);
    if (rest.back() == '\\')
        rest.remove_suffix(1);
    if (rest.empty() || rest.front() == '\\')
        return ERROR_BAD_PATHNAME;
    // For example, base "Software" and subKey "A\\B\\" become rest "A\\B", with names "A" and "B",
    // giving "Software\\A\\B". "a\\\\" keeps one '\' after the trim and then fails on the empty
    // name after it.
    for (size_t start = 0; start <= rest.size();) {
        const size_t end = std::min(rest.find('\\', start), rest.size());
        const std::string_view name = rest.substr(start, end - start);
        if (name.empty())
            return ERROR_BAD_PATHNAME;
        if (name.size() > KV_REG_MAX_KEY_NAME || !IsStorableName(name))
            return ERROR_INVALID_PARAMETER;
        start = end + 1;
    }
    // Below a hive's top key (empty base) the path has no leading '\'.
    path = base.empty() ? std::string(rest) : base + '\\' + std::string(rest);
    return ERROR_SUCCESS;
}

// The key behind a handle and the path of `subKey` below it.
LONG ResolveSubKey(HKEY key, const char* subKey, KvRegistryKey& parent, std::string& path)
{
    if (!Resolve(key, parent))
        return ERROR_INVALID_HANDLE;
    return JoinPath(parent.path, subKey, path);
}

// What an absent predefined root reads as, so a read never needs to write the root into the file.
const RegistryKeyData kEmptyKey;

// The data of an open key: a predefined root that is not in the file yet reads
// as empty; any other key that has gone was deleted under the handle.
const RegistryKeyData* KeyData(const RegistryTree& tree, const KvRegistryKey& key, LONG& status)
{
    const RegistryKeyData* data = tree.FindKey(key.path);
    status = ERROR_SUCCESS;
    // A root missing from the file reads as empty here; ChangeKey instead creates it.
    if (!data && key.isRoot)
        return &kEmptyKey;
    if (!data)
        status = ERROR_KEY_DELETED;
    return data;
}

// Copies `data` for a reader that offers `buffer` of `*size` bytes (null
// buffer: the size only).
LONG CopyData(const std::string& data, BYTE* buffer, DWORD* size)
{
    // With no size pointer, only a type-only query (null buffer) makes sense.
    if (!size)
        return buffer ? ERROR_INVALID_PARAMETER : ERROR_SUCCESS;
    const DWORD needed = static_cast<DWORD>(data.size());
    // For example, 6 bytes of data offered a 4-byte buffer give ERROR_MORE_DATA with *size set to
    // 6.
    if (buffer && *size < needed) {
        *size = needed;
        return ERROR_MORE_DATA;
    }
    if (buffer && needed)
        std::memcpy(buffer, data.data(), needed);
    *size = needed;
    return ERROR_SUCCESS;
}

// Copies a name into a buffer of `*size` characters, terminator included.
LONG CopyName(const std::string& name, char* buffer, DWORD* size)
{
    if (!buffer || !size)
        return ERROR_INVALID_PARAMETER;
    // The buffer must also fit the terminator: "abc" needs *size of at least 4, and 3 is returned.
    // On ERROR_MORE_DATA *size is left as it was.
    if (*size <= name.size())
        return ERROR_MORE_DATA;
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return ERROR_SUCCESS;
}

LONG ReadKey(const KvRegistryKey& key, const std::function<LONG(const RegistryTree&, const RegistryKeyData&)>& reader)
{
    // The key is looked up in the tree of this read, not kept from earlier calls; the reader runs
    // only when the key exists.
    return FileOf(key.hive).Read(GetRegistryFilePath(key.hive), [&](const RegistryTree& tree) {
        LONG status;
        const RegistryKeyData* data = KeyData(tree, key, status);
        return data ? reader(tree, *data) : status;
    });
}

LONG ChangeKey(const KvRegistryKey& key,
               const std::function<LONG(RegistryTree&, RegistryKeyData&, bool& changed)>& changer)
{
    return FileOf(key.hive).Change(GetRegistryFilePath(key.hive), [&](RegistryTree& tree, bool& changed) {
        RegistryKeyData* data = tree.FindKey(key.path);
        // Writing through a root that is not yet in the file creates it first; CreateKey marks the
        // tree as changed.
        if (!data && key.isRoot)
            data = &tree.CreateKey(key.path, &changed);
        if (!data)
            return static_cast<LONG>(ERROR_KEY_DELETED);
        return changer(tree, *data, changed);
    });
}

}  // namespace

std::string GetRegistryFilePath(RegistryHive hive)
{
    {
        std::lock_guard<std::mutex> guard(g_seamLock);
        // A test path, when set, wins over every other source.
        const std::string& seam = g_seamPaths[hive == RegistryHive::Machine ? 0 : 1];
        if (!seam.empty())
            return seam;
    }
    if (hive == RegistryHive::Machine) {
        // Beside the binaries. Only module paths here, no ANSI conversion: the
        // ANSI code page itself is read from this hive.
        const std::string library = GetModuleFilePathUtf8(KV_THIS_MODULE);
        // The folder of the library's own path: "/x/lib/libfoo.so" gives "/x/lib/registry.reg". A
        // path with no '/' yields an empty path.
        const size_t slash = library.rfind('/');
        return slash == std::string::npos ? std::string() : library.substr(0, slash + 1) + kRegistryFileName;
    }
    // Unlike the machine's path, this one goes through ToOsPath.
    const std::string folder = GetAppDataFolder(false);
    if (folder.empty())
        return {};
    return ToOsPath(folder) + '/' + kUserRegistryFolder + '/' + kRegistryFileName;
}

void SetRegistryFileForTests(RegistryHive hive, const std::string& osPath)
{
    std::lock_guard<std::mutex> guard(g_seamLock);
    g_seamPaths[hive == RegistryHive::Machine ? 0 : 1] = osPath;
}

bool ReadRegistryDword(RegistryHive hive, const char* keyPath, const char* valueName, DWORD& value)
{
    // A temporary key that never enters g_handles and skips access checks. As it is not a root, an
    // absent key reads as ERROR_KEY_DELETED and returns false.
    const KvRegistryKey key{hive, keyPath ? keyPath : "", KEY_READ, false};
    DWORD found = 0;
    const LONG status = ReadKey(key, [&](const RegistryTree&, const RegistryKeyData& data) {
        const RegistryValue* stored = RegistryTree::FindValue(data, valueName ? valueName : "");
        // A wrong type or size is treated like a missing value.
        if (!stored || stored->type != REG_DWORD || stored->data.size() != 4)
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        std::memcpy(&found, stored->data.data(), 4);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS)
        return false;
    // `value` is written only on success, so callers can preset a default.
    value = found;
    return true;
}

}  // namespace Platform

using namespace Platform;

LSTATUS RegOpenKeyExA(HKEY key, const char* subKey, DWORD /*options*/, REGSAM access, PHKEY result)
{
    if (!result)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KvRegistryKey parent;
    if (!Resolve(key, parent))
        return ERROR_INVALID_HANDLE;
    // The new handle gets the access the caller asked for; options are ignored.
    KvRegistryKey opened{parent.hive, {}, access, false};
    LONG status = JoinPath(parent.path, subKey, opened.path);
    if (status != ERROR_SUCCESS)
        return status;
    // Only a null or empty subKey on a root handle opens a root again.
    opened.isRoot = parent.isRoot && opened.path == parent.path;
    // The reader only checks that the key exists.
    status = ReadKey(opened, [](const RegistryTree&, const RegistryKeyData&) { return ERROR_SUCCESS; });
    if (status == ERROR_KEY_DELETED)
        status = opened.path == parent.path ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND;
    if (status == ERROR_SUCCESS)
        *result = NewHandle(opened);
    return status;
}

LSTATUS RegCreateKeyExA(HKEY key, const char* subKey, DWORD /*reserved*/, char* /*keyClass*/, DWORD /*options*/,
                        REGSAM access, const SECURITY_ATTRIBUTES* /*security*/, PHKEY result, DWORD* disposition)
{
    // A null subKey is refused here, but an empty one opens the parent's key again.
    if (!result || !subKey)
        return ERROR_INVALID_PARAMETER;
    *result = nullptr;
    KvRegistryKey parent;
    if (!Resolve(key, parent))
        return ERROR_INVALID_HANDLE;
    KvRegistryKey created{parent.hive, {}, access, false};
    LONG status = JoinPath(parent.path, subKey, created.path);
    if (status != ERROR_SUCCESS)
        return status;
    created.isRoot = parent.isRoot && created.path == parent.path;
    bool isNew = false;
    // Runs through the parent so that a deleted parent fails with ERROR_KEY_DELETED.
    status = ChangeKey(parent, [&](RegistryTree& tree, RegistryKeyData&, bool& changed) {
        // Only making a new key needs KEY_CREATE_SUB_KEY on the parent; an existing key opens
        // without it.
        if (created.path != parent.path && !tree.FindKey(created.path) && !(parent.access & KEY_CREATE_SUB_KEY))
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        tree.CreateKey(created.path, &isNew);
        // Keeps `changed` set when ChangeKey already created the parent root.
        changed = changed || isNew;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
    if (status != ERROR_SUCCESS)
        return status;
    if (disposition)
        *disposition = isNew ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    *result = NewHandle(created);
    return ERROR_SUCCESS;
}

LSTATUS RegCloseKey(HKEY key)
{
    // Predefined roots are not allocated, so closing them does nothing.
    if (key == HKEY_CLASSES_ROOT || key == HKEY_CURRENT_USER || key == HKEY_LOCAL_MACHINE)
        return ERROR_SUCCESS;
    {
        std::lock_guard<std::mutex> guard(g_handleLock);
        // Erased before the delete; closing the same handle twice gives ERROR_INVALID_HANDLE.
        if (!g_handles.erase(key))
            return ERROR_INVALID_HANDLE;
    }
    delete key;
    return ERROR_SUCCESS;
}

LSTATUS RegQueryValueExA(HKEY key, const char* valueName, DWORD* reserved, DWORD* type, BYTE* data,
                         DWORD* dataSize)
{
    KvRegistryKey opened;
    if (!Resolve(key, opened))
        return ERROR_INVALID_HANDLE;
    if (reserved || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    // Rights are checked before the file is read.
    if (!(opened.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    return ReadKey(opened, [&](const RegistryTree&, const RegistryKeyData& keyData) {
        // A null name selects the default value, stored under the empty name.
        const RegistryValue* value = RegistryTree::FindValue(keyData, valueName ? valueName : "");
        if (!value)
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        // The type is reported even when the buffer turns out too small.
        if (type)
            *type = value->type;
        return CopyData(value->data, data, dataSize);
    });
}

LSTATUS RegSetValueExA(HKEY key, const char* valueName, DWORD /*reserved*/, DWORD type, const BYTE* data,
                       DWORD dataSize)
{
    KvRegistryKey opened;
    if (!Resolve(key, opened))
        return ERROR_INVALID_HANDLE;
    const std::string_view name(valueName ? valueName : "");
    // A null data pointer is allowed only with a zero size, which stores an empty value.
    if ((!data && dataSize) || name.size() > KV_REG_MAX_VALUE_NAME || !IsStorableName(name))
        return ERROR_INVALID_PARAMETER;
    if (!(opened.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    // The bytes are copied before the file is changed.
    const std::string bytes(reinterpret_cast<const char*>(data), data ? dataSize : 0);
    return ChangeKey(opened, [&](RegistryTree&, RegistryKeyData& keyData, bool& changed) {
        // `changed` is left as it was when SetValue reports no difference.
        changed = RegistryTree::SetValue(keyData, name, type, bytes) || changed;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS RegDeleteValueA(HKEY key, const char* valueName)
{
    KvRegistryKey opened;
    if (!Resolve(key, opened))
        return ERROR_INVALID_HANDLE;
    if (!(opened.access & KEY_SET_VALUE))
        return ERROR_ACCESS_DENIED;
    return ChangeKey(opened, [&](RegistryTree&, RegistryKeyData& keyData, bool& changed) {
        // A missing value leaves `changed` unset and fails with ERROR_FILE_NOT_FOUND.
        if (!RegistryTree::DeleteValue(keyData, valueName ? valueName : ""))
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        changed = true;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS RegDeleteKeyA(HKEY key, const char* subKey)
{
    if (!subKey)
        return ERROR_INVALID_PARAMETER;
    KvRegistryKey parent;
    std::string path;
    const LONG status = ResolveSubKey(key, subKey, parent, path);
    if (status != ERROR_SUCCESS)
        return status;
    if (parent.isRoot && path == parent.path)
        return ERROR_ACCESS_DENIED;  // a predefined root cannot go
    // Uses Change directly and not ChangeKey, so a missing key is reported rather than created.
    return FileOf(parent.hive).Change(GetRegistryFilePath(parent.hive), [&](RegistryTree& tree, bool& changed) {
        if (!tree.FindKey(path))
            return static_cast<LONG>(path == parent.path ? ERROR_KEY_DELETED : ERROR_FILE_NOT_FOUND);
        // Only a key with no subkeys may go here; RegDeleteTreeA removes whole trees.
        if (tree.HasSubKeys(path))
            return static_cast<LONG>(ERROR_ACCESS_DENIED);
        changed = tree.DeleteTree(path);
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS RegDeleteTreeA(HKEY key, const char* subKey)
{
    KvRegistryKey parent;
    std::string path;
    const LONG status = ResolveSubKey(key, subKey, parent, path);
    if (status != ERROR_SUCCESS)
        return status;
    return FileOf(parent.hive).Change(GetRegistryFilePath(parent.hive), [&](RegistryTree& tree, bool& changed) {
        const RegistryKeyData* data = tree.FindKey(path);
        if (!data) {
            if (path == parent.path)
                return static_cast<LONG>(parent.isRoot ? ERROR_SUCCESS : ERROR_KEY_DELETED);
            return static_cast<LONG>(ERROR_FILE_NOT_FOUND);
        }
        if (path == parent.path) {
            // Measured before ClearKey, so a key that is already empty does not count as a change.
            changed = !data->values.empty() || tree.HasSubKeys(path);
            tree.ClearKey(path);
        } else {
            changed = tree.DeleteTree(path);
        }
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS RegEnumKeyExA(HKEY key, DWORD index, char* name, DWORD* nameSize, DWORD* /*reserved*/, char* keyClass,
                      DWORD* classSize, FILETIME* lastWriteTime)
{
    KvRegistryKey opened;
    if (!Resolve(key, opened))
        return ERROR_INVALID_HANDLE;
    if (!name || !nameSize)
        return ERROR_INVALID_PARAMETER;
    if (!(opened.access & KEY_ENUMERATE_SUB_KEYS))
        return ERROR_ACCESS_DENIED;
    return ReadKey(opened, [&](const RegistryTree& tree, const RegistryKeyData&) {
        // The list is rebuilt on each call from the current file, so changes between calls can
        // shift the indexes.
        const std::vector<std::string> names = tree.SubKeyNames(opened.path);
        if (index >= names.size())
            return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
        const LONG status = CopyName(names[index], name, nameSize);
        if (status == ERROR_SUCCESS) {
            // There are no key classes or write times here: the class comes back empty and the
            // time as zero.
            if (keyClass && classSize && *classSize > 0)
                keyClass[0] = '\0';
            if (classSize)
                *classSize = 0;
            if (lastWriteTime)
                *lastWriteTime = FILETIME{0, 0};
        }
        return status;
    });
}

LSTATUS RegEnumKeyA(HKEY key, DWORD index, char* name, DWORD nameSize)
{
    // nameSize is passed by value, so the length written back is dropped.
    return RegEnumKeyExA(key, index, name, &nameSize, nullptr, nullptr, nullptr, nullptr);
}

LSTATUS RegEnumValueA(HKEY key, DWORD index, char* valueName, DWORD* valueNameSize, DWORD* reserved, DWORD* type,
                      BYTE* data, DWORD* dataSize)
{
    KvRegistryKey opened;
    if (!Resolve(key, opened))
        return ERROR_INVALID_HANDLE;
    if (!valueName || !valueNameSize || reserved || (data && !dataSize))
        return ERROR_INVALID_PARAMETER;
    if (!(opened.access & KEY_QUERY_VALUE))
        return ERROR_ACCESS_DENIED;
    return ReadKey(opened, [&](const RegistryTree&, const RegistryKeyData& keyData) {
        if (index >= keyData.values.size())
            return static_cast<LONG>(ERROR_NO_MORE_ITEMS);
        const RegistryValue& value = keyData.values[index];
        // The name is checked to fit before anything is written, so neither ERROR_MORE_DATA leaves
        // partial output.
        if (*valueNameSize <= value.name.size())
            return static_cast<LONG>(ERROR_MORE_DATA);
        const LONG status = CopyData(value.data, data, dataSize);
        if (status != ERROR_SUCCESS)
            return status;
        // It cannot fail here, since the size was checked above.
        CopyName(value.name, valueName, valueNameSize);
        if (type)
            *type = value.type;
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS RegQueryInfoKeyA(HKEY key, char* keyClass, DWORD* classSize, DWORD* reserved, DWORD* subKeys,
                         DWORD* maxSubKeyLength, DWORD* maxClassLength, DWORD* values, DWORD* maxValueNameLength,
                         DWORD* maxValueLength, DWORD* securityDescriptorSize, FILETIME* lastWriteTime)
{
    KvRegistryKey opened;
    if (!Resolve(key, opened))
        return ERROR_INVALID_HANDLE;
    if (reserved)
        return ERROR_INVALID_PARAMETER;
    return ReadKey(opened, [&](const RegistryTree& tree, const RegistryKeyData& keyData) {
        // All lengths are without terminators: key and value names in characters, data in bytes.
        const std::vector<std::string> names = tree.SubKeyNames(opened.path);
        size_t longestKey = 0, longestName = 0, longestData = 0;
        for (const std::string& name : names)
            longestKey = std::max(longestKey, name.size());
        for (const RegistryValue& value : keyData.values) {
            longestName = std::max(longestName, value.name.size());
            longestData = std::max(longestData, value.data.size());
        }
        if (keyClass && classSize && *classSize > 0)
            keyClass[0] = '\0';
        if (classSize)
            *classSize = 0;
        if (subKeys)
            *subKeys = static_cast<DWORD>(names.size());
        if (maxSubKeyLength)
            *maxSubKeyLength = static_cast<DWORD>(longestKey);
        if (maxClassLength)
            *maxClassLength = 0;
        if (values)
            *values = static_cast<DWORD>(keyData.values.size());
        if (maxValueNameLength)
            *maxValueNameLength = static_cast<DWORD>(longestName);
        if (maxValueLength)
            *maxValueLength = static_cast<DWORD>(longestData);
        if (securityDescriptorSize)
            *securityDescriptorSize = 0;
        if (lastWriteTime)
            *lastWriteTime = FILETIME{0, 0};
        return static_cast<LONG>(ERROR_SUCCESS);
    });
}

LSTATUS RegFlushKey(HKEY key)
{
    KvRegistryKey opened;
    // Changes are already on disk, so only the handle is checked.
    return Resolve(key, opened) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}
