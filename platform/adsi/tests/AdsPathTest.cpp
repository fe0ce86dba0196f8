/*
 * Checks ParseAdsPath, which splits a UTF-16 ADSI path into provider, namespace flag, server,
 * distinguished name and binary SID, and returns either S_OK or E_ADS_BAD_PATHNAME. It also checks
 * SidFromText and BuildAdsPath. The last test feeds BuildAdsPath output back into ParseAdsPath, so
 * the two must agree on how a '/' inside a name is escaped.
 */
#include <gtest/gtest.h>

#include "platform/adsi/AdsError.h"
#include "platform/adsi/AdsPath.h"
#include "platform/win32/ErrorText.h"

namespace Adsi {
namespace {

TEST(AdsPathTest, SplitsProviderServerAndName)
{
    struct Case {
        std::u16string path;
        Provider provider;
        bool isNamespace;
        std::string server;
        std::string dn;
    };
    const Case cases[] = {
        {u"LDAP:", Provider::Ldap, true, "", ""},
        {u"GC:", Provider::GlobalCatalog, true, "", ""},
        {u"LDAP://CN=a,DC=b", Provider::Ldap, false, "", "CN=a,DC=b"},
        {u"GC:////CN=x,DC=y", Provider::GlobalCatalog, false, "", "CN=x,DC=y"},
        {u"LDAP://dc1.corp.example/CN=a,DC=b", Provider::Ldap, false, "dc1.corp.example", "CN=a,DC=b"},
        {u"LDAP://dc1:389/CN=a,DC=b", Provider::Ldap, false, "dc1:389", "CN=a,DC=b"},
        // A '/' of the name is no server separator.
        {u"LDAP://CN=a\\/b,DC=c", Provider::Ldap, false, "", "CN=a/b,DC=c"},
        {u"LDAP://srv/CN=a\\/b,DC=c", Provider::Ldap, false, "srv", "CN=a/b,DC=c"},
        {u"LDAP://CN=Smith\\, Jane,DC=c", Provider::Ldap, false, "", "CN=Smith\\, Jane,DC=c"},
        {u"LDAP://corp.example", Provider::Ldap, false, "corp.example", ""},
    };
    // The SID is expected empty in every row, since no row uses the <SID=...> form.
    for (const Case& c : cases) {
        AdsPath path;
        ASSERT_EQ(ParseAdsPath(c.path, path), S_OK);
        EXPECT_EQ(path.provider, c.provider);
        EXPECT_EQ(path.isNamespace, c.isNamespace);
        EXPECT_EQ(path.server, c.server);
        EXPECT_EQ(path.dn, c.dn);
        EXPECT_TRUE(path.sid.empty());
    }
}

TEST(AdsPathTest, SidPaths)
{
    const std::string sid("\x01\x05\0\0\0\0\0\x05\x15\0\0\0\x01\0\0\0\x02\0\0\0\x03\0\0\0\x01\x02\0\0", 28);
    AdsPath path;
    ASSERT_EQ(ParseAdsPath(u"LDAP://corp.example/<SID=S-1-5-21-1-2-3-513>", path), S_OK);
    EXPECT_EQ(path.server, "corp.example");
    EXPECT_EQ(path.sid, sid);
    // The same SID written as hexadecimal bytes instead of S- text must decode to the same binary
    // value.
    ASSERT_EQ(ParseAdsPath(u"LDAP://<SID=01050000000000051500000001000000020000000300000001020000>", path), S_OK);
    EXPECT_EQ(path.sid, sid);
    // SidFromText reports refused text by returning an empty string, not an error code.
    EXPECT_EQ(SidFromText("S-1-5-21-4294967296"), "");
    EXPECT_EQ(SidFromText("S-1-281474976710656"), "");
    EXPECT_EQ(SidFromText("S-1-5-1-2-3-4-5-6-7-8-9-10-11-12-13-14-15-16"), "");
    EXPECT_EQ(SidFromText("0105000000000005150000"), "");  // shorter than its count says
}

TEST(AdsPathTest, RefusesWhatIsNoPath)
{
    // Each of these gives the same error: a lower-case provider, a missing or single slash, an
    // empty server, a blank or backslash in the host, a malformed SID or GUID, and an unknown
    // provider.
    for (const std::u16string path : {u"", u"ldap://CN=a,DC=b", u"LDAP:CN=a", u"LDAP:/CN=a", u"LDAP://", u"LDAP:////",
                                      u"LDAP://not a name", u"LDAP://a\\b/CN=x,DC=y", u"LDAP://<SID=S-1-5-x>",
                                      u"LDAP://<SID=S-1>", u"LDAP://<GUID=0011>", u"WinNT://host/user"}) {
        AdsPath parsed;
        EXPECT_EQ(ParseAdsPath(path, parsed), E_ADS_BAD_PATHNAME) << std::string(path.begin(), path.end());
    }
    EXPECT_EQ(Platform::GetSystemMessageText(E_ADS_BAD_PATHNAME), "An invalid directory pathname was passed\r\n");
}

TEST(AdsPathTest, BuildsPathsThatParseBack)
{
    // The '/' of the name is escaped, and the server part is left out when the server is empty.
    EXPECT_EQ(BuildAdsPath(Provider::Ldap, "corp.example", "CN=a/b,DC=c"), u"LDAP://corp.example/CN=a\\/b,DC=c");
    EXPECT_EQ(BuildAdsPath(Provider::GlobalCatalog, "", "CN=a,DC=c"), u"GC://CN=a,DC=c");
    AdsPath path;
    ASSERT_EQ(ParseAdsPath(BuildAdsPath(Provider::Ldap, "", "CN=x/y\\, z,DC=c"), path), S_OK);
    EXPECT_EQ(path.dn, "CN=x/y\\, z,DC=c");
}

}  // namespace
}  // namespace Adsi
