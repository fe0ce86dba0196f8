/*
 * Checks CUserFiltersCollection. Match asks its filters in order and stops at the first match,
 * each asked filter adding one child node to the trace; an exception ends the list and passes out
 * of Match. Copying shares the filter objects, Clone duplicates them, and Remove drops every entry
 * of one object. CreateUserFilter builds filters for a fixed set of type ids, and Save and Load
 * round-trip the collection, with Load stopping at damaged records.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "base/KvMemoryArchive.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/CUserFiltersCollection.h"
#include "rules/ad/CUserAdData.h"
#include "rules/tests/support/ArchiveBytes.h"

using TestSupport::ArchiveBytes;

namespace {

using NodePtr = CRefCountPtr<CRuleSelectionTrackItemNode>;

// Answers as told, counts its calls, and throws after its first line when asked.
class StubFilter : public IUserFilter {
public:
    StubFilter(bool result, bool throws = false) : m_result(result), m_throws(throws) {}
    int GetTypeId() const override { return kUserFilterExternalUser; }
    void Save(KvMemoryArchive& archive) const override { archive.WriteInt(1); }
    void Load(KvMemoryArchive&) override {}
    IUserFilter* Clone() const override { return new StubFilter(m_result, m_throws); }
    CStringA GetDescription() const override { return "stub"; }
    // Counts each call, then gives its fixed answer. It can also throw after writing its first
    // trace line.
    bool Match(CRefCountPtr<AD::CUserAdData>, CComPtr<IADQueryResultsetCache>, NodePtr trace,
               CComPtr<ILogFile>) const override
    {
        ++calls;
        // MatchWithTrace gives the lambda an item whose lines appear as one child of trace. The
        // exception test shows that a line written before a throw is kept.
        return MatchWithTrace(trace, [&](CRuleSelectionTrackItem& item) {
            item.AddLine("checking");
            if (m_throws)
                throw std::runtime_error("boom");
            item.AddLine(m_result ? "yes" : "no");
            return m_result;
        });
    }
    int GetKindIndex() const override { return 3; }

    // Mutable so that the const Match can count its calls.
    mutable int calls = 0;

private:
    bool m_result;
    bool m_throws;
};

CRefCountPtr<AD::CUserAdData> User() { return CRefCountPtr<AD::CUserAdData>(new AD::CUserAdData("a@b.com")); }

TEST(UserFiltersCollection, FirstMatchWinsAndEachAskedFilterAddsOneNode)
{
    CRefCountPtr<StubFilter> first(new StubFilter(false));
    CRefCountPtr<StubFilter> second(new StubFilter(true));
    CRefCountPtr<StubFilter> third(new StubFilter(true));
    CUserFiltersCollection filters;
    filters.Add(first);
    filters.Add(second);
    filters.Add(third);

    NodePtr node(new CRuleSelectionTrackItemNode("list"));
    // The first filter says no and the second says yes, so the third is never asked and only two
    // child nodes are added.
    EXPECT_TRUE(filters.Match(User(), nullptr, node, nullptr));
    EXPECT_EQ(node->GetChildren().size(), 2u);
    EXPECT_EQ(third->calls, 0);
    EXPECT_EQ(RenderTrace(node), (std::vector<CStringA>{"list", "\tchecking", "\tno", "\tchecking", "\tyes"}));

    NodePtr empty(new CRuleSelectionTrackItemNode("list"));
    // An empty collection matches nothing and adds no node.
    EXPECT_FALSE(CUserFiltersCollection().Match(User(), nullptr, empty, nullptr));
    EXPECT_TRUE(empty->GetChildren().empty());
}

TEST(UserFiltersCollection, ExceptionLeavesTheFilterNodeAndStopsTheList)
{
    CRefCountPtr<StubFilter> after(new StubFilter(true));
    CUserFiltersCollection filters;
    filters.Add(new StubFilter(false, true));
    filters.Add(after);

    NodePtr node(new CRuleSelectionTrackItemNode("list"));
    EXPECT_THROW(filters.Match(User(), nullptr, node, nullptr), std::runtime_error);
    // The trace keeps the throwing filter's node with its first line, and the filter after it is
    // never asked.
    EXPECT_EQ(RenderTrace(node), (std::vector<CStringA>{"list", "\tchecking"}));
    EXPECT_EQ(after->calls, 0);
    // Without a trace node nothing is recorded, and the answer is the same.
    EXPECT_THROW(filters.Match(User(), nullptr, nullptr, nullptr), std::runtime_error);
}

TEST(UserFiltersCollection, CopySharesCloneDoesNot)
{
    CUserFiltersCollection filters;
    filters.Add(new CUserFilterSmtpAddress(CStringA("*@a.com"), false));
    filters.Add(new CUserFilterRecipientsSmtpAddress(CAddressVector("x@b.com;y@b.com"), false));

    const CUserFiltersCollection copy = filters;
    // A copy holds the same filter objects, so the pointers compare equal.
    EXPECT_EQ(copy[0].Get(), filters[0].Get());

    const CUserFiltersCollection clone = filters.Clone();
    ASSERT_EQ(clone.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_NE(clone[i].Get(), filters[i].Get());
        EXPECT_EQ(clone[i]->GetTypeId(), filters[i]->GetTypeId());
        EXPECT_EQ(clone[i]->GetDescription(), filters[i]->GetDescription());
    }
    // The cast is valid because entry 0 was added as a CUserFilterSmtpAddress. Changing the
    // clone's patterns leaves the original's description unchanged.
    static_cast<CUserFilterSmtpAddress*>(clone[0].Get())->SetPatterns(CAddressVector("*@z.com"));
    EXPECT_EQ(filters[0]->GetDescription(), "*@a.com");
    EXPECT_EQ(clone[1]->GetDescription(), "x@b.com;y@b.com");
}

TEST(UserFiltersCollection, RemoveTakesEveryEntryOfThatObject)
{
    CRefCountPtr<IUserFilter> a(new StubFilter(true));
    CRefCountPtr<IUserFilter> b(new StubFilter(true));
    CUserFiltersCollection filters;
    filters.Add(a);
    filters.Add(b);
    filters.Add(a);
    // Both entries of a go in one call, leaving only b.
    filters.Remove(a);
    ASSERT_EQ(filters.size(), 1u);
    EXPECT_EQ(filters[0].Get(), b.Get());
    // Removing an object that is no longer present changes nothing.
    filters.Remove(a);
    EXPECT_EQ(filters.size(), 1u);
    filters.Remove(b);
    EXPECT_TRUE(filters.IsEmpty());
}

TEST(UserFiltersCollection, FactoryKinds)
{
    struct Kind {
        int typeId;
        int kindIndex;
        bool singleInstance;
        bool editable;
    };
    // Each entry gives a type id with its kind index, whether one instance is allowed, and whether
    // it can be edited. Only 1007 and 1008 are single-instance and not editable.
    const Kind kinds[] = {{1000, 7, false, true}, {1001, 5, false, true}, {1002, 2, false, true},
                          {1003, 0, false, true}, {1005, 1, false, true}, {1006, 6, false, true},
                          {1007, 3, true, false}, {1008, 4, true, false}};
    for (const Kind& kind : kinds) {
        CRefCountPtr<IUserFilter> filter(CreateUserFilter(kind.typeId));
        ASSERT_TRUE(filter) << kind.typeId;
        EXPECT_EQ(filter->GetTypeId(), kind.typeId);
        EXPECT_EQ(filter->GetKindIndex(), kind.kindIndex) << kind.typeId;
        EXPECT_EQ(filter->IsSingleInstance(), kind.singleInstance) << kind.typeId;
        EXPECT_EQ(filter->IsEditable(), kind.editable) << kind.typeId;
        CRefCountPtr<IUserFilter> clone(filter->Clone());
        EXPECT_EQ(clone->GetTypeId(), kind.typeId);
    }
    // Ids outside the set, including 1004, which lies between known ids, give nullptr.
    for (int id : {0, 999, 1004, 1009, -1})
        EXPECT_EQ(CreateUserFilter(id), nullptr) << id;
    EXPECT_EQ(CRefCountPtr<IUserFilter>(CreateUserFilter(1007))->GetDescription(), "External users");
    EXPECT_EQ(CRefCountPtr<IUserFilter>(CreateUserFilter(1008))->GetDescription(), "Internal users");
}

TEST(UserFiltersCollection, AddressFilterRoundTrip)
{
    CUserFiltersCollection filters;
    filters.Add(new CUserFilterSmtpAddress(CAddressVector("*@a.com;b@c.com"), false));
    KvMemoryArchive archive;
    filters.Save(archive);
    // The bytes are the list version 1, the count 1 and the type id 1000, then the filter's own
    // record: an Int, the false main-address-only flag, two Ints and the two patterns.
    EXPECT_EQ(TestSupport::BytesOf(archive), ArchiveBytes()
                                                 .Int(1)
                                                 .Int(1)
                                                 .Int(1000)
                                                 .Int(1)
                                                 .Flag(false)
                                                 .Int(2)
                                                 .Int(2)
                                                 .Str("*@a.com")
                                                 .Str("b@c.com")
                                                 .Bytes());
    // Rewind moves back to the start so that Load reads what Save wrote.
    archive.Rewind();
    CUserFiltersCollection loaded;
    loaded.Load(archive);
    ASSERT_EQ(loaded.size(), 1u);
    const auto* filter = dynamic_cast<const CUserFilterSmtpAddress*>(loaded[0].Get());
    ASSERT_NE(filter, nullptr);
    EXPECT_EQ(filter->GetTypeId(), 1000);
    EXPECT_FALSE(filter->IsMainAddressOnly());
    EXPECT_EQ(filter->GetDescription(), "*@a.com;b@c.com");
    // Load consumes the whole record, with no bytes left over.
    EXPECT_TRUE(archive.IsAtEnd());
}

TEST(UserFiltersCollection, DamagedRecordsStopTheList)
{
    struct Case {
        const char* what;
        ArchiveBytes bytes;
        size_t filters;
        bool failed;
    };
    // An unknown id (1004) keeps the filter read before it and marks the archive failed. A count
    // beyond the data keeps what was read without failing, and a negative count reads nothing. Any
    // list version is accepted, 77 included.
    const Case cases[] = {
        {"unknown id ends the list", ArchiveBytes().Int(1).Int(3).Int(1007).Int(1).Int(1004).Int(1).Int(1008).Int(1),
         1, true},
        {"count beyond the data", ArchiveBytes().Int(1).Int(0x7fffffff).Int(1008).Int(1), 1, false},
        {"negative count", ArchiveBytes().Int(1).Int(-5).Int(1008).Int(1), 0, false},
        {"any list version", ArchiveBytes().Int(77).Int(1).Int(1007).Int(1), 1, false},
    };
    for (const Case& c : cases) {
        KvMemoryArchive archive;
        TestSupport::FillArchive(archive, c.bytes.Bytes());
        CUserFiltersCollection filters;
        filters.Load(archive);
        EXPECT_EQ(filters.size(), c.filters) << c.what;
        EXPECT_EQ(archive.IsFailed(), c.failed) << c.what;
    }
}

}  // namespace
