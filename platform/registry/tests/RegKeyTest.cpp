/*
 * Exercises the CRegKey wrapper over the test folder's hives. Typed queries check the stored type
 * and the string terminator, and report the needed size when the buffer is short. Deleting keys
 * and values, moving a key object and reopening after Close behave as the Win32 calls do.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/registry/RegKey.h"
#include "platform/registry/tests/RegistryTestFolder.h"

namespace {

using RegKeyTest = RegistryTestFolder;

TEST_F(RegKeyTest, TypedReadsCheckTypeAndTerminator)
{
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\EventSink"), ERROR_SUCCESS);
    // Stored as 13 bytes, the name without its terminator, so a string query must refuse it as
    // invalid data.
    ASSERT_EQ(key.SetValue("Unterminated", REG_SZ, "KvOrdzProc.so", 13), ERROR_SUCCESS);
    ASSERT_EQ(key.SetStringValue("Expand", "x.so", REG_EXPAND_SZ), ERROR_SUCCESS);
    ASSERT_EQ(key.SetDWORDValue("Number", 5), ERROR_SUCCESS);
    ASSERT_EQ(key.SetMultiStringValue("List", "one\0two\0"), ERROR_SUCCESS);

    char text[64];
    ULONG chars = sizeof text;
    EXPECT_EQ(key.QueryStringValue("Unterminated", text, &chars), ERROR_INVALID_DATA);
    chars = sizeof text;
    EXPECT_EQ(key.QueryStringValue("Expand", text, &chars), ERROR_SUCCESS);
    EXPECT_STREQ(text, "x.so");
    // 5 counts "x.so" plus its terminator; a REG_EXPAND_SZ value is accepted by QueryStringValue.
    EXPECT_EQ(chars, 5u);
    chars = 2;
    // With room for only 2 chars, the call fails and writes back the needed 5.
    EXPECT_EQ(key.QueryStringValue("Expand", text, &chars), ERROR_MORE_DATA);
    EXPECT_EQ(chars, 5u);
    chars = sizeof text;
    // A DWORD is not a string type, so it is refused even though the buffer has room.
    EXPECT_EQ(key.QueryStringValue("Number", text, &chars), ERROR_INVALID_DATA);
    CStringA value;
    EXPECT_EQ(key.QueryStringValue("Unterminated", value), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryStringValue("Missing", value), ERROR_FILE_NOT_FOUND);

    DWORD number = 0;
    EXPECT_EQ(key.QueryDWORDValue("Expand", number), ERROR_INVALID_DATA);
    EXPECT_EQ(key.QueryDWORDValue("Number", number), ERROR_SUCCESS);
    EXPECT_EQ(number, 5u);

    chars = sizeof text;
    ASSERT_EQ(key.QueryMultiStringValue("List", text, &chars), ERROR_SUCCESS);
    // The list comes back with its final extra terminator: "one\0two\0\0", 9 chars.
    EXPECT_EQ(std::string(text, chars), std::string("one\0two\0\0", 9));
}

TEST_F(RegKeyTest, DeletesKeysAndValues)
{
    CRegKey root;
    ASSERT_EQ(root.Create(HKEY_CLASSES_ROOT, "CLSID"), ERROR_SUCCESS);
    ASSERT_EQ(root.SetKeyValue("{1}\\InprocServer32", "/x.so"), ERROR_SUCCESS);
    ASSERT_EQ(root.SetKeyValue("{2}", "two"), ERROR_SUCCESS);

    // DeleteSubKey refuses {1} because it holds InprocServer32; RecurseDeleteKey then removes it
    // whole.
    EXPECT_EQ(root.DeleteSubKey("{1}"), ERROR_ACCESS_DENIED);
    EXPECT_EQ(root.RecurseDeleteKey("{1}"), ERROR_SUCCESS);
    EXPECT_EQ(root.DeleteSubKey("{2}"), ERROR_SUCCESS);
    char name[16];
    DWORD size = sizeof name;
    // With both subkeys gone, index 0 already ends the enumeration.
    EXPECT_EQ(root.EnumKey(0, name, &size), ERROR_NO_MORE_ITEMS);

    ASSERT_EQ(root.SetStringValue("v", "1"), ERROR_SUCCESS);
    // Value names fold letter case, so "V" deletes "v", and the second delete finds nothing.
    EXPECT_EQ(root.DeleteValue("V"), ERROR_SUCCESS);
    EXPECT_EQ(root.DeleteValue("v"), ERROR_FILE_NOT_FOUND);

    CRegKey moved(std::move(root));
    // The moved-from object holds no handle afterwards, so only the moved one is closed.
    EXPECT_EQ(static_cast<HKEY>(root), nullptr);
    EXPECT_NE(static_cast<HKEY>(moved), nullptr);
    EXPECT_EQ(moved.Close(), ERROR_SUCCESS);
    EXPECT_EQ(moved.Open(HKEY_CLASSES_ROOT, "NoSuchKey", KEY_READ), ERROR_FILE_NOT_FOUND);
}

}  // namespace
