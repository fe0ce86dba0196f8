/*
 * Tests the resubmission token, a 64-character value made from a message ID and a secret stored in
 * the machine registry. Verify accepts a value only when that same secret and ID would make it.
 * Each test sends the machine hive to a registry file inside its own temporary folder. Switching
 * that file stands for another installation, and writing the secret by hand covers secrets of the
 * wrong size or type.
 */
#include "message/CResubmissionToken.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"

namespace fs = std::filesystem;

namespace {

class CResubmissionTokenTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kvtoken-XXXXXX").string();
        // mkdtemp replaces the XXXXXX in the buffer in place, which is why the string's own data
        // is passed and then kept as the folder.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        UseRegistry("registry.reg");
    }
    void TearDown() override
    {
        // An empty path ends the redirection before the folder holding the file is removed.
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
        fs::remove_all(m_folder);
    }
    void UseRegistry(const std::string& name)
    {
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, (m_folder / name).string());
    }
    // Writes the secret value with any registry type, so tests can plant secrets that Make itself
    // would never write.
    static void SetSecret(DWORD type, const std::string& bytes)
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, CResubmissionToken::kRegistryKey), ERROR_SUCCESS);
        ASSERT_EQ(key.SetValue(CResubmissionToken::kSecretValue, type, bytes.data(), static_cast<ULONG>(bytes.size())),
                  ERROR_SUCCESS);
    }

    fs::path m_folder;
};

TEST_F(CResubmissionTokenTest, OnlyTheInstallationsSecretMakesAValidValue)
{
    const CResubmissionToken token;
    // No secret yet: nothing is valid, and checking makes none.
    EXPECT_FALSE(token.Verify("0123", "<a@example.com>"));
    // Verify only reads: it must not create a secret, so the registry file still does not exist.
    EXPECT_FALSE(fs::exists(m_folder / "registry.reg"));

    // Spaces around the ID are ignored, so this gives the same value as the untrimmed call further
    // on.
    const CStringA value = token.Make(" <a@example.com> ");
    EXPECT_EQ(value.GetLength(), 64);
    EXPECT_TRUE(token.Verify(value, "<a@example.com>"));
    // Spaces around the value are ignored when it is checked.
    EXPECT_TRUE(token.Verify(" " + value + " ", "<a@example.com>"));
    EXPECT_EQ(token.Make("<a@example.com>"), value);
    EXPECT_FALSE(token.Verify(value, "<b@example.com>"));
    EXPECT_FALSE(token.Verify("1", "<a@example.com>"));
    CStringA altered = value;
    // Changing a single character, at position 10, must be enough to fail.
    altered.SetAt(10, altered[10] == '0' ? '1' : '0');
    EXPECT_FALSE(token.Verify(altered, "<a@example.com>"));

    // The secret is a binary value of the machine's registry, kept as made.
    CRegKey key;
    ASSERT_EQ(key.Open(HKEY_LOCAL_MACHINE, CResubmissionToken::kRegistryKey, KEY_READ), ERROR_SUCCESS);
    DWORD type = 0;
    ULONG size = 0;
    ASSERT_EQ(key.QueryValue(CResubmissionToken::kSecretValue, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, REG_BINARY);
    // The secret is stored as 32 binary bytes.
    EXPECT_EQ(size, 32u);

    // Another installation's secret gives other values.
    UseRegistry("other.reg");
    EXPECT_FALSE(token.Verify(value, "<a@example.com>"));
    EXPECT_NE(token.Make("<a@example.com>"), value);
}

TEST_F(CResubmissionTokenTest, ASecretTooShortOrOfAnotherTypeValidatesNothing)
{
    SetSecret(REG_BINARY, "0123456789abcdef0123456789abcdef");
    // The 32-byte binary secret planted above is accepted, so a value made with it verifies.
    const CStringA value = CResubmissionToken().Make("<a@example.com>");
    ASSERT_TRUE(CResubmissionToken().Verify(value, "<a@example.com>"));

    SetSecret(REG_BINARY, "short");
    EXPECT_FALSE(CResubmissionToken().Verify(value, "<a@example.com>"));
    // Correct length, but stored as a string including its terminator; the type alone rules it
    // out.
    SetSecret(REG_SZ, std::string("0123456789abcdef0123456789abcdef", 33));
    EXPECT_FALSE(CResubmissionToken().Verify(value, "<a@example.com>"));
    // Making a value replaces such a secret by a new one.
    const CStringA renewed = CResubmissionToken().Make("<a@example.com>");
    EXPECT_TRUE(CResubmissionToken().Verify(renewed, "<a@example.com>"));
    EXPECT_NE(renewed, value);
}

TEST_F(CResubmissionTokenTest, NoValueWhenTheRegistryCannotBeWritten)
{
    // A file that is not a registry makes the secret impossible to store, so Make returns an empty
    // value and the empty value does not verify.
    std::ofstream(m_folder / "registry.reg") << "this is no registry\n";
    EXPECT_TRUE(CResubmissionToken().Make("<a@example.com>").IsEmpty());
    EXPECT_FALSE(CResubmissionToken().Verify("", "<a@example.com>"));
}

} // namespace
