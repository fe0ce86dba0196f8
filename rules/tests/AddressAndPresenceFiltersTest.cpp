/*
 * Checks the user filters that compare SMTP addresses and those that tell internal from external
 * users, plus the stored form of two presence filters. Each filter runs under a fresh trace node,
 * and the rendered lines are compared exactly, so the wording and leading tab of every line are
 * part of what is checked. The fixture puts three user records in a fake result-set cache: one
 * with a directory id and several proxy addresses, one with no attributes, and one whose id is
 * blank.
 */
#include <gtest/gtest.h>

#include "base/KvException.h"
#include "base/KvMemoryArchive.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/ad/CUserAdData.h"
#include "rules/tests/support/ArchiveBytes.h"
#include "rules/tests/support/FakeServices.h"
#include "rules/tests/support/UserRecords.h"

using namespace TestSupport;

namespace {

using NodePtr = CRefCountPtr<CRuleSelectionTrackItemNode>;
using UserPtr = CRefCountPtr<AD::CUserAdData>;

// Runs one filter under a fresh node and gives the answer and the lines.
std::pair<bool, std::vector<CStringA>> RunFilter(const IUserFilter& filter, const UserPtr& user,
                                           const CComPtr<IADQueryResultsetCache>& cache = nullptr)
{
    // An unnamed root node, so the rendered lines are only the ones the filter adds.
    NodePtr node(new CRuleSelectionTrackItemNode(CStringA()));
    const bool result = filter.Match(user, cache, node, nullptr);
    return {result, RenderTrace(node)};
}

class FiltersTest : public testing::Test {
protected:
    void SetUp() override
    {
        // A new cache for each test, so Calls() sees only this test's lookups.
        cache = new FakeResultsetCache;
        PutUserRecord(*cache, "john@corp.com",
                      {{"objectGUID", {u"0a1b2c"}},
                       {"cn", {u"John Smith"}},
                       {"mail", {u"john@corp.com"}},
                       {"proxyAddresses", {u"SMTP:john@corp.com", u"smtp:js@legacy.org", u"X400:c=x"}}});
        // A record with no attributes and so no objectGUID; this user counts as external.
        PutUserRecord(*cache, "guest@else.org", {});
        PutUserRecord(*cache, "blank@corp.com", {{"objectGUID", {u"  "}}, {"cn", {u"Blank"}}});
    }

    CComPtr<FakeResultsetCache> cache;
};

TEST_F(FiltersTest, MainAddressOnlyComparesTheRecordAddressWithoutLoading)
{
    const CUserFilterSmtpAddress filter(CAddressVector("*@corp.com;boss@x.com"), true);
    const UserPtr user(new AD::CUserAdData("John@Corp.com"));
    const auto [matched, lines] = RunFilter(filter, user, CComPtr<IADQueryResultsetCache>(cache.p));
    EXPECT_TRUE(matched);
    EXPECT_EQ(lines, (std::vector<CStringA>{
                         "\tChecking if user 'John@Corp.com' has main address matching following list: "
                         "*@corp.com;boss@x.com",
                         "\tUser address matches the list."}));
    // Main-address-only needs no record: the cache is never queried and the user stays unloaded.
    EXPECT_TRUE(cache->Calls().empty());
    EXPECT_FALSE(user->GetResultset());
}

TEST_F(FiltersTest, AllAddressesNeedALoadedRecord)
{
    const CUserFilterSmtpAddress filter(CStringA("*@legacy.org"), false);
    const UserPtr notLoaded(new AD::CUserAdData("john@corp.com"));
    // An unloaded user has no other addresses to check, so the filter answers no without an error.
    auto [matched, lines] = RunFilter(filter, notLoaded);
    EXPECT_FALSE(matched);
    EXPECT_EQ(lines, (std::vector<CStringA>{
                         "\tChecking if user 'john@corp.com' has any of his addresses matching following list: "
                         "*@legacy.org",
                         "\tUser address does not match the list."}));

    std::tie(matched, lines) = RunFilter(filter, LoadedUser(cache, "john@corp.com"));
    EXPECT_TRUE(matched);

    // With main-address-only the directory's other addresses do not count.
    const CUserFilterSmtpAddress mainOnly(CStringA("*@legacy.org"), true);
    EXPECT_FALSE(RunFilter(mainOnly, LoadedUser(cache, "john@corp.com")).first);
}

TEST_F(FiltersTest, AddressFilterWithoutUserAndWithABadPattern)
{
    const CUserFilterSmtpAddress filter(CStringA("*"), true);
    // No user means no "Checking" line, only the answer.
    const auto [matched, lines] = RunFilter(filter, nullptr);
    EXPECT_FALSE(matched);
    EXPECT_EQ(lines, std::vector<CStringA>{"\tUser address does not match the list."});

    // The node with the lines so far is added before the error goes on.
    const CUserFilterSmtpAddress bad(CStringA("(x"), true);
    NodePtr node(new CRuleSelectionTrackItemNode(CStringA()));
    EXPECT_THROW(bad.Match(UserPtr(new AD::CUserAdData("a@b.com")), nullptr, node, nullptr), Error::KvException);
    EXPECT_EQ(RenderTrace(node), std::vector<CStringA>{
                                     "\tChecking if user 'a@b.com' has main address matching following list: (x"});
}

TEST_F(FiltersTest, RecipientKindAlwaysComparesTheMainAddress)
{
    // The flag given to the constructor does not hold: this kind reports main-address-only even
    // after SetMainAddressOnly(false), and so does its clone.
    CUserFilterRecipientsSmtpAddress filter(CAddressVector("*@legacy.org"), false);
    EXPECT_TRUE(filter.IsMainAddressOnly());
    filter.SetMainAddressOnly(false);
    CRefCountPtr<IUserFilter> clone(filter.Clone());
    EXPECT_EQ(clone->GetTypeId(), 1006);
    EXPECT_TRUE(static_cast<CUserFilterRecipientsSmtpAddress*>(clone.Get())->IsMainAddressOnly());
    // The loaded user's secondary address therefore does not count.
    EXPECT_FALSE(RunFilter(*clone, LoadedUser(cache, "john@corp.com")).first);

    // Load keeps the stored flag.
    KvMemoryArchive archive;
    // A hand-built stored form with a false flag followed by data that loads as the pattern "*";
    // only Load keeps the stored flag, unlike the constructor and the setter.
    FillArchive(archive, ArchiveBytes().Int(1).Flag(false).Int(2).Int(1).Str("*").Bytes());
    CUserFilterRecipientsSmtpAddress loaded;
    loaded.Load(archive);
    EXPECT_FALSE(loaded.IsMainAddressOnly());
    EXPECT_EQ(loaded.GetDescription(), "*");
}

TEST_F(FiltersTest, InternalAndExternalUsers)
{
    const CUserFilterInternalUser internal;
    const CUserFilterExternalUser external;
    // The same fake cache, passed as the service the filters use to load records.
    const CComPtr<IADQueryResultsetCache> services(cache.p);
    struct Case {
        const char* address;
        bool internal;
        std::vector<CStringA> internalLines;
        std::vector<CStringA> externalLines;
    };
    const Case cases[] = {
        {"john@corp.com",
         true,
         {"\tChecking if user 'john@corp.com' is internal one.", "\tUser is internal one (John Smith)."},
         {"\tChecking if user 'john@corp.com' is external one.", "\tUser is not external one (John Smith)."}},
        {"guest@else.org",
         false,
         {"\tChecking if user 'guest@else.org' is internal one.", "\tUser is not internal one."},
         {"\tChecking if user 'guest@else.org' is external one.", "\tUser is external one."}},
        // A blank objectGUID is no directory object.
        {"blank@corp.com",
         false,
         {"\tChecking if user 'blank@corp.com' is internal one.", "\tUser is not internal one."},
         {"\tChecking if user 'blank@corp.com' is external one.", "\tUser is external one."}},
    };
    for (const Case& c : cases) {
        // Each filter loads the record itself, through the cache.
        const auto [isInternal, internalLines] = RunFilter(internal, UserPtr(new AD::CUserAdData(c.address)), services);
        const auto [isExternal, externalLines] = RunFilter(external, UserPtr(new AD::CUserAdData(c.address)), services);
        EXPECT_EQ(isInternal, c.internal) << c.address;
        // For every address the two filters give opposite answers.
        EXPECT_EQ(isExternal, !c.internal) << c.address;
        EXPECT_EQ(internalLines, c.internalLines);
        EXPECT_EQ(externalLines, c.externalLines);
    }

    // Without a user record: one line each.
    EXPECT_EQ(RunFilter(internal, nullptr), std::make_pair(false, std::vector<CStringA>{"\tUser is not internal one."}));
    // With no record the external filter answers yes, where the internal one answered no.
    EXPECT_EQ(RunFilter(external, nullptr), std::make_pair(true, std::vector<CStringA>{"\tUser is external one."}));
}

TEST_F(FiltersTest, PresenceFiltersStoreOneInt)
{
    // Both type ids are created through the factory, and each must save a single int.
    for (int typeId : {1007, 1008}) {
        CRefCountPtr<IUserFilter> filter(CreateUserFilter(typeId));
        KvMemoryArchive archive;
        filter->Save(archive);
        // A new filter saves only the value 1.
        EXPECT_EQ(BytesOf(archive), ArchiveBytes().Int(1).Bytes());
        // Load must also accept a stored form whose first int is 9, not the 1 that Save writes.
        FillArchive(archive, ArchiveBytes().Int(9).Int(5).Bytes());
        filter->Load(archive);
        EXPECT_EQ(archive.GetPosition(), 8u);  // any version, nothing more read
    }
}

}  // namespace
