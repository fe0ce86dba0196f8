/*
 * Tests the Win32-style registry functions against the test folder's hives. It covers every value
 * type surviving a write and a fresh read, and name folding limited to ASCII letters. It also
 * covers query sizes and error codes, enumeration order and tree deletion, deep key creation, and
 * the classes root kept under the machine hive. StoredValue and Bytes build the expected data,
 * while Query and SubKeys wrap the size-then-read pattern and enumeration.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/Registry.h"
#include "platform/registry/tests/RegistryTestFolder.h"

namespace {

using RegistryApi = RegistryTestFolder;

// One value to store: its name, its type, and the exact bytes to compare after reading back.
struct StoredValue {
    const char* name;
    DWORD type;
    std::string data;
};

// Builds bytes from ints so that zeros and bytes above 0x7F need no escapes; each int is cut to a
// char.
std::string Bytes(std::initializer_list<int> bytes)
{
    std::string out;
    for (int b : bytes)
        out.push_back(static_cast<char>(b));
    return out;
}

// The first call, with a null buffer, gets the size; the second reads into a buffer of that size.
// A failure in either is recorded, the first with the name.
std::string Query(HKEY key, const char* name, DWORD* type = nullptr)
{
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, nullptr, &size), ERROR_SUCCESS) << name;
    std::string data(size, '\0');
    EXPECT_EQ(RegQueryValueExA(key, name, nullptr, type, reinterpret_cast<BYTE*>(data.data()), &size),
              ERROR_SUCCESS);
    return data;
}

// Enumerates from index 0 until ERROR_NO_MORE_ITEMS. size goes in as the buffer's 256 and comes
// back as the name's length without its terminator.
std::vector<std::string> SubKeys(HKEY key)
{
    std::vector<std::string> names;
    char name[256];
    for (DWORD i = 0;; ++i) {
        DWORD size = sizeof name;
        const LONG status = RegEnumKeyExA(key, i, name, &size, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        EXPECT_EQ(status, ERROR_SUCCESS);
        names.emplace_back(name, size);
    }
    return names;
}

// Every value type survives the text file byte for byte, also strings the
// quoted form cannot hold.
TEST_F(RegistryApi, EveryValueTypeSurvivesTheFile)
{
    // i * 7 wraps when cut to a char, giving 100 bytes that include 0 and bytes above 0x7F.
    std::string binary;
    for (int i = 0; i < 100; ++i)
        binary.push_back(static_cast<char>(i * 7));
    // Includes data the quoted form cannot hold: a string without its terminator, CR LF inside a
    // string, an empty string and a two-byte DWORD. It also has a name with quotes and a
    // backslash, and REG_NONE.
    const std::vector<StoredValue> values = {
        {"", REG_SZ, std::string("default\0", 8)},
        {"Text", REG_SZ, std::string("C:\\Program Files\\\"x\"\0", 22)},
        {"Polish", REG_SZ, Bytes({0xA3, 0xF3, 0xB3, 0x6B, 0x61, 0})},
        {"Unterminated", REG_SZ, "abc"},
        {"TwoLines", REG_SZ, std::string("a\r\nb\0", 5)},
        {"Empty", REG_SZ, std::string()},
        {"Expand", REG_EXPAND_SZ, std::string("%PATH%\\x\0", 9)},
        {"Number", REG_DWORD, Bytes({0xB4, 0, 0, 0})},
        {"ShortNumber", REG_DWORD, Bytes({1, 2})},
        {"List", REG_MULTI_SZ, std::string("one\0two\0\0", 9)},
        {"Binary", REG_BINARY, binary},
        {"NoBytes", REG_BINARY, std::string()},
        {"Quad", REG_QWORD, Bytes({1, 2, 3, 4, 5, 6, 7, 8})},
        {"with \"quotes\" and \\", REG_NONE, "z"},
    };
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    for (const StoredValue& v : values)
        ASSERT_EQ(RegSetValueExA(key, v.name, 0, v.type, reinterpret_cast<const BYTE*>(v.data.data()),
                                 static_cast<DWORD>(v.data.size())),
                  ERROR_SUCCESS)
            << v.name;
    RegCloseKey(key);

    // Read the written file afresh under another name.
    const std::string copy = m_folder + "/copy.reg";
    WriteFile(copy, ReadFile(m_machineFile));
    // The copy's path is new, so the values must come from parsing that text.
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, copy);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza", 0, KEY_READ, &key), ERROR_SUCCESS);
    for (size_t i = 0; i < values.size(); ++i) {
        // The type starts at 0xFFFF, so a type that is not written back shows up.
        DWORD type = 0xFFFF;
        EXPECT_EQ(Query(key, values[i].name, &type), values[i].data) << values[i].name;
        EXPECT_EQ(type, values[i].type) << values[i].name;
        // Enumeration keeps the order the values were set in.
        char name[64];
        DWORD nameSize = sizeof name;
        // Index i must give the i-th value set, beginning with the default value "".
        ASSERT_EQ(RegEnumValueA(key, static_cast<DWORD>(i), name, &nameSize, nullptr, nullptr, nullptr, nullptr),
                  ERROR_SUCCESS);
        EXPECT_STREQ(name, values[i].name);
    }
    RegCloseKey(key);
}

TEST_F(RegistryApi, NamesCompareFoldingOnlyAsciiLetters)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza", 0, nullptr, 0, KEY_ALL_ACCESS,
                              nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const DWORD ttl = 180;
    ASSERT_EQ(RegSetValueExA(key, "ADCacheTTL", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&ttl), 4),
              ERROR_SUCCESS);
    const char lower[] = "\xB3", upper[] = "\xA3";  // l and L with stroke in code page 1250
    ASSERT_EQ(RegSetValueExA(key, lower, 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, upper, 0, REG_SZ, reinterpret_cast<const BYTE*>("2"), 2), ERROR_SUCCESS);
    RegCloseKey(key);

    // Every part of the path is in another letter case, and the key is still found.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\karvelo\\ORDANZA", 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    EXPECT_EQ(Query(key, "adcachettl"), std::string("\xB4\0\0\0", 4));
    // The two non-ASCII names stay separate values, since only A-Z fold.
    EXPECT_EQ(Query(key, lower), std::string("1\0", 2));
    EXPECT_EQ(Query(key, upper), std::string("2\0", 2));
    // Setting under another letter case replaces the value and keeps its name.
    const DWORD other = 60;
    ASSERT_EQ(RegSetValueExA(key, "ADCACHETTL", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&other), 4),
              ERROR_SUCCESS);
    char name[32];
    DWORD nameSize = sizeof name;
    // Index 0 is still that value, under its first spelling: replacing it kept both its place and
    // its name.
    ASSERT_EQ(RegEnumValueA(key, 0, name, &nameSize, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
    EXPECT_STREQ(name, "ADCacheTTL");
    RegCloseKey(key);

    // A key made under another letter case is the same key; names keep their first case.
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "software\\KARVELO\\ordanza\\EventSink", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software", 0, KEY_READ, &key), ERROR_SUCCESS);
    // One subkey only: the later, differently cased path reached the existing Karvelo.
    EXPECT_EQ(SubKeys(key), std::vector<std::string>{"Karvelo"});
    RegCloseKey(key);
}

TEST_F(RegistryApi, QueryHasWin32SizeAndErrorSemantics)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\EventSink", 0, nullptr, 0,
                              KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetValueExA(key, "ProcessorModule", 0, REG_SZ, reinterpret_cast<const BYTE*>("KvOrdzProc.so"), 14),
              ERROR_SUCCESS);

    DWORD type = 0, size = 4;
    char small[4] = {'x', 'x', 'x', 'x'};
    // The buffer of 4 is short of the 14 bytes: the needed size and the type are written back, and
    // no bytes are copied.
    EXPECT_EQ(RegQueryValueExA(key, "ProcessorModule", nullptr, &type, reinterpret_cast<BYTE*>(small), &size),
              ERROR_MORE_DATA);
    EXPECT_EQ(size, 14u);
    EXPECT_EQ(type, REG_SZ);
    EXPECT_EQ(small[0], 'x');  // nothing copied
    EXPECT_EQ(RegQueryValueExA(key, "Missing", nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // A buffer without a size pointer is refused.
    EXPECT_EQ(RegQueryValueExA(key, "ProcessorModule", nullptr, &type, reinterpret_cast<BYTE*>(small), nullptr),
              ERROR_INVALID_PARAMETER);

    // Starts non-null so the test can see a failed open clear it.
    HKEY missing = reinterpret_cast<HKEY>(1);
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Nothing", 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    // The doubled backslash makes an empty path part, which is refused as a bad path.
    EXPECT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\\\Karvelo", 0, KEY_READ, &missing), ERROR_BAD_PATHNAME);

    // A read-only handle cannot write; a key deleted under a handle says so.
    HKEY readOnly;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\EventSink", 0, KEY_READ, &readOnly),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExA(readOnly, "x", 0, REG_SZ, reinterpret_cast<const BYTE*>(""), 1), ERROR_ACCESS_DENIED);
    HKEY parent;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "Software\\Karvelo", 0, KEY_ALL_ACCESS, &parent), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteKeyA(parent, "Ordanza"), ERROR_ACCESS_DENIED);  // it has a subkey
    EXPECT_EQ(RegDeleteKeyA(parent, "Ordanza\\EventSink"), ERROR_SUCCESS);
    // The handle outlives its key: queries through it fail with ERROR_KEY_DELETED, and it closes
    // once.
    EXPECT_EQ(RegQueryValueExA(readOnly, "ProcessorModule", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(readOnly), ERROR_INVALID_HANDLE);
    RegCloseKey(key);
    RegCloseKey(parent);
}

TEST_F(RegistryApi, EnumerationDeletionAndTrees)
{
    HKEY root;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Test", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &root,
                              nullptr),
              ERROR_SUCCESS);
    // "gamma\deep\deeper" also makes gamma and deep; the deepest key did not exist, so each name
    // reports a new key.
    for (const char* name : {"beta", "Alpha", "gamma\\deep\\deeper", "Alpha x"}) {
        HKEY sub;
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExA(root, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
        RegCloseKey(sub);
    }
    // Sorted by folded name, so "beta" follows "Alpha x", and "Alpha" comes before "Alpha x" as
    // its prefix.
    EXPECT_EQ(SubKeys(root), (std::vector<std::string>{"Alpha", "Alpha x", "beta", "gamma"}));

    char name[6];
    DWORD size = 5;  // "Alpha" needs 6 with its terminator
    EXPECT_EQ(RegEnumKeyExA(root, 0, name, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
    DWORD subKeys = 0, longest = 0;
    ASSERT_EQ(RegQueryInfoKeyA(root, nullptr, nullptr, nullptr, &subKeys, &longest, nullptr, nullptr, nullptr,
                               nullptr, nullptr, nullptr),
              ERROR_SUCCESS);
    EXPECT_EQ(subKeys, 4u);
    // The longest subkey name is "Alpha x", counted as 7 chars without its terminator.
    EXPECT_EQ(longest, 7u);

    EXPECT_EQ(RegDeleteTreeA(root, "gamma"), ERROR_SUCCESS);
    // The second delete finds nothing.
    EXPECT_EQ(RegDeleteTreeA(root, "gamma"), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(SubKeys(root), (std::vector<std::string>{"Alpha", "Alpha x", "beta"}));
    ASSERT_EQ(RegSetValueExA(root, "v", 0, REG_SZ, reinterpret_cast<const BYTE*>("1"), 2), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteTreeA(root, nullptr), ERROR_SUCCESS);  // empties the key itself
    EXPECT_TRUE(SubKeys(root).empty());
    EXPECT_EQ(RegQueryValueExA(root, "v", nullptr, nullptr, nullptr, &size), ERROR_FILE_NOT_FOUND);
    // The value went with the subkeys, so deleting it again finds nothing.
    EXPECT_EQ(RegDeleteValueA(root, "v"), ERROR_FILE_NOT_FOUND);
    RegCloseKey(root);

    // The user's hive is its own file; the machine's was never written.
    EXPECT_NE(ReadFile(m_userFile).find("[HKEY_CURRENT_USER\\Software\\Test]"), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(m_machineFile));
}

// A deep key is made with every level above it, each keeping its letter
// case, and the file with it reads back: the work grows with the depth (a
// tree made level by level again for each level would not finish).
TEST_F(RegistryApi, DeepKeysAreMadeWithEveryLevelAbove)
{
    // 61 levels: Software, then Level0 to Level59.
    std::string path = "Software";
    for (int level = 0; level < 60; ++level)
        path += "\\Level" + std::to_string(level);
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);
    HKEY middle;
    // Opened with the names in other letter cases; the listing still shows "Level2", in its first
    // case.
    ASSERT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "software\\level0\\LEVEL1", 0, KEY_READ, &middle), ERROR_SUCCESS);
    EXPECT_EQ(SubKeys(middle), (std::vector<std::string>{"Level2"}));
    RegCloseKey(middle);
    EXPECT_NE(ReadFile(m_userFile).find("[HKEY_CURRENT_USER\\" + path + "]"), std::string::npos);
}

TEST_F(RegistryApi, ClassesRootIsTheMachinesSoftwareClasses)
{
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "KvTest.Thing\\CLSID", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                              nullptr),
              ERROR_SUCCESS);
    // A null name sets the default value, which appears as "@" in the file.
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>("{x}"), 4), ERROR_SUCCESS);
    RegCloseKey(key);
    // The classes root lives under the machine's Software\Classes, reached here with "SOFTWARE" in
    // capitals.
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Classes\\KvTest.Thing\\CLSID", 0, KEY_READ, &key),
              ERROR_SUCCESS);
    // The empty name reads the same default value the null name set.
    EXPECT_EQ(Query(key, ""), std::string("{x}\0", 4));
    RegCloseKey(key);
    EXPECT_NE(ReadFile(m_machineFile).find("[HKEY_LOCAL_MACHINE\\Software\\Classes\\KvTest.Thing\\CLSID]\n@=\"{x}\""),
              std::string::npos);
    // The predefined root itself cannot be deleted.
    EXPECT_EQ(RegDeleteKeyA(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);
}

}  // namespace
