// Matching of the name and property filters on records handed in through
// the directory cache (no directory involved).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/ad/CUserAdData.h"
#include "rules/ad/CUserFilterAdProperty.h"
#include "rules/ad/CUserFilterAdUser.h"
#include "rules/ad/CUserFilterOrganizationalUnit.h"
#include "rules/ad/KvADValueString.h"
#include "rules/ad/tests/support/FakeServices.h"

using namespace AD;
using AdTest::FakeCache;

namespace {

// Builds a record with one string value per attribute, in the form the filters read from the
// cache.
KvADQueryResultsetPtr Record(std::initializer_list<std::pair<const char*, const char16_t*>> attributes)
{
    KvADQueryResultsetPtr record(new KvADQueryResultset());
    for (const auto& [name, value] : attributes)
        record->SetValue(name, KvADValuePtr(new KvADValueString(value)));
    return record;
}

class DirectoryFilterMatch : public ::testing::Test {
protected:
    // John's record is cached under his address and nobody's as an empty entry, so no test reaches
    // a directory; FakeCache records every find and add.
    DirectoryFilterMatch() : cache(new FakeCache())
    {
        cache->Put("john@corp.com", *Record({{"distinguishedName", u"CN=John,OU=Sales,OU=Staff,DC=corp,DC=com"},
                                             {"title", u"Sales Manager"},
                                             {"department", u"Marketing"},
                                             {"description", u"Head of SALES"}}));
        cache->entries["nobody@corp.com"] = {};  // known not to be in the directory
    }

    // Matches `filter` for the address and returns the lines of the trace
    // node it added.
    bool Match(const IUserFilter& filter, const char* address, std::vector<std::string>* lines = nullptr)
    {
        // A fresh trace root for each call; each filter must add exactly one child node, whose
        // lines the caller may read.
        CRefCountPtr<CRuleSelectionTrackItemNode> trace(new CRuleSelectionTrackItemNode(CStringA("root")));
        // A null address passes a null user, for the case with no record at all.
        CRefCountPtr<CUserAdData> user(address ? new CUserAdData(address) : nullptr);
        // A new CComPtr over cache.p shares the fixture's cache with the filter, so its finds and
        // adds stay visible to the test.
        const bool matched = filter.Match(user, CComPtr<IADQueryResultsetCache>(cache.p), trace, nullptr);
        EXPECT_EQ(1u, trace->GetChildren().size());
        if (lines) {
            // Cleared first, so a reused vector holds only this call's lines.
            lines->clear();
            for (const CStringA& line : trace->GetChildren().at(0)->GetItem().GetLines())
                lines->push_back(line.GetString());
        }
        return matched;
    }

    CComPtr<FakeCache> cache;
};

CPropertyCompareCriterionPtr Criterion(const char* label, const char* attribute, const char16_t* value, int op)
{
    return CPropertyCompareCriterionPtr(new CPropertyCompareCriterion(
        KvADPropertyName(attribute, 0, label), KvADValuePtr(new KvADValueString(value)), op));
}

}  // namespace

TEST_F(DirectoryFilterMatch, DirectoryUser)
{
    std::vector<std::string> lines;
    // Names compare without case or blanks around parts; the trace shows the filter's own name in
    // canonical form with its original casing, not the user's.
    const CUserFilterAdUser same(CADDistingushedName("cn=JOHN, ou=sales,ou=staff,dc=CORP,dc=com"));
    EXPECT_TRUE(Match(same, "john@corp.com", &lines));
    EXPECT_EQ((std::vector<std::string>{"Checking if user 'john@corp.com' matches ActiveDirecory user "
                                        "'CORP.com/staff/sales/JOHN'",
                                        "User matches ActiveDirectory user."}),
              lines);

    EXPECT_FALSE(Match(CUserFilterAdUser(CADDistingushedName("CN=Jane,OU=Sales,OU=Staff,DC=corp,DC=com")),
                       "john@corp.com", &lines));
    EXPECT_EQ("User does not match ActiveDirector user.", lines.back());
    // A filter built without a name matches no user.
    EXPECT_FALSE(Match(CUserFilterAdUser(), "john@corp.com"));
}

TEST_F(DirectoryFilterMatch, OrganizationalUnit)
{
    std::vector<std::string> lines;
    EXPECT_TRUE(Match(CUserFilterOrganizationalUnit(CADDistingushedName("OU=Staff,DC=corp,DC=com")),
                      "john@corp.com", &lines));
    EXPECT_EQ((std::vector<std::string>{"Checking if user 'john@corp.com' belongs to organizational unit "
                                        "'corp.com/Staff'",
                                        "User belongs to this organizational unit."}),
              lines);
    // A unit below Staff does not hold John, whose name puts him in Sales under Staff.
    EXPECT_FALSE(Match(CUserFilterOrganizationalUnit(CADDistingushedName("OU=IT,OU=Staff,DC=corp,DC=com")),
                       "john@corp.com", &lines));
    EXPECT_EQ("User does not belong to this organizational unit.", lines.back());
    // An empty unit holds every user that has a name.
    EXPECT_TRUE(Match(CUserFilterOrganizationalUnit(), "john@corp.com"));
    // nobody has an empty cache entry and so no name, so even the empty unit does not hold them.
    EXPECT_FALSE(Match(CUserFilterOrganizationalUnit(), "nobody@corp.com"));
}

TEST_F(DirectoryFilterMatch, PropertyCriteria)
{
    struct Case {
        const char* what;
        std::vector<CPropertyCompareCriterionPtr> criteria;
        bool matchAll;
        bool expected;
    };
    // Three criteria shared by the cases: department equals Sales (the record says Marketing),
    // title contains manager, and city, which John's record lacks.
    const auto sales = Criterion("Department", "department", u"Sales", CompareEquals);
    const auto manager = Criterion("Title", "title", u"manager", CompareContains);
    const auto missing = Criterion("City", "l", u"Warsaw", CompareEquals);
    // With matchAll an empty list holds; without it, it fails. An attribute the record lacks fails
    // an AND list but is skipped in an OR list. Both contains and equals trim the value and ignore
    // case, equals needing the whole text. An unknown operator matches nothing.
    const std::vector<Case> cases = {
        {"OR: one criterion holds", {sales, manager}, false, true},
        {"AND: one criterion fails", {sales, manager}, true, false},
        {"AND: missing attribute fails at once", {missing, manager}, true, false},
        {"OR: missing attribute is passed over", {missing, manager}, false, true},
        {"contains trims and folds case",
         {Criterion("", "description", u"  sales  ", CompareContains)}, false, true},
        {"equals needs the whole text", {Criterion("", "description", u"sales", CompareEquals)}, false, false},
        {"equals ignores case and blanks",
         {Criterion("", "department", u" MARKETING ", CompareEquals)}, true, true},
        {"unknown operator never holds", {Criterion("", "department", u"Marketing", 7)}, false, false},
        {"empty AND list", {}, true, true},
        {"empty OR list", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CPropertyCompareCriteriaPtr criteria(new CPropertyCompareCriteria());
        criteria->SetMatchAll(c.matchAll);
        for (const auto& criterion : c.criteria)
            criteria->push_back(criterion);
        EXPECT_EQ(c.expected, Match(CUserFilterAdProperty(criteria), "john@corp.com"));
    }
}

TEST_F(DirectoryFilterMatch, UserTheDirectoryDoesNotKnowMatchesNoKind)
{
    CPropertyCompareCriteriaPtr all(new CPropertyCompareCriteria());
    all->SetMatchAll(true);
    std::vector<std::string> lines;
    // Even an empty all-match list fails when the record is an empty cache entry; the trace shows
    // empty criteria text.
    EXPECT_FALSE(Match(CUserFilterAdProperty(all), "nobody@corp.com", &lines));
    EXPECT_EQ((std::vector<std::string>{"Checking if user's 'nobody@corp.com' properties match criteria ''",
                                        "Properties do not match the criteria."}),
              lines);
    EXPECT_FALSE(Match(CUserFilterAdUser(CADDistingushedName("CN=John,DC=corp")), "nobody@corp.com"));

    // No user record at all: only the result line.
    EXPECT_FALSE(Match(CUserFilterOrganizationalUnit(), nullptr, &lines));
    EXPECT_EQ(std::vector<std::string>{"User does not belong to this organizational unit."}, lines);
}

TEST_F(DirectoryFilterMatch, RecordIsLoadedOnceAndShared)
{
    // One record object is passed to two filters in turn, without a trace.
    CRefCountPtr<CUserAdData> user(new CUserAdData("john@corp.com"));
    const CUserFilterOrganizationalUnit unit;
    const CUserFilterAdUser other(CADDistingushedName("CN=Jane,DC=corp"));
    EXPECT_FALSE(other.Match(user, CComPtr<IADQueryResultsetCache>(cache.p), nullptr, nullptr));
    EXPECT_TRUE(unit.Match(user, CComPtr<IADQueryResultsetCache>(cache.p), nullptr, nullptr));
    // The cache is consulted once for both filters, so the first Match loads the record and the
    // second reuses it; a cache hit adds nothing.
    EXPECT_EQ(1u, cache->finds.size());
    EXPECT_TRUE(cache->adds.empty());
}
