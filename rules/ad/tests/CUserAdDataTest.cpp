// The user record from the cache, its texts and addresses, and the field
// table.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "rules/ad/CPropertyNamesContainer.h"
#include "rules/ad/CUserAdData.h"
#include "rules/ad/KvADValueString.h"
#include "rules/ad/tests/support/AdValues.h"
#include "rules/ad/tests/support/FakeServices.h"

using namespace AD;
using AdTest::Strings;
using AdTest::CapturingLog;
using AdTest::FakeCache;

TEST(CUserAdData, CacheHitWithARecord)
{
    CComPtr<FakeCache> cache(new FakeCache());
    KvADQueryResultset stored;
    stored.SetValue("givenName", Strings({u"Jan"}));
    stored.SetValue("telephoneNumber", Strings({u" +48 1 ", u"+48 2"}));
    // The entry is stored under an upper-case address, and the lookup by the lower-case address
    // still finds it.
    cache->Put("JAN@corp.com", stored);
    CComPtr<CapturingLog> log(new CapturingLog());

    CRefCountPtr<CUserAdData> user(new CUserAdData("jan@corp.com"));
    EXPECT_TRUE(user->Load(CComPtr<IADQueryResultsetCache>(cache), CComPtr<ILogFile>(log)));
    // Attribute names are matched without case.
    EXPECT_EQ(CStringA("Jan"), user->GetPropertyText("GIVENNAME"));
    // Several values are joined with ';' and only the ends of the joined text are trimmed, so '
    // +48 1 ' and '+48 2' give '+48 1 ;+48 2'; an absent attribute gives empty text.
    EXPECT_EQ(CStringA("+48 1 ;+48 2"), user->GetPropertyText("telephoneNumber"));
    EXPECT_EQ(CStringA(), user->GetPropertyText("sn"));
    EXPECT_TRUE(user->GetLastErrorText().IsEmpty());
    ASSERT_EQ(1u, log->lines.size());
    // A cache hit logs at level 1 and calls the data an AD record.
    EXPECT_EQ("AD Query: data for 'jan@corp.com' found in cache. AD record.", log->lines[0].text);
    EXPECT_EQ(1, log->lines[0].level);

    // Loaded: no second look-up.
    EXPECT_TRUE(user->Load(CComPtr<IADQueryResultsetCache>(cache), nullptr));
    EXPECT_EQ(1u, cache->finds.size());
}

TEST(CUserAdData, CacheHitOnAnEmptyEntry)
{
    CComPtr<FakeCache> cache(new FakeCache());
    // An empty cached entry marks the address as not in the directory: Load succeeds with an
    // empty, non-null resultset, logs a non-AD record and adds nothing to the cache.
    cache->entries["ghost@corp.com"] = {};
    CComPtr<CapturingLog> log(new CapturingLog());
    CRefCountPtr<CUserAdData> user(new CUserAdData("ghost@corp.com"));
    EXPECT_TRUE(user->Load(CComPtr<IADQueryResultsetCache>(cache), CComPtr<ILogFile>(log)));
    ASSERT_FALSE(user->GetResultset().IsNull());
    EXPECT_TRUE(user->GetResultset()->IsEmpty());
    EXPECT_TRUE(user->GetPropertyText("mail").IsEmpty());
    EXPECT_TRUE(user->GetLastErrorText().IsEmpty());
    EXPECT_EQ(std::vector<std::string>{"AD Query: data for 'ghost@corp.com' found in cache. Non AD record."},
              log->Texts());
    EXPECT_TRUE(cache->adds.empty());
}

TEST(CUserAdData, EmailAddresses)
{
    CComPtr<FakeCache> cache(new FakeCache());
    KvADQueryResultset stored;
    stored.SetValue("proxyAddresses", Strings({u"SMTP:Jan@corp.com", u"smtp: jan.k@corp.com ", u"Smtp:x@corp.com",
                                               u"X400:c=PL;a= ;p=corp", u"smtp:b@corp.com"}));
    stored.SetValue("mail", Strings({u"jan@CORP.com"}));
    cache->Put("jan@corp.com", stored);
    CRefCountPtr<CUserAdData> user(new CUserAdData("jan@corp.com"));
    // Before Load there is no record, so the address list is empty.
    EXPECT_TRUE(user->GetEmailAddresses().empty());
    user->Load(CComPtr<IADQueryResultsetCache>(cache), nullptr);

    // Only the SMTP: and smtp: prefixes count, so the Smtp: and X400 entries are dropped. Values
    // are trimmed, and the mail value adds no entry here. The list comes out ordered without
    // regard to case (b, jan.k, Jan).
    const CStrVectorT<> addresses = user->GetEmailAddresses();
    EXPECT_EQ((std::vector<CStringA>{"b@corp.com", "jan.k@corp.com", "Jan@corp.com"}),
              std::vector<CStringA>(addresses.begin(), addresses.end()));
}

TEST(CUserAdData, DistinguishedNameIsKeptTrimmed)
{
    // Blanks and line ends around the distinguished name are trimmed at construction, and no
    // record exists until Load.
    const CUserAdData user("a@b.c", u"  CN=a,DC=b \r\n");
    EXPECT_EQ(u"CN=a,DC=b", user.GetDistinguishedName());
    EXPECT_EQ(CStringA("a@b.c"), user.GetAddress());
    EXPECT_TRUE(user.GetResultset().IsNull());
}

TEST(CUserAdData, SearchFilterEscapesTheAddress)
{
    struct Case {
        const char* address;
        const char16_t* value;
    };
    // '*', '(', ')' and a backslash in the address are each written as a backslash and two hex
    // digits, so the address cannot add terms to the search.
    const std::vector<Case> cases = {
        {"jan@corp.com", u"jan@corp.com"},
        {"*", u"\\2a"},
        {"a)(mail=*", u"a\\29\\28mail=\\2a"},
        {"back\\slash@x", u"back\\5cslash@x"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        const std::u16string value(c.value);
        EXPECT_EQ(u"(&(&(objectCategory=person)(objectClass=user))(|(proxyAddresses=SMTP:" + value + u")(mail=" +
                      value + u")))",
                  BuildUserSearchFilter(c.address).str());
    }
}

TEST(CPropertyNamesContainer, Labels)
{
    const CPropertyNamesContainer& fields = CPropertyNamesContainer::GetInstance();
    struct Case {
        const char* text;
        const char* attribute;
    };
    // A label maps to its attribute with or without one pair of brackets, ignoring case. A blank
    // inside the brackets, a missing close or doubled brackets find nothing. IsPlaceholder holds
    // exactly when an attribute is found.
    const std::vector<Case> cases = {
        {"[first NAME]", "givenName"},
        {"[Office]", "physicalDeliveryOfficeName"},
        {"Office", "physicalDeliveryOfficeName"},
        {"[ExchAttr15]", "extensionAttribute15"},
        {"[cn]", "cn"},
        {"[No such field]", ""},
        {"[", ""},
        {"[Office", ""},
        {"[ Office]", ""},
        {"[[Office]]", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CStringA(c.attribute), fields.GetAttributeName(c.text));
        EXPECT_EQ(*c.attribute != 0, fields.IsPlaceholder(c.text));
    }
}

TEST(CPropertyNamesContainer, AttributeArrayIsUniqueAndInNameOrder)
{
    // This test uses a fresh container, not the shared instance, because it adds fields.
    CPropertyNamesContainer fields;
    LPCWSTR* names = nullptr;
    DWORD count = 0;
    fields.GetAttributeArray(names, count);
    // The built-in table has 42 attributes, unique and sorted without case from cn to wWWHomePage.
    ASSERT_EQ(42u, count);
    EXPECT_EQ(std::u16string(u"cn"), names[0]);
    EXPECT_EQ(std::u16string(u"wWWHomePage"), names[41]);
    for (DWORD i = 1; i < count; ++i)
        EXPECT_LT(CStringA(CStringW(names[i - 1])).CompareNoCase(CStringA(CStringW(names[i]))), 0);

    // A second attribute of another case is not added; a new label is mapped.
    fields.AddProperty("MAIL", 0, "Mail address");
    fields.GetAttributeArray(names, count);
    EXPECT_EQ(42u, count);
    EXPECT_EQ(CStringA("MAIL"), fields.GetAttributeName("[mail address]"));
    // employeeID is new, so the count rises to 43; the records list has the same count and starts
    // with the cn label.
    fields.AddProperty("employeeID", 0, "Employee");
    fields.GetAttributeArray(names, count);
    EXPECT_EQ(43u, count);

    std::vector<KvADPropertyName> records;
    fields.GetPropertyNames(records);
    ASSERT_EQ(43u, records.size());
    EXPECT_EQ(CStringA("cn"), records[0].GetLabel());
}

TEST(KvADPropertyName, StoredForm)
{
    const KvADPropertyName name("department", 0, "Department");
    KvMemoryArchive archive;
    name.Save(archive);
    // The expected bytes fix the stored form of a field; after Rewind, Load restores the attribute
    // name, label and kind.
    const std::vector<BYTE> expected = {4, 0, 0, 0, 1, 0, 0, 0, 1, 10, 0, 0, 0, 'D', 'e', 'p', 'a', 'r', 't', 'm',
                                        'e', 'n', 't', 1, 10, 0, 0, 0, 'd', 'e', 'p', 'a', 'r', 't', 'm', 'e',
                                        'n', 't', 4, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(expected, std::vector<BYTE>(archive.GetData(), archive.GetData() + archive.GetSize()));
    archive.Rewind();
    KvADPropertyName back;
    back.Load(archive);
    EXPECT_EQ(name.GetAttributeName(), back.GetAttributeName());
    EXPECT_EQ(name.GetLabel(), back.GetLabel());
    EXPECT_EQ(0, back.GetKind());
}
