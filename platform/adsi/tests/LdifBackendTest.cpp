/*
 * Tests LdifBackend against a file that is replaced between searches, and the registry settings
 * that choose and configure the backend. Each test gets its own temporary folder. Write replaces
 * the file by renaming a side file over it, and CountUsers runs an (objectClass=user) search and
 * hands the status back to the caller. TearDown clears the backend and registry overrides, so
 * later tests start from defaults.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/adsi/AdsApi.h"
#include "platform/adsi/DirectoryBackends.h"
#include "platform/adsi/LdifBackend.h"
#include "platform/adsi/tests/DirectoryContract.h"
#include "platform/registry/RegKey.h"

namespace Adsi {
namespace {

class LdifBackendTest : public ::testing::Test {
protected:
    LdifBackendOptions Options() const
    {
        LdifBackendOptions options;
        options.file = m_file;
        return options;
    }
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvadsi.XXXXXX").string();
        // mkdtemp fills in XXXXXX in place, so afterwards pattern holds the created folder's path.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_folder = pattern;
        m_file = m_folder + "/directory.ldif";
    }
    void TearDown() override
    {
        SetDirectoryBackendForTests(nullptr);
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
        std::filesystem::remove_all(m_folder);
    }
    void Write(const std::string& text)
    {
        // Writing to a side file and then renaming replaces the file in one step, so the backend
        // never reads a half-written file.
        const std::string temp = m_file + ".new";
        std::ofstream(temp, std::ios::binary) << text;
        std::filesystem::rename(temp, m_file);
    }
    size_t CountUsers(IDirectoryBackend& backend, DirectoryStatus& status)
    {
        SearchRequest request;
        request.filter = "(objectClass=user)";
        std::vector<DirectoryEntry> entries;
        // The count is returned even when the search fails; the caller checks status.
        status = backend.Search(Provider::Ldap, request, entries);
        return entries.size();
    }

    std::string m_folder;
    std::string m_file;
};

const char* const kOneUser = "dn: DC=corp,DC=example\nobjectClass: domain\n\n"
                             "dn: CN=A,DC=corp,DC=example\nobjectClass: user\n";

TEST_F(LdifBackendTest, ReadsTheFileAgainWhenItChanges)
{
    Write(kOneUser);
    LdifBackend backend(Options());
    DirectoryStatus status;
    EXPECT_EQ(CountUsers(backend, status), 1u);
    // The same backend object must now find two users, so it reads the file again when it changes.
    Write(std::string(kOneUser) + "\ndn: CN=B,DC=corp,DC=example\nobjectClass: user\n");
    EXPECT_EQ(CountUsers(backend, status), 2u);

    // A damaged file: a clear error with the line, no stale answers.
    Write(std::string(kOneUser) + "\ndn: CN=C,DC=corp,DC=example\nobjectSid:: AQ*=\n");
    EXPECT_EQ(CountUsers(backend, status), 0u);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_DS_UNAVAILABLE));
    EXPECT_NE(status.message.find("line 8: invalid base64 value of 'objectSid'"), std::string::npos) << status.message;
    // Opening through ADsOpenObject with the same damaged file reports the same error.
    SetDirectoryBackendForTests(std::make_shared<LdifBackend>(Options()));
    CComPtr<IADsContainer> container;
    EXPECT_EQ(ADsOpenObject(u"LDAP:", nullptr, nullptr, ADS_SECURE_AUTHENTICATION, IID_IADsContainer,
                            reinterpret_cast<void**>(&container)),
              HRESULT_FROM_WIN32(ERROR_DS_UNAVAILABLE));

    // This dn differs from CN=A,DC=corp,DC=example only in case, so it names the same entry and is
    // refused as a second one.
    Write(std::string(kOneUser) + "\ndn: cn=a,dc=corp,dc=example\nobjectClass: user\n");
    EXPECT_EQ(CountUsers(backend, status), 0u);
    EXPECT_NE(status.message.find("second entry named"), std::string::npos) << status.message;

    // A file that holds no entry is a damaged directory, not one without users.
    for (const char* empty : {"", "version: 1\n", "# all users moved\n"}) {
        Write(empty);
        EXPECT_EQ(CountUsers(backend, status), 0u);
        EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_DS_UNAVAILABLE)) << empty;
        EXPECT_NE(status.message.find("holds no entry"), std::string::npos) << status.message;
    }

    Write(kOneUser);
    EXPECT_EQ(CountUsers(backend, status), 1u);
    // When the file is missing, the message names its path.
    std::filesystem::remove(m_file);
    EXPECT_EQ(CountUsers(backend, status), 0u);
    EXPECT_NE(status.message.find(m_file), std::string::npos) << status.message;
}

TEST_F(LdifBackendTest, RegistryChoosesTheBackend)
{
    // Registry writes go to a file in the test folder, not to the machine's registry.
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_folder + "/registry.reg");
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, kDirectoryKey), ERROR_SUCCESS);
    key.SetStringValue("LdifFile", TestDirectory::File().c_str());
    key.SetStringValue("DomainDnsName", "example.test");
    key.SetDWORDValue("SearchTimeout", 9);
    // Only three values are set; the rest show the defaults: LDAP off, a network timeout of 3 and
    // an anonymous bind.
    DirectoryConfig config = ReadDirectoryConfig();
    EXPECT_FALSE(config.useLdap);
    EXPECT_EQ(config.ldifFile, TestDirectory::File());
    EXPECT_EQ(config.searchTimeoutSeconds, 9);
    EXPECT_EQ(config.networkTimeoutSeconds, 3);
    EXPECT_EQ(config.bindMethod, BindMethod::Anonymous);

    std::string domain;
    // GetDirectoryBackend follows the same registry settings, so the domain comes from
    // DomainDnsName.
    ASSERT_FALSE(GetDirectoryBackend()->GetDomainDnsName(domain).Failed());
    EXPECT_EQ(domain, "example.test");

    // Backend=ldap switches to LDAP, and only the host named in LdapUri counts as a known server.
    key.SetStringValue("Backend", "ldap");
    key.SetStringValue("LdapUri", "ldaps://dc1.corp.example");
    key.SetStringValue("BindMethod", "simple");
    config = ReadDirectoryConfig();
    EXPECT_TRUE(config.useLdap);
    EXPECT_EQ(config.bindMethod, BindMethod::Simple);
    EXPECT_TRUE(GetDirectoryBackend()->IsKnownServer(Provider::Ldap, "dc1.corp.example"));
    EXPECT_FALSE(GetDirectoryBackend()->IsKnownServer(Provider::Ldap, "evil.example"));
}

}  // namespace
}  // namespace Adsi
