#include <gtest/gtest.h>

#include "platform/adsi/DirectoryBackends.h"
#include "platform/eventlog/EventLog.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/tests/RegistryTestFolder.h"

namespace Adsi {
namespace {

class DirectoryConfigTest : public RegistryTestFolder {
protected:
    void SetUp() override
    {
        RegistryTestFolder::SetUp();
        ASSERT_EQ(m_key.Create(HKEY_LOCAL_MACHINE, kDirectoryKey), ERROR_SUCCESS);
        m_previousHook = Platform::SetEventReportHookForTests(
            [this](const Platform::ReportedEvent& event) { m_events.push_back(event.message); });
    }
    void TearDown() override
    {
        Platform::SetEventReportHookForTests(m_previousHook);
        m_key.Close();
        RegistryTestFolder::TearDown();
    }

    CRegKey m_key;
    std::vector<std::string> m_events;
    Platform::EventReportHook m_previousHook;
};

bool Holds(const std::string& text, const std::string& part)
{
    return text.find(part) != std::string::npos;
}

// A misspelt value never falls back to another directory or to an
// anonymous bind: every lookup fails and names it.
TEST_F(DirectoryConfigTest, AnUnknownBackendOrBindMethodFailsEveryLookupWithItsName)
{
    struct Case {
        const char* backend;
        const char* bindMethod;
        const char* named;
    };
    const Case cases[] = {
        {"ldap ", nullptr, "Backend is \"ldap \""},
        {"ldaps", nullptr, "Backend is \"ldaps\""},
        {"ldap", "simpel", "BindMethod is \"simpel\""},
        {"ldap", "simple ", "BindMethod is \"simple \""},
    };
    m_key.SetStringValue("LdapUri", "ldap://127.0.0.1:1");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.named);
        m_key.SetStringValue("Backend", c.backend);
        if (c.bindMethod)
            m_key.SetStringValue("BindMethod", c.bindMethod);
        else
            m_key.DeleteValue("BindMethod");
        const DirectoryConfig config = ReadDirectoryConfig();
        EXPECT_TRUE(Holds(config.unusable, c.named)) << config.unusable;
        m_events.clear();
        std::vector<DirectoryEntry> entries;
        const DirectoryStatus status = GetDirectoryBackend()->Search(Provider::Ldap, SearchRequest{}, entries);
        EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_INVALID_DATA));
        EXPECT_TRUE(Holds(status.message, c.named)) << status.message;
        ASSERT_EQ(m_events.size(), 1u);
        EXPECT_TRUE(Holds(m_events.front(), c.named)) << m_events.front();
        EXPECT_TRUE(Holds(DescribeDirectory(config), "none: a directory setting is wrong"));
    }

    // Case does not matter, and a BindMethod unused by the embedded file is
    // only named.
    m_key.SetStringValue("Backend", "LDAP");
    m_key.SetStringValue("BindMethod", "Simple");
    DirectoryConfig config = ReadDirectoryConfig();
    EXPECT_TRUE(config.unusable.empty()) << config.unusable;
    EXPECT_EQ(config.bindMethod, BindMethod::Simple);
    m_key.SetStringValue("Backend", "ldif");
    m_key.SetStringValue("BindMethod", "simpel");
    config = ReadDirectoryConfig();
    EXPECT_TRUE(config.unusable.empty()) << config.unusable;
    ASSERT_EQ(config.warnings.size(), 1u);
    EXPECT_TRUE(Holds(config.warnings.front(), "BindMethod is \"simpel\""));
    EXPECT_TRUE(Holds(DescribeDirectory(config), "the embedded file " + config.ldifFile));
}

TEST_F(DirectoryConfigTest, MalformedServersMissingTlsFilesAndNumbersOutOfRangeAreNamed)
{
    m_key.SetStringValue("Backend", "ldap");
    m_key.SetStringValue("LdapUri", "http://dc0.corp.example ldap//dc1.corp.example ldap://dc2.corp.example:99999 "
                                    "ldaps://dc3.corp.example:636 ldap://[::1]:389 ldapi://%2Frun%2Fslapd");
    m_key.SetStringValue("TlsCaFile", (m_folder + "/missing-ca.pem").c_str());
    m_key.SetDWORDValue("SearchTimeout", 0);
    m_key.SetStringValue("RetryDelay", "30");
    const DirectoryConfig config = ReadDirectoryConfig();
    EXPECT_TRUE(config.unusable.empty()) << config.unusable;
    std::string all;
    for (const std::string& warning : config.warnings)
        all += warning + "\n";
    EXPECT_EQ(config.warnings.size(), 6u) << all;
    for (const char* named : {"\"http://dc0.corp.example\"", "\"ldap//dc1.corp.example\"",
                              "\"ldap://dc2.corp.example:99999\"", "missing-ca.pem", "SearchTimeout is 0",
                              "RetryDelay is not a DWORD"})
        EXPECT_TRUE(Holds(all, named)) << named << "\n" << all;
    EXPECT_FALSE(Holds(all, "dc3")) << all;
    EXPECT_EQ(config.searchTimeoutSeconds, 5);
    EXPECT_EQ(config.retryDelaySeconds, 30);
    EXPECT_TRUE(Holds(DescribeDirectory(config), "ldaps://dc3.corp.example:636")) << DescribeDirectory(config);
}

// An entry that names no server (no host, an ldapi path not written with
// %2F, a blank after the scheme, escapes that decode to a NUL) is malformed: named and passed over, never
// the machine's default server.
TEST_F(DirectoryConfigTest, AnEntryWithoutAHostIsNamedAndNeverTheDefaultServer)
{
    const struct {
        const char* value;
        std::vector<std::string> named;  // entry, then what is said of it
    } cases[] = {
        {"ldapi:///run/slapd/ldapi", {"\"ldapi:///run/slapd/ldapi\"", "names no socket"}},
        {"ldapi://", {"\"ldapi://\"", "names no socket"}},
        {"ldap://", {"\"ldap://\"", "names no host"}},
        {"ldap://:389", {"\"ldap://:389\"", "names no host"}},
        {"ldaps:///DC=example", {"\"ldaps:///DC=example\"", "names no host"}},
        {"ldap://[]:389", {"\"ldap://[]:389\"", "names no host"}},
        {"ldap:// dc1.corp.example:389", {"\"ldap://\"", "names no host", "\"dc1.corp.example:389\""}},
        {"ldap://dc1\x7f.corp.example", {"has a blank or a control character"}},
        // Escapes that decode to nothing libldap can name a server by.
        {"ldapi://%00", {"\"ldapi://%00\"", "names no socket"}},
        {"ldap://[%00]:389", {"\"ldap://[%00]:389\"", "names no host"}},
        {"ldaps://[%00]:636", {"\"ldaps://[%00]:636\"", "names no host"}},
        {"ldapi://%2Frun%0A", {"\"ldapi://%2Frun%0A\"", "names no socket"}},
        // Escapes libldap does not decode leave it no name: it would ask
        // the machine's default socket.
        {"ldapi://%2", {"\"ldapi://%2\"", "names no socket"}},
        {"ldapi://%g0", {"\"ldapi://%g0\"", "names no socket"}},
        {"ldapi://%0`", {"\"ldapi://%0`\"", "names no socket"}},
        {"ldapi://%2Frun%2", {"\"ldapi://%2Frun%2\"", "names no socket"}},
        // libldap reads an ldapi socket up to its first '/', a '?' and an
        // escaped control character included.
        {"ldapi://a?%02/", {"\"ldapi://a?%02/\"", "names a socket with a control character in it",
                            "reads it as \"a?\\x02\""}},
        {"ldapi://%2Frun?%1b/x", {"names a socket with a control character in it", "\"/run?\\x1b\""}},
    };
    m_key.SetStringValue("Backend", "ldap");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        m_key.SetStringValue("LdapUri", c.value);
        const DirectoryConfig config = ReadDirectoryConfig();
        std::string all;
        for (const std::string& warning : config.warnings)
            all += warning + "\n";
        for (const std::string& named : c.named)
            EXPECT_TRUE(Holds(all, named)) << named << "\n" << all;
        // No server is asked: the entry is what fails, not a server.
        const DirectoryStatus status = GetDirectoryBackend()->Connect(Provider::Ldap);
        EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_DS_PARAM_ERROR)) << status.message;
        EXPECT_TRUE(Holds(status.message, "it is passed over")) << status.message;
    }
    std::string why;
    for (const char* sound : {"ldapi://%2Frun%2Fslapd%2Fldapi", "ldap://dc1.corp.example", "ldap://[::1]:389",
                              "ldaps://dc1.corp.example:636/"})
        EXPECT_TRUE(IsWellFormedLdapUri(sound, why)) << sound << ": " << why;
}

// A scheme in capitals is the same scheme: the server is asked, as one in
// lower case.
TEST_F(DirectoryConfigTest, AServerSchemeInCapitalsIsReadInLowerCase)
{
    EXPECT_EQ(SplitUriList("LDAPS://dc3.corp.example:636, Ldap://DC4.corp.example ldapi://%2Frun%2FSlapd"),
              (std::vector<std::string>{"ldaps://dc3.corp.example:636", "ldap://DC4.corp.example",
                                        "ldapi://%2Frun%2FSlapd"}));
}

}  // namespace
}  // namespace Adsi
