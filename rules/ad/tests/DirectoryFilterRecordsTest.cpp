// Stored records, descriptions and clones of the directory filter kinds.
#include <gtest/gtest.h>

#include <vector>

#include "rules/ad/CUserFilterAdGroup.h"
#include "rules/ad/CUserFilterAdProperty.h"
#include "rules/ad/CUserFilterAdUser.h"
#include "rules/ad/CUserFilterOrganizationalUnit.h"
#include "rules/ad/KvADValueInteger.h"
#include "rules/ad/KvADValueString.h"

using namespace AD;

namespace {

// Copies the archive's whole written buffer into a vector so an image can be compared with
// EXPECT_EQ against a hand-built one.
std::vector<BYTE> Bytes(const KvMemoryArchive& archive)
{
    return std::vector<BYTE>(archive.GetData(), archive.GetData() + archive.GetSize());
}

// Writes an int the way the archive stores it: a 4-byte size of 4, then the value low byte first.
// For example, 1 becomes 04 00 00 00 01 00 00 00, and a negative value is written through its
// unsigned bit pattern.
void PutInt(std::vector<BYTE>& out, int32_t v)
{
    out.insert(out.end(), {4, 0, 0, 0});
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(static_cast<uint32_t>(v) >> (8 * i)));
}

// A bool has the same form with a size of 1 followed by a single 0 or 1 byte.
void PutBool(std::vector<BYTE>& out, bool v)
{
    out.insert(out.end(), {1, 0, 0, 0, static_cast<BYTE>(v)});
}

// A narrow string is a marker byte 1, a 4-byte little-endian length in bytes, then the raw
// characters. For example, "cn" becomes 01 02 00 00 00 'c' 'n'.
void PutString(std::vector<BYTE>& out, const std::string& s)
{
    out.push_back(1);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(s.size() >> (8 * i)));
    out.insert(out.end(), s.begin(), s.end());
}

// A wide string has the same marker, but the length counts UTF-16 units and each unit is written
// low byte first. For example, u"abc" becomes 01 03 00 00 00 'a' 0 'b' 0 'c' 0, and é becomes E9
// 00.
void PutWide(std::vector<BYTE>& out, const std::u16string& s)
{
    out.push_back(1);
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<BYTE>(s.size() >> (8 * i)));
    for (const char16_t c : s) {
        out.push_back(static_cast<BYTE>(c & 0xFF));
        out.push_back(static_cast<BYTE>(c >> 8));
    }
}

// Builds a criterion with a one-element string value. The attribute goes first in KvADPropertyName
// and the display label last, with 0 between them.
CPropertyCompareCriterionPtr Criterion(const char* label, const char* attribute, const char16_t* value, int op)
{
    return CPropertyCompareCriterionPtr(new CPropertyCompareCriterion(
        KvADPropertyName(attribute, 0, label), KvADValuePtr(new KvADValueString(value)), op));
}

// Saves the filter, optionally hands back its bytes, then loads them into a new filter of the
// given type. The check that the archive is at its end makes sure Load consumed exactly what Save
// wrote, no more and no less.
template <class Filter>
CRefCountPtr<IUserFilter> Reload(const IUserFilter& filter, std::vector<BYTE>* bytes = nullptr)
{
    KvMemoryArchive archive;
    filter.Save(archive);
    if (bytes)
        *bytes = Bytes(archive);
    archive.Rewind();
    CRefCountPtr<IUserFilter> back(new Filter());
    back->Load(archive);
    EXPECT_TRUE(archive.IsAtEnd());
    return back;
}

}  // namespace

// Each filter kind reports its own fixed type id and kind index. None of them is single-instance,
// and all of them are editable.
TEST(DirectoryFilterRecords, KindsAnswerTheirFixedValues)
{
    struct Case {
        CRefCountPtr<IUserFilter> filter;
        int typeId;
        int kindIndex;
    };
    const std::vector<Case> cases = {
        {new CUserFilterOrganizationalUnit(), 1001, 5},
        {new CUserFilterAdUser(), 1002, 2},
        {new CUserFilterAdGroup(), 1003, 0},
        {new CUserFilterAdProperty(), 1005, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.typeId, c.filter->GetTypeId());
        EXPECT_EQ(c.kindIndex, c.filter->GetKindIndex());
        EXPECT_FALSE(c.filter->IsSingleInstance());
        EXPECT_TRUE(c.filter->IsEditable());
    }
}

TEST(DirectoryFilterRecords, NameFiltersStoreTheirNameAsGiven)
{
    // The name carries the scheme and server part. The stored record keeps it, but the description
    // leaves it out.
    const AD::CADDistingushedName name("LDAP://dc1/CN=John,OU=Sales,DC=corp,DC=com");
    std::vector<BYTE> expected;
    // The user, unit and group filters all share this image: two ints of 1, then the full name
    // text unchanged.
    PutInt(expected, 1);
    PutInt(expected, 1);
    PutString(expected, "LDAP://dc1/CN=John,OU=Sales,DC=corp,DC=com");

    CUserFilterAdUser user(name);
    CUserFilterOrganizationalUnit unit(name);
    CUserFilterAdGroup group(name);
    std::vector<BYTE> bytes;
    for (const CRefCountPtr<IUserFilter>& back :
         {Reload<CUserFilterAdUser>(user, &bytes), Reload<CUserFilterOrganizationalUnit>(unit, &bytes),
          Reload<CUserFilterAdGroup>(group, &bytes)}) {
        EXPECT_EQ(expected, bytes);
        EXPECT_EQ(CStringA("corp.com/Sales/John"), back->GetDescription());
        // All three kinds are read through the shared CUserFilterDistinguishedName base, which the
        // static_cast relies on.
        EXPECT_EQ(name.GetText(), static_cast<CUserFilterDistinguishedName*>(back.Get())->GetDistinguishedName().GetText());
    }

    // A clone holds its own copy of the name.
    CRefCountPtr<IUserFilter> clone(group.Clone());
    // Renaming the clone must leave the original's name alone. The new name CN=Other,DC=x is
    // described as x/Other by the same rule as above.
    static_cast<CUserFilterAdGroup*>(clone.Get())->SetDistinguishedName(AD::CADDistingushedName("CN=Other,DC=x"));
    EXPECT_EQ(CStringA("corp.com/Sales/John"), group.GetDescription());
    EXPECT_EQ(CStringA("x/Other"), clone->GetDescription());
}

TEST(DirectoryFilterRecords, PropertyFilterRecordMatchesItsLayout)
{
    CPropertyCompareCriteriaPtr criteria(new CPropertyCompareCriteria());
    // Match-all set to true joins criteria with AND in the description; left at the default, they
    // are joined with OR.
    criteria->SetMatchAll(true);
    criteria->push_back(Criterion("Department", "department", u"Sales", CompareEquals));
    // An empty label makes the description fall back to the attribute name, shown as [title].
    criteria->push_back(Criterion("", "title", u"Manag\u00e9r", CompareContains));
    CUserFilterAdProperty filter(criteria);

    std::vector<BYTE> expected;
    PutInt(expected, 1);  // filter
    PutInt(expected, 1);  // criteria
    // After the two record ints come the match-all flag, as a bool, and the criterion count.
    PutBool(expected, true);
    PutInt(expected, 2);
    // Mirrors the two criteria above. CompareEquals is stored as 0 and CompareContains as 1.
    for (const auto& [label, attribute, value, op] :
         {std::tuple<std::string, std::string, std::u16string, int>{"Department", "department", u"Sales", 0},
          {"", "title", u"Manag\u00e9r", 1}}) {
        PutInt(expected, 1);  // criterion
        PutInt(expected, 1);  // attribute name
        PutString(expected, label);
        PutString(expected, attribute);
        // The 0 here is the middle argument given to KvADPropertyName.
        PutInt(expected, 0);
        PutInt(expected, 1);  // value type: string
        // These two ints are the value version and the element count, the same as in the resultset
        // image. The single element follows as a wide string.
        PutInt(expected, 1);
        PutInt(expected, 1);
        PutWide(expected, value);
        PutInt(expected, op);
    }

    std::vector<BYTE> bytes;
    const auto back = Reload<CUserFilterAdProperty>(filter, &bytes);
    EXPECT_EQ(expected, bytes);
    // The description is "Properties filter: '" followed by the joined "[label] operator 'value'"
    // parts and a closing quote. Non-ASCII text appears as its single-byte form, here 0xE9.
    EXPECT_EQ(CStringA("Properties filter: '[Department] equals 'Sales' AND [title] contains 'Manag\xe9r''"),
              back->GetDescription());
    EXPECT_EQ(filter.GetDescription(), back->GetDescription());
}

TEST(DirectoryFilterRecords, CriterionWithoutValueRoundTrips)
{
    // Stored with value type 0: read back as "no value", in step.
    CPropertyCompareCriteriaPtr criteria(new CPropertyCompareCriteria());
    // A criterion with a null value. The description shows it as the bare word empty, with no
    // quotes.
    criteria->push_back(CPropertyCompareCriterionPtr(
        new CPropertyCompareCriterion(KvADPropertyName("mail", 0, "E-mail"), nullptr, CompareEquals)));
    criteria->push_back(Criterion("City", "l", u"Krak\u00f3w", CompareEquals));
    CUserFilterAdProperty filter(criteria);
    std::vector<BYTE> first;
    const auto back = Reload<CUserFilterAdProperty>(filter, &first);
    // No SetMatchAll call was made, so the parts are joined with OR.
    EXPECT_EQ(CStringA("Properties filter: '[E-mail] equals empty OR [City] equals 'Krak\xf3w''"),
              back->GetDescription());
    std::vector<BYTE> second;
    // Saving the reloaded filter must reproduce the first image byte for byte, so a null value
    // survives any number of round trips.
    Reload<CUserFilterAdProperty>(*back, &second);
    EXPECT_EQ(first, second);
}

// Builds an image by hand. It claims two criteria, but the first has an unreadable value kind, and
// the bytes after it are never read as a value.
TEST(DirectoryFilterRecords, CriterionValueOfUnknownKindStopsTheList)
{
    std::vector<BYTE> bytes;
    PutInt(bytes, 1);
    PutInt(bytes, 1);
    PutBool(bytes, false);
    PutInt(bytes, 2);
    PutInt(bytes, 1);
    PutInt(bytes, 1);
    PutString(bytes, "Title");
    PutString(bytes, "title");
    PutInt(bytes, 0);
    PutInt(bytes, 77);  // no such value kind
    PutInt(bytes, 1);
    PutInt(bytes, 0);
    PutInt(bytes, 0);
    KvMemoryArchive archive;
    archive.WriteBytes(bytes.data(), static_cast<DWORD>(bytes.size()));
    archive.Rewind();
    CUserFilterAdProperty filter;
    filter.Load(archive);
    // Reading stops with the archive marked as failed. The criterion read so far is kept with a
    // null value, and the second criterion is never read.
    EXPECT_TRUE(archive.IsFailed());
    ASSERT_EQ(1u, filter.GetCriteria()->size());
    EXPECT_TRUE(filter.GetCriteria()->front()->GetValue().IsNull());
}

TEST(DirectoryFilterRecords, PropertyFilterCloneSharesCriteriaUntilReplaced)
{
    CPropertyCompareCriteriaPtr criteria(new CPropertyCompareCriteria());
    criteria->push_back(Criterion("Title", "title", u"manager", CompareContains));
    CUserFilterAdProperty filter(criteria);
    CRefCountPtr<IUserFilter> clone(filter.Clone());
    auto* cloned = static_cast<CUserFilterAdProperty*>(clone.Get());
    // The clone holds the same criteria object as the original, not a copy of it; this compares
    // the pointers.
    EXPECT_EQ(filter.GetCriteria(), cloned->GetCriteria());

    // Editing goes through a cloned list so the original filter keeps its own list, one criterion
    // and OR.
    CPropertyCompareCriteriaPtr edited = cloned->GetCriteria()->Clone();
    edited->SetMatchAll(true);
    edited->push_back(Criterion("City", "l", u"Gda\u0144sk", CompareEquals));
    cloned->SetCriteria(edited);
    EXPECT_EQ(CStringA("Properties filter: '[Title] contains 'manager''"), filter.GetDescription());
    EXPECT_EQ(1u, filter.GetCriteria()->size());
    EXPECT_FALSE(filter.GetCriteria()->GetMatchAll());
    // Cloning the list copies the list itself, but the criterion objects in it stay shared with
    // the original list.
    EXPECT_EQ(criteria->front(), edited->front());

    // Remove finds the criterion by pointer. Removing the one shared with the original leaves only
    // the added City criterion.
    edited->Remove(edited->front());
    EXPECT_EQ(1u, edited->size());
    // A default-constructed filter has no criteria, so its description has nothing between the
    // quotes.
    EXPECT_EQ(CStringA("Properties filter: ''"), CUserFilterAdProperty().GetDescription());
}

TEST(DirectoryFilterRecords, CriterionCopyHoldsTheValueText)
{
    auto* number = new KvADValueInteger();
    number->Add(42);
    const CPropertyCompareCriterion original(KvADPropertyName("primaryGroupID", 0, ""), KvADValuePtr(number), 1);
    // Cloning a criterion turns its value into a string value that holds the value's text. Here
    // integer 42 becomes u"42".
    const auto copy = original.Clone();
    ASSERT_EQ(ADValueString, copy->GetValue()->GetValueType());
    EXPECT_EQ(u"42", copy->GetValue()->ToString());
    EXPECT_EQ(1, copy->GetOperator());
    // Operator 1 is described with the word contains.
    EXPECT_EQ(CStringA("[primaryGroupID] contains '42'"), copy->GetDescription());
    // With operator 5, the description has no operator word between the name and the value.
    EXPECT_EQ(CStringA("[x] 'v'"), CPropertyCompareCriterion(KvADPropertyName("x", 0, ""),
                                                             KvADValuePtr(new KvADValueString(u"v")), 5)
                                       .GetDescription());
}
