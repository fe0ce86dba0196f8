// The user record looked up in the LDIF directory, with a recording cache and
// log.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "rules/ad/CUserAdData.h"
#include "rules/ad/tests/support/FakeServices.h"
#include "rules/ad/tests/support/LdifDirectory.h"

using namespace AD;
using AdTest::CapturingLog;
using AdTest::FakeCache;

namespace {

// Each test gets a fresh recording cache and log; constructing the LdifDirectory member is what
// lets lookups reach a readable directory, as the dead-directory test shows.
class CUserAdDataDirectory : public ::testing::Test {
protected:
    CUserAdDataDirectory() : cache(new FakeCache()), log(new CapturingLog()) {}

    // Wraps the fixture's cache and log in new smart pointers, so Load works on the same objects
    // the test then inspects.
    bool Load(CUserAdData& user) { return user.Load(CComPtr<IADQueryResultsetCache>(cache), CComPtr<ILogFile>(log)); }

    AdTest::LdifDirectory directory;
    CComPtr<FakeCache> cache;
    CComPtr<CapturingLog> log;
};

}  // namespace

TEST_F(CUserAdDataDirectory, FoundBySearchAndCached)
{
    CRefCountPtr<CUserAdData> user(new CUserAdData("js@corp.example"));
    ASSERT_TRUE(Load(*user));
    EXPECT_EQ(CStringA("John"), user->GetPropertyText("givenName"));
    EXPECT_EQ(CStringA("corp.example"), user->GetPropertyText("%%Domain%%"));
    const CStrVectorT<> addresses = user->GetEmailAddresses();
    EXPECT_EQ((std::vector<CStringA>{"john.smith@corp.example", "js@corp.example"}),
              std::vector<CStringA>(addresses.begin(), addresses.end()));
    // A search, not a cache hit, writes exactly one log line: the escaped filter, the GC protocol
    // and the time in milliseconds, matched by regex since the time varies.
    ASSERT_EQ(1u, log->lines.size());
    EXPECT_TRUE(std::regex_match(log->lines[0].text,
                                 std::regex("AD Query: '\\(&\\(&\\(objectCategory=person\\)\\(objectClass=user\\)\\)"
                                            "\\(\\|\\(proxyAddresses=SMTP:js@corp.example\\)\\(mail=js@corp.example\\)"
                                            "\\)\\)', Protocol: 'GC', Time: [0-9]+ ms")))
        << log->lines[0].text;
    // The search result is added to the cache once, under the address as given.
    EXPECT_EQ(std::vector<CStringA>{"js@corp.example"}, cache->adds);
    EXPECT_FALSE(cache->entries["js@corp.example"].empty());

    // A new record for the same address comes from the cache, alike.
    CRefCountPtr<CUserAdData> again(new CUserAdData("JS@corp.example"));
    // The address differs only in case, yet it hits the cached entry, and the log line names this
    // record's own spelling of the address.
    ASSERT_TRUE(Load(*again));
    EXPECT_EQ("AD Query: data for 'JS@corp.example' found in cache. AD record.", log->lines.back().text);
    EXPECT_EQ(user->GetResultset()->GetAttributeNames(), again->GetResultset()->GetAttributeNames());
    EXPECT_EQ(CStringA("Krak\xf3w"), again->GetPropertyText("l"));
}

TEST_F(CUserAdDataDirectory, AddressNotInTheDirectory)
{
    CRefCountPtr<CUserAdData> user(new CUserAdData("nobody@corp.example"));
    // A miss logs two lines, the second an error at level 1, and still stores an empty entry for
    // the address in the cache.
    EXPECT_FALSE(Load(*user));
    EXPECT_EQ(CStringA("Object not found in Active Directory."), user->GetLastErrorText());
    ASSERT_EQ(2u, log->lines.size());
    EXPECT_TRUE(log->lines[1].error);
    EXPECT_EQ(1, log->lines[1].level);
    EXPECT_EQ("Object not found in Active Directory.", log->lines[1].text);
    EXPECT_TRUE(cache->entries.at("nobody@corp.example").empty());

    CRefCountPtr<CUserAdData> again(new CUserAdData("nobody@corp.example"));
    // The cached empty entry makes the next load succeed with an empty resultset and no error
    // text.
    EXPECT_TRUE(Load(*again));
    EXPECT_TRUE(again->GetResultset()->IsEmpty());
    EXPECT_TRUE(again->GetLastErrorText().IsEmpty());
}

TEST_F(CUserAdDataDirectory, AddressesThatWouldWidenTheSearchFindNobody)
{
    // Wildcards and parentheses in an address are escaped into the filter, so none of these match
    // any user, not even the one whose address is embedded.
    for (const char* address : {"*", "*@corp.example", "x)(mail=*", "*)(objectClass=*", "john.smith@corp.example)(|"}) {
        SCOPED_TRACE(address);
        CUserAdData user(address);
        // QueryDirectory takes no cache, so each of these goes to the directory itself; a null log
        // is accepted.
        EXPECT_FALSE(user.QueryDirectory(nullptr));
        EXPECT_EQ(CStringA("Object not found in Active Directory."), user.GetLastErrorText());
    }
}

TEST_F(CUserAdDataDirectory, ByDistinguishedName)
{
    // A distinguished name with blanks around it and an escaped comma opens the object directly;
    // the single log line shows it trimmed, with the GC protocol.
    CUserAdData user("whatever@corp.example", u" CN=Smith\\, Jane,OU=Sales,OU=Staff,DC=corp,DC=example ");
    ASSERT_TRUE(user.QueryDirectory(CComPtr<ILogFile>(log)));
    EXPECT_EQ(CStringA("Jane"), user.GetPropertyText("givenName"));
    ASSERT_EQ(1u, log->lines.size());
    EXPECT_TRUE(std::regex_match(log->lines[0].text,
                                 std::regex("AD Open object: 'CN=Smith\\\\, Jane,OU=Sales,OU=Staff,DC=corp,DC=example', "
                                            "Protocol: 'GC', Time: [0-9]+ ms")))
        << log->lines[0].text;
}

TEST_F(CUserAdDataDirectory, NameThatCannotBeOpenedFallsBackToTheSearch)
{
    // The name cannot be opened, so a level-0 error line records the failure and the address
    // search runs after it and finds the user.
    CUserAdData user("anna.nowak@corp.example", u"CN=Moved Away,DC=corp,DC=example");
    ASSERT_TRUE(user.QueryDirectory(CComPtr<ILogFile>(log)));
    EXPECT_EQ(CStringA("Nowak"), user.GetPropertyText("sn"));
    ASSERT_EQ(2u, log->lines.size());
    EXPECT_TRUE(log->lines[0].error);
    EXPECT_EQ(0, log->lines[0].level);
    EXPECT_EQ(0u, log->lines[0].text.find("Error while AD Query using DN 'CN=Moved Away,DC=corp,DC=example': '"))
        << log->lines[0].text;
    EXPECT_NE(std::string::npos, log->lines[0].text.find("Failed open the object."));
    EXPECT_EQ(0u, log->lines[1].text.find("AD Query: '"));
}

// A lookup that fails is not remembered: once the directory can be read
// again, the next lookup finds the user.
TEST(CUserAdDataDeadDirectory, LookupFailsWithTheErrorLineAndIsNotCached)
{
    Adsi::LdifBackendOptions options;
    options.file = KV_TEST_SOURCE_DIR "/data/no-such-directory.ldif";
    // Points the backend at a file that does not exist, so the lookup cannot contact the
    // directory.
    Adsi::SetDirectoryBackendForTests(std::make_shared<Adsi::LdifBackend>(options));
    CComPtr<FakeCache> cache(new FakeCache());
    CComPtr<CapturingLog> log(new CapturingLog());
    CUserAdData user("john.smith@corp.example");
    EXPECT_FALSE(user.Load(CComPtr<IADQueryResultsetCache>(cache), CComPtr<ILogFile>(log)));
    // The failure is flagged as a directory error, logged once at level 0 with the error text
    // quoted, and nothing reaches the cache.
    EXPECT_TRUE(user.HasDirectoryError());
    EXPECT_NE(-1, user.GetLastErrorText().Find("Failed to contact the directory. Directory file '" KV_TEST_SOURCE_DIR
                                                "/data/no-such-directory.ldif'"));
    ASSERT_EQ(1u, log->lines.size());
    EXPECT_TRUE(log->lines[0].error);
    EXPECT_EQ(0, log->lines[0].level);
    EXPECT_EQ("Error while AD Query: '" + std::string(user.GetLastErrorText().GetString()) + "'", log->lines[0].text);
    EXPECT_TRUE(cache->entries.empty());

    // Building an LdifDirectory restores a readable backend; with nothing cached for the address,
    // the same cache leads to a fresh search that succeeds.
    AdTest::LdifDirectory directory;
    CUserAdData again("john.smith@corp.example");
    EXPECT_TRUE(again.Load(CComPtr<IADQueryResultsetCache>(cache), CComPtr<ILogFile>(log)));
    EXPECT_FALSE(again.HasDirectoryError());
    EXPECT_EQ(CStringA("John"), again.GetPropertyText("givenName"));
}

// An address that is in the directory, but not on a user: the log says why
// the user search did not find it.
TEST_F(CUserAdDataDirectory, AnAddressOnAnEntryThatIsNoUserIsExplained)
{
    CUserAdData group("sales@corp.example");
    EXPECT_FALSE(Load(group));
    // The address belongs to a group entry, so the user search misses without a directory error.
    EXPECT_FALSE(group.HasDirectoryError());
    ASSERT_EQ(3u, log->lines.size());
    EXPECT_EQ("Object not found in Active Directory.", log->lines[1].text);
    EXPECT_FALSE(log->lines[2].error);
    // The third line is informational at level 0 and names the entry found under the address, its
    // objectClass, and the rule by which users are searched.
    EXPECT_EQ(0, log->lines[2].level);
    EXPECT_EQ(0u, log->lines[2].text.find("'sales@corp.example' is in the directory as 'CN=Sales Team,OU=Groups,"
                                          "DC=corp,DC=example' (objectClass: "))
        << log->lines[2].text;
    EXPECT_NE(std::string::npos, log->lines[2].text.find("which is not a user: users are found by "
                                                         "objectCategory=person and objectClass=user."));
}
