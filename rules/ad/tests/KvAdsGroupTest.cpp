// Group membership and the group filter over the LDIF directory.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/KvException.h"
#include "rules/ad/CUserAdData.h"
#include "rules/ad/CUserFilterAdGroup.h"
#include "rules/ad/KvAdsGroup.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/ad/tests/support/LdifDirectory.h"

using namespace AD;

namespace {

CStringW GroupPath(const char* cn)
{
    return CStringW(CStringA("LDAP://CN=") + cn + ",OU=Groups,DC=corp,DC=example");
}

const char kJohn[] = "CN=John Smith,OU=Sales,OU=Staff,DC=corp,DC=example";
// The comma inside this RDN is escaped with a backslash, so the DN parser must not split the name
// at it.
const char kJane[] = "CN=Smith\\, Jane,OU=Sales,OU=Staff,DC=corp,DC=example";
const char kAnna[] = "CN=Anna Nowak,OU=IT,OU=Staff,DC=corp,DC=example";
// The unescaped '/' in this RDN has to survive the conversion between DN and ADsPath (see the
// PathsAndNames test).
const char kNight[] = "CN=Ops/Night,OU=IT,OU=Staff,DC=corp,DC=example";
// The PrimaryGroup test shows that no objectSid can be read for this user, so the user's primary
// group cannot be resolved.
const char kPaul[] = "CN=Paul Nosid,OU=IT,OU=Staff,DC=corp,DC=example";
const char kComputer[] = "CN=WS01,CN=Computers,DC=corp,DC=example";

}  // namespace

TEST(KvAdsGroup, Membership)
{
    // Swaps the LDIF test directory in as the backend for this scope; its destructor clears faults
    // and removes the backend again.
    AdTest::LdifDirectory directory;
    struct Case {
        CStringW group;
        const char* user;
        bool member;
    };
    // The third case writes John's DN in mixed case, so membership must compare DNs without regard
    // to case.
    const std::vector<Case> cases = {
        {GroupPath("Sales Team"), kJohn, true},                                   // listed
        {GroupPath("Sales Team"), kJane, true},                                   // two levels down
        {GroupPath("Sales Team"), "cn=john smith,ou=SALES,ou=staff,dc=CORP,dc=example", true},
        {GroupPath("Sales Team"), kAnna, false},
        {GroupPath("Cycle A"), kJohn, false},                                     // the walk ends
        {GroupPath("Managers"), kAnna, true},                                     // primary group
        {GroupPath("All Staff"), kAnna, true},                                    // nested primary group
        {u"LDAP://CN=Domain Users,CN=Users,DC=corp,DC=example", kJohn, true},
        {GroupPath("Machines"), kComputer, false},                                // a computer is no user
        {GroupPath("Night Shift"), kNight, true},                                 // '/' in the name
        // The user's primary group cannot be found (no SID): the walk goes on
        // past the nested group and finds the user listed after it.
        {GroupPath("Ordered"), kPaul, true},
    };
    // Each case opens a fresh KvAdsGroup, so no state is carried from one case to the next.
    // SCOPED_TRACE labels any failure with the group and the user.
    for (const Case& c : cases) {
        SCOPED_TRACE(CStringA(c.group) + " / " + c.user);
        KvAdsGroup group;
        // The ASSERT stops the whole test at the first group that fails to open, not just that
        // case.
        ASSERT_TRUE(SUCCEEDED(OpenAdsGroup(c.group, group)));
        ASSERT_TRUE(group.IsOpen());
        EXPECT_EQ(c.member, group.IsMember(c.user));
    }
}

TEST(KvAdsGroup, GroupsThatCannotBeOpened)
{
    AdTest::LdifDirectory directory;
    KvAdsGroup group;
    // A group that is missing comes back as the Win32 error wrapped in an HRESULT. The object
    // stays closed, and IsMember on a closed group answers false instead of throwing.
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT), OpenAdsGroup(GroupPath("Gone"), group));
    EXPECT_FALSE(group.IsOpen());
    EXPECT_FALSE(group.IsMember(kJohn));

    // A user is not a group.
    EXPECT_TRUE(SUCCEEDED(OpenAdsGroup(CStringW(CStringA("LDAP://") + kJohn), group)));
    EXPECT_FALSE(group.IsOpen());
    EXPECT_FALSE(group.IsMember(kJohn));

    // A server outside the configuration is never contacted.
    EXPECT_TRUE(FAILED(OpenAdsGroup(u"LDAP://evil.example/CN=Sales Team,OU=Groups,DC=corp,DC=example", group)));
}

TEST(KvAdsGroup, PrimaryGroup)
{
    AdTest::LdifDirectory directory;
    EXPECT_EQ(CStringA("CN=Domain Users,CN=Users,DC=corp,DC=example"), KvAdsGroup::GetUserPrimaryGroupDn(kJohn));
    // IsUserPrimaryGroup accepts a path with a server part here and a bare DN on the next line.
    EXPECT_TRUE(KvAdsGroup::IsUserPrimaryGroup("LDAP://corp.example/CN=Managers,OU=Groups,DC=corp,DC=example", kAnna));
    EXPECT_FALSE(KvAdsGroup::IsUserPrimaryGroup("CN=Managers,OU=Groups,DC=corp,DC=example", kJohn));

    try {
        // When the SID is missing, the call throws a KvException whose error text names objectSid,
        // instead of returning an empty DN.
        KvAdsGroup::GetUserPrimaryGroupDn(kPaul);
        ADD_FAILURE();
    } catch (const Error::KvException& e) {
        EXPECT_EQ(CStringA("Failed to obtain objectSid from user object."), e.GetErrorText());
    }
    try {
        // The message shows that a bare DN is opened as an ADsPath with the domain's DNS name
        // added as the server.
        KvAdsGroup::GetUserPrimaryGroupDn("CN=Nobody,DC=corp,DC=example");
        ADD_FAILURE();
    } catch (const Error::KvExceptionCommon& e) {
        EXPECT_EQ(CStringA("Failed to open user object 'LDAP://corp.example/CN=Nobody,DC=corp,DC=example'."),
                  e.GetMessage());
    }
    // The computer's primary group (RID 515) is not in the directory.
    try {
        // The expected message shows that the primary group is looked up through a <SID=...> path
        // built from the user's SID with the RID replaced.
        KvAdsGroup::GetUserPrimaryGroupDn(kComputer);
        ADD_FAILURE();
    } catch (const Error::KvExceptionCommon& e) {
        EXPECT_EQ(CStringA("Failed to group object 'LDAP://corp.example/<SID=S-1-5-21-1004336348-1177238915-682003330-515>'."),
                  e.GetMessage());
    }
}

TEST(KvAdsGroup, SidText)
{
    const BYTE sid[] = {1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 0xDC, 0xF4, 0xDC, 0x3B, 0x83, 0x3D, 0x2B, 0x46,
                        0x82, 0x8B, 0xA6, 0x28, 0x50, 0x04, 0, 0};
    // The SID is turned into the usual "S-revision-authority-subauthorities" text form.
    EXPECT_EQ(CStringA("S-1-5-21-1004336348-1177238915-682003330-1104"), SidToString(sid, sizeof(sid)));
    const BYTE wellKnown[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
    EXPECT_EQ(CStringA("S-1-1-0"), SidToString(wellKnown, sizeof(wellKnown)));
    const BYTE wide[] = {1, 0, 1, 0, 0, 0, 0, 0};
    // The identifier authority here is printed in hexadecimal, not decimal.
    EXPECT_EQ(CStringA("S-1-0x010000000000"), SidToString(wide, sizeof(wide)));
    // A buffer shorter than its header promises, or shorter than the eight-byte header itself,
    // gives an empty string instead of a partial SID.
    EXPECT_EQ(CStringA(), SidToString(sid, sizeof(sid) - 1));
    EXPECT_EQ(CStringA(), SidToString(sid, 7));
}

TEST(KvAdsGroup, PathsAndNames)
{
    EXPECT_EQ(CStringA("CN=a/b,DC=c"), AdsPathToDn("LDAP://CN=a\\/b,DC=c"));
    EXPECT_EQ(CStringA("CN=a,DC=c"), AdsPathToDn("LDAP://corp.example/CN=a,DC=c"));
    EXPECT_EQ(CStringA("CN=a,DC=c"), AdsPathToDn("CN=a,DC=c"));
    EXPECT_EQ(CStringA("CN=a\\/b,DC=c"), DnToAdsPathPart("CN=a/b,DC=c"));
    // An already escaped '/' is not escaped a second time.
    EXPECT_EQ(CStringA("CN=a\\/b,DC=c"), DnToAdsPathPart("CN=a\\/b,DC=c"));
}

namespace {

std::vector<std::string> MatchLines(const IUserFilter& filter, const char* address, bool& matched)
{
    // The root node collects the trace node that Match adds. at(0) throws if the filter added
    // none.
    CRefCountPtr<CRuleSelectionTrackItemNode> trace(new CRuleSelectionTrackItemNode(CStringA("root")));
    // A fresh CUserAdData is used for each call, so no directory record is reused between calls.
    matched = filter.Match(CRefCountPtr<CUserAdData>(new CUserAdData(address)), nullptr, trace, nullptr);
    std::vector<std::string> lines;
    for (const CStringA& line : trace->GetChildren().at(0)->GetItem().GetLines())
        lines.push_back(line.GetString());
    return lines;
}

}  // namespace

TEST(CUserFilterAdGroup, MatchesMembersOfTheGroup)
{
    AdTest::LdifDirectory directory;
    bool matched = false;
    const CUserFilterAdGroup sales(CADDistingushedName("LDAP://CN=Sales Team,OU=Groups,DC=corp,DC=example"));
    // The trace names the group in canonical form (domain/OU/CN) rather than as a DN. Jane is
    // found through nested membership, as in the Membership table.
    EXPECT_EQ((std::vector<std::string>{
                  "Checking if user 'jane.smith@corp.example' belongs to group 'corp.example/Groups/Sales Team'",
                  "User belongs to this group."}),
              MatchLines(sales, "jane.smith@corp.example", matched));
    EXPECT_TRUE(matched);
    MatchLines(sales, "anna.nowak@corp.example", matched);
    EXPECT_FALSE(matched);
    // Anna is matched through her primary group, not a listed member.
    MatchLines(CUserFilterAdGroup(CADDistingushedName("LDAP://CN=Managers,OU=Groups,DC=corp,DC=example")),
               "anna.nowak@corp.example", matched);
    EXPECT_TRUE(matched);
}

TEST(CUserFilterAdGroup, DeletedGroupIsATraceLine)
{
    AdTest::LdifDirectory directory;
    bool matched = true;
    const CUserFilterAdGroup gone(CADDistingushedName("LDAP://CN=Gone,OU=Groups,DC=corp,DC=example"));
    // The failed open of a deleted group becomes a trace line with the HRESULT text instead of an
    // exception, and the filter answers false.
    EXPECT_EQ((std::vector<std::string>{
                  "Checking if user 'john.smith@corp.example' belongs to group 'corp.example/Groups/Gone'",
                  "There is no such object on the server. (0x80072030) - Failed to open group "
                  "'LDAP://CN=Gone,OU=Groups,DC=corp,DC=example'.",
                  "User does not belong to this group."}),
              MatchLines(gone, "john.smith@corp.example", matched));
    EXPECT_FALSE(matched);
}

// A directory that cannot be read leaves the filters unable to judge: an
// error, never "not a member" (the next rule would take the message), nor
// "external" for want of a record.
TEST(DirectoryFilters, ADirectoryThatCannotBeReadIsAnError)
{
    CRefCountPtr<CUserAdData> john(new CUserAdData("john.smith@corp.example"));
    {
        AdTest::LdifDirectory directory;
        // Loading John while the LDIF directory is in place reads his record in, so the later
        // failure happens in the membership check rather than in reading the user.
        ASSERT_TRUE(john->Load(nullptr, nullptr));
    }
    Adsi::LdifBackendOptions options;
    options.file = KV_TEST_SOURCE_DIR "/data/no-such-directory.ldif";
    // Pointing the backend at a file that does not exist makes every later directory read fail.
    Adsi::SetDirectoryBackendForTests(std::make_shared<Adsi::LdifBackend>(options));

    // The user's record was read before: the membership test itself fails.
    const CUserFilterAdGroup sales(CADDistingushedName("LDAP://CN=Sales Team,OU=Groups,DC=corp,DC=example"));
    CRefCountPtr<CRuleSelectionTrackItemNode> trace(new CRuleSelectionTrackItemNode(CStringA("root")));
    try {
        sales.Match(john, nullptr, trace, nullptr);
        ADD_FAILURE() << "no error";
    } catch (const Error::KvException& e) {
        EXPECT_NE(e.GetErrorText().Find("no-such-directory.ldif"), -1) << e.GetErrorText().GetString();
    }
    // Even though Match threw, it had already added its one trace node.
    ASSERT_EQ(trace->GetChildren().size(), 1u);

    // A record that cannot be read: no directory kind of filter can judge.
    const CUserFilterInternalUser internal;
    const CUserFilterExternalUser external;
    const CUserFilterAdGroup sameGroup(sales);
    // Each filter gets a user whose record was never loaded, so the record read itself fails. The
    // user is then left marked with a directory error.
    for (const IUserFilter* filter : std::initializer_list<const IUserFilter*>{&internal, &external, &sameGroup}) {
        CRefCountPtr<CUserAdData> anna(new CUserAdData("anna.nowak@corp.example"));
        EXPECT_THROW(filter->Match(anna, nullptr, nullptr, nullptr), Error::KvException);
        EXPECT_TRUE(anna->HasDirectoryError());
    }
    // No LdifDirectory is alive here to clear the backend on destruction, so it is reset by hand.
    Adsi::SetDirectoryBackendForTests(nullptr);
}
