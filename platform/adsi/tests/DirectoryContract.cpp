/*
 * Runs the directory contract through the COM directory interfaces against whichever backend the
 * test parameter makes. The fixture installs a backend with a reachable global catalog before each
 * test and clears it afterwards. Searches go through OpenSearchRoot and RunSearch into RowData
 * maps, whose column names compare without regard to case. Objects open by path through
 * ADsGetObject and are read through IDirectoryObject, IADs, IADsGroup and IADsMembers. The helpers
 * here convert between the UTF-8 text the tests compare and the UTF-16 strings the COM calls take.
 */
#include "platform/adsi/tests/DirectoryContract.h"

#include <set>

#include "platform/adsi/LdapFilter.h"
#include "platform/com/ComApi.h"
#include "platform/com/ComError.h"
#include "platform/win32/CodePage.h"

namespace Adsi {
namespace {

using namespace TestDirectory;

// The address goes through EscapeFilterValue before being spliced in twice. Without that, a '*' or
// ')' in it would change the filter's structure; ValuesFromAMessageFindNobody checks exactly this.
std::string SenderFilter(const std::string& address)
{
    const std::string escaped = EscapeFilterValue(address);
    return "(&(&(objectCategory=person)(objectClass=user))(|(proxyAddresses=SMTP:" + escaped + ")(mail=" + escaped +
           ")))";
}

std::u16string Wide(const std::string& text)
{
    return Platform::Utf8ToUtf16(text);
}

// Releasing first means a pointer reused across calls, as in ObjectsOpenByPath, drops its old
// object before the out-parameter is written.
template <class T>
HRESULT Open(const std::string& path, REFIID riid, CComPtr<T>& object)
{
    object.Release();
    return ADsGetObject(Wide(path).c_str(), riid, reinterpret_cast<void**>(&object));
}

// The length comes from the BSTR's own length prefix rather than a scan for NUL, so any embedded
// NUL is kept.
std::string BstrText(BSTR text)
{
    return Platform::Utf16ToUtf8(std::u16string_view(text, SysStringLen(text)));
}

// For both providers, one subtree search for the sender must return exactly one row. That row must
// carry every personalisation attribute under the name it was requested by, with each value typed
// by its syntax.
TEST_P(DirectoryContract, SearchRootFindsTheSenderWithEveryPersonalisationField)
{
    for (const char16_t* provider : {u"GC:", u"LDAP:"}) {
        CComPtr<IDirectorySearch> root;
        ASSERT_EQ(OpenSearchRoot(provider, root), S_OK);
        std::vector<RowData> rows;
        ASSERT_EQ(RunSearch(root, SenderFilter("john.smith@corp.example"), PersonalisationAttributes(),
                            ADS_SCOPE_SUBTREE, rows),
                  S_OK);
        ASSERT_EQ(rows.size(), 1u);
        RowData& john = rows.front();
        // Every field, under the name it was asked by.
        for (const std::u16string& name : PersonalisationAttributes())
            EXPECT_EQ(john.count(Platform::Utf16ToUtf8(name)), 1u) << Platform::Utf16ToUtf8(name);
        // Together with the loop above, this checks that no column comes back beyond those asked
        // for.
        EXPECT_EQ(john.size(), PersonalisationAttributes().size());
        // Non-ASCII values must arrive intact as UTF-8 after the UTF-16 round trip.
        EXPECT_EQ(john["streetAddress"].values, std::vector<std::string>{"ul. Długa 1"});
        EXPECT_EQ(john["l"].values, std::vector<std::string>{"Kraków"});
        EXPECT_EQ(john["givenName"].type, ADSTYPE_CASE_IGNORE_STRING);
        EXPECT_EQ(john["distinguishedName"].type, ADSTYPE_DN_STRING);
        ASSERT_EQ(john["distinguishedName"].values.size(), 1u);
        EXPECT_TRUE(SameDn(john["distinguishedName"].values.front(), kJohn));
        EXPECT_EQ(john["objectGUID"].type, ADSTYPE_OCTET_STRING);
        // An objectGUID is a 16-byte octet string, compared here by its raw length.
        EXPECT_EQ(john["objectGUID"].values.front().size(), 16u);
        EXPECT_EQ(john["proxyAddresses"].values.size(), 4u);
    }
}

// Asks for attributes of several syntaxes and checks the ADSTYPE and text form of each. For
// example, integers come back as decimal text and the UTC time as a run of digits.
TEST_P(DirectoryContract, ColumnsAreTypedBySyntax)
{
    CComPtr<IDirectorySearch> root;
    ASSERT_EQ(OpenSearchRoot(u"LDAP:", root), S_OK);
    std::vector<RowData> rows;
    ASSERT_EQ(RunSearch(root, "(mail=john.smith@corp.example)",
                        {u"objectSid", u"primaryGroupID", u"pwdLastSet", u"whenCreated", u"memberOf", u"ADsPath",
                         u"noSuchAttribute"},
                        ADS_SCOPE_SUBTREE, rows),
              S_OK);
    ASSERT_EQ(rows.size(), 1u);
    RowData& john = rows.front();
    // Six columns come back, because the seven names include noSuchAttribute, which yields no
    // column rather than an empty one.
    EXPECT_EQ(john.size(), 6u);
    EXPECT_EQ(john["objectSid"].type, ADSTYPE_OCTET_STRING);
    EXPECT_EQ(john["objectSid"].values, std::vector<std::string>{Sid(1105)});
    EXPECT_EQ(john["primaryGroupID"].type, ADSTYPE_INTEGER);
    EXPECT_EQ(john["primaryGroupID"].values, std::vector<std::string>{"513"});
    EXPECT_EQ(john["pwdLastSet"].type, ADSTYPE_LARGE_INTEGER);
    EXPECT_EQ(john["pwdLastSet"].values, std::vector<std::string>{"133485408000000000"});
    EXPECT_EQ(john["whenCreated"].type, ADSTYPE_UTC_TIME);
    EXPECT_EQ(john["whenCreated"].values, std::vector<std::string>{"20240115103000"});
    EXPECT_EQ(john["memberOf"].type, ADSTYPE_DN_STRING);
    ASSERT_EQ(john["ADsPath"].values.size(), 1u);
    CComPtr<IADs> reopened;
    // The ADsPath column must be a path that ADsGetObject accepts again.
    EXPECT_EQ(Open(john["ADsPath"].values.front(), IID_IADs, reopened), S_OK);
}

// Each address mixes filter syntax into a value; after escaping, each must match nobody. "\\2a" is
// an already-escaped star, which must stay literal text once escaped again.
TEST_P(DirectoryContract, ValuesFromAMessageFindNobody)
{
    CComPtr<IDirectorySearch> root;
    ASSERT_EQ(OpenSearchRoot(u"GC:", root), S_OK);
    std::vector<RowData> rows;
    for (const std::string address : {"*", "x)(mail=*", "*)(|(mail=*", "john.smith@corp.example)(cn=*", "\\2a"}) {
        EXPECT_EQ(RunSearch(root, SenderFilter(address), {u"cn"}, ADS_SCOPE_SUBTREE, rows), S_OK) << address;
        EXPECT_TRUE(rows.empty()) << address;
    }
    // Unescaped, the same text would have matched everyone with a mail.
    ASSERT_EQ(RunSearch(root, "(mail=*)", {u"cn"}, ADS_SCOPE_SUBTREE, rows), S_OK);
    // The control search shows the directory does hold more than three entries with a mail. The
    // empty results above therefore come from escaping, not from an empty directory.
    EXPECT_GT(rows.size(), 3u);
}

// Searches from the Users container: one level finds five users and the subtree six. A size limit
// of 2 caps the rows at two, and base scope returns only the container itself.
TEST_P(DirectoryContract, ScopesLimitsAndBadFilters)
{
    CComPtr<IDirectorySearch> users;
    ASSERT_EQ(Open(std::string("LDAP://") + kUsers, IID_IDirectorySearch, users), S_OK);
    std::vector<RowData> rows;
    ASSERT_EQ(RunSearch(users, "(objectClass=user)", {u"distinguishedName"}, ADS_SCOPE_ONELEVEL, rows), S_OK);
    EXPECT_EQ(rows.size(), 5u);  // John sits one level further down
    ASSERT_EQ(RunSearch(users, "(objectClass=user)", {u"distinguishedName"}, ADS_SCOPE_SUBTREE, rows), S_OK);
    EXPECT_EQ(rows.size(), 6u);
    ASSERT_EQ(RunSearch(users, "(objectClass=user)", {u"cn"}, ADS_SCOPE_SUBTREE, rows, 2), S_OK);
    EXPECT_EQ(rows.size(), 2u);
    ASSERT_EQ(RunSearch(users, "(objectClass=*)", {u"ou"}, ADS_SCOPE_BASE, rows), S_OK);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows.front()["ou"].values, std::vector<std::string>{"Users"});

    // The filter lacks its closing parenthesis, so the search fails with ERROR_DS_FILTER_UNKNOWN
    // and must leave COM error info behind.
    EXPECT_EQ(RunSearch(users, "(mail=*", {u"cn"}, ADS_SCOPE_SUBTREE, rows),
              HRESULT_FROM_WIN32(ERROR_DS_FILTER_UNKNOWN));
    IErrorInfo* info = nullptr;
    ASSERT_EQ(GetErrorInfo(0, &info), S_OK);
    // The description comes from the error info set by the failed call; ErrorMessage is the system
    // text for the HRESULT.
    _com_error error(HRESULT_FROM_WIN32(ERROR_DS_FILTER_UNKNOWN), info);
    EXPECT_FALSE(error.Description().IsEmpty());
    EXPECT_STREQ(error.ErrorMessage(), "The search filter cannot be recognized.");
}

// Six spellings of the same object must all open. They cover both providers, an empty server
// written as "////", and the domain as server in either case.
TEST_P(DirectoryContract, ObjectsOpenByPath)
{
    const std::string john = kJohn;
    const std::vector<std::string> opened = {
        "GC://" + john, "LDAP://" + john, "GC:////" + john, "LDAP:////" + john, "LDAP://corp.example/" + john,
        "GC://CORP.EXAMPLE/" + john};
    for (const std::string& path : opened) {
        CComPtr<IDirectoryObject> object;
        ASSERT_EQ(Open(path, IID_IDirectoryObject, object), S_OK) << path;
        std::u16string mail = u"mail", cn = u"cn", none = u"carLicense";
        LPWSTR names[] = {mail.data(), cn.data(), none.data()};
        PADS_ATTR_INFO attributes = nullptr;
        DWORD count = 0;
        // Three names are asked for but the object lacks carLicense, so only two attributes come
        // back, in the order requested.
        ASSERT_EQ(object->GetObjectAttributes(names, 3, &attributes, &count), S_OK);
        ASSERT_EQ(count, 2u);
        EXPECT_EQ(Platform::Utf16ToUtf8(attributes[0].pszAttrName), "mail");
        EXPECT_EQ(ReadValues(attributes[0].dwADsType, attributes[0].pADsValues, attributes[0].dwNumValues).values,
                  std::vector<std::string>{"john.smith@corp.example"});
        EXPECT_EQ(Platform::Utf16ToUtf8(attributes[1].pszAttrName), "cn");
        // The attribute block is one allocation owned by the caller and freed in one call.
        FreeADsMem(attributes);
    }

    CComPtr<IADs> object;
    // A well-formed path to an absent object fails with ERROR_DS_NO_SUCH_OBJECT, not with a path
    // error.
    EXPECT_EQ(Open("LDAP://CN=Nobody,OU=Users,DC=corp,DC=example", IID_IADs, object),
              HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT));
    // A server other than the domain, an unknown provider and a malformed SID are all refused as
    // bad paths, like the syntactically broken ones.
    for (const std::string& path : std::vector<std::string>{"LDAP://not a name", "ldap://" + john, "LDAP:/" + john, "LDAP://",
                                   "LDAP://evil.example/" + john, "X500://" + john, "LDAP://corp.example/<SID=S-1-x>"})
        EXPECT_EQ(Open(path, IID_IADs, object), E_ADS_BAD_PATHNAME) << path;
    // Explicit credentials with secure authentication are refused with E_ADS_BAD_PARAMETER.
    EXPECT_EQ(ADsOpenObject(Wide("LDAP://" + john).c_str(), u"admin", u"secret", ADS_SECURE_AUTHENTICATION, IID_IADs,
                            reinterpret_cast<void**>(&object)),
              E_ADS_BAD_PARAMETER);
}

// IADs must report the class, refuse IADsGroup on a user, and return each value as a VARIANT of
// the type its syntax implies. Attribute names match without regard to case, as the "MAIL" lookup
// shows.
TEST_P(DirectoryContract, IadsGivesClassPathAndTypedValues)
{
    CComPtr<IADs> john;
    ASSERT_EQ(Open(std::string("LDAP://") + kJohn, IID_IADs, john), S_OK);
    CComBSTR text;
    ASSERT_EQ(john->get_Class(&text), S_OK);
    EXPECT_EQ(BstrText(text), "user");
    CComQIPtr<IADsGroup> notGroup(john);
    EXPECT_FALSE(notGroup);

    CComVariant value;
    ASSERT_EQ(john->Get(CComBSTR(u"objectSid"), &value), S_OK);
    ASSERT_EQ(value.vt, VT_ARRAY | VT_UI1);
    LONG lower = -1, upper = -1;
    SafeArrayGetLBound(value.parray, 1, &lower);
    SafeArrayGetUBound(value.parray, 1, &upper);
    void* bytes = nullptr;
    ASSERT_EQ(SafeArrayAccessData(value.parray, &bytes), S_OK);
    // The byte count is the inclusive bound span; bounds 0 and n-1 give n bytes.
    EXPECT_EQ(std::string(static_cast<char*>(bytes), static_cast<size_t>(upper - lower + 1)), Sid(1105));
    SafeArrayUnaccessData(value.parray);
    value.Clear();
    ASSERT_EQ(john->Get(CComBSTR(u"primaryGroupID"), &value), S_OK);
    EXPECT_EQ(value.vt, VT_I4);
    EXPECT_EQ(value.lVal, 513);
    value.Clear();
    ASSERT_EQ(john->Get(CComBSTR(u"MAIL"), &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_EQ(BstrText(value.bstrVal), "john.smith@corp.example");
    value.Clear();
    ASSERT_EQ(john->Get(CComBSTR(u"distinguishedName"), &value), S_OK);
    ASSERT_EQ(value.vt, VT_BSTR);
    EXPECT_TRUE(SameDn(BstrText(value.bstrVal), kJohn));
    value.Clear();
    ASSERT_EQ(john->Get(CComBSTR(u"proxyAddresses"), &value), S_OK);
    // A multi-valued attribute comes back as a SAFEARRAY of VARIANTs, one element per value.
    ASSERT_EQ(value.vt, VT_ARRAY | VT_VARIANT);
    EXPECT_EQ(value.parray->rgsabound[0].cElements, 4u);
    value.Clear();
    EXPECT_EQ(john->Get(CComBSTR(u"pager"), &value), S_OK);
    value.Clear();
    // An attribute the object lacks fails with E_ADS_PROPERTY_NOT_FOUND.
    EXPECT_EQ(john->Get(CComBSTR(u"carLicense"), &value), E_ADS_PROPERTY_NOT_FOUND);

    // A '/' inside a name is escaped in the path, and the path opens again.
    CComPtr<IADs> piotr;
    ASSERT_EQ(Open(std::string("LDAP://corp.example/") + kPiotr, IID_IADs, piotr), S_OK);
    text.Empty();
    ASSERT_EQ(piotr->get_ADsPath(&text), S_OK);
    const std::string path = BstrText(text);
    // The returned ADsPath keeps the server it was opened through.
    EXPECT_EQ(path.rfind("LDAP://corp.example/", 0), 0u);
    EXPECT_NE(path.find("Piotr\\/Kowalski"), std::string::npos) << path;
    CComPtr<IADs> again;
    EXPECT_EQ(Open(path, IID_IADs, again), S_OK);

    CComPtr<IADs> workstation;
    ASSERT_EQ(Open(std::string("LDAP://") + kWorkstation, IID_IADs, workstation), S_OK);
    text.Empty();
    ASSERT_EQ(workstation->get_Class(&text), S_OK);
    EXPECT_EQ(BstrText(text), "computer");
}

TEST_P(DirectoryContract, PrimaryGroupOpensBySid)
{
    std::string sidText = "S-1-5-21-1111111111-2222222222-3333333333-513";
    CComPtr<IADs> group;
    // A path holding the SID text with the 513 relative ID must resolve to the kDomainUsers group,
    // with or without a server. An unknown relative ID gives ERROR_DS_NO_SUCH_OBJECT.
    ASSERT_EQ(Open("LDAP://corp.example/<SID=" + sidText + ">", IID_IADs, group), S_OK);
    CComVariant dn;
    ASSERT_EQ(group->Get(CComBSTR(u"distinguishedName"), &dn), S_OK);
    EXPECT_TRUE(SameDn(BstrText(dn.bstrVal), kDomainUsers));
    CComPtr<IADsGroup> asGroup;
    EXPECT_EQ(Open("LDAP://<SID=" + sidText + ">", IID_IADsGroup, asGroup), S_OK);
    EXPECT_EQ(Open("LDAP://corp.example/<SID=S-1-5-21-1111111111-2222222222-3333333333-999>", IID_IADs, group),
              HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT));
}

// Walks a group's members through _NewEnum and collects each member's class and known DN. A member
// whose path matches no known DN keeps an empty DN and makes the final set comparison fail.
TEST_P(DirectoryContract, GroupMembersEnumerate)
{
    CComPtr<IADsGroup> sales;
    ASSERT_EQ(Open(std::string("LDAP://") + kSalesTeam, IID_IADsGroup, sales), S_OK);
    CComPtr<IADsMembers> members;
    ASSERT_EQ(sales->Members(&members), S_OK);
    CComPtr<IUnknown> unknown;
    ASSERT_EQ(members->get__NewEnum(&unknown), S_OK);
    CComQIPtr<IEnumVARIANT> enumerator(unknown);
    ASSERT_TRUE(enumerator);
    std::set<std::pair<std::string, std::string>> found;
    VARIANT item;
    ULONG fetched = 0;
    while (enumerator->Next(1, &item, &fetched) == S_OK) {
        ASSERT_EQ(item.vt, VT_DISPATCH);
        CComQIPtr<IADs> member(item.pdispVal);
        // The variant is cleared right after the query, since the CComQIPtr holds its own
        // reference.
        VariantClear(&item);
        ASSERT_TRUE(member);
        CComBSTR cls, path;
        member->get_Class(&cls);
        member->get_ADsPath(&path);
        const std::string text = BstrText(path);
        ASSERT_EQ(text.rfind("LDAP://", 0), 0u);
        std::string dn;
        for (const std::string known : {kJohn, kJane, kMarketing, kWorkstation})
            if (SameDn(text.substr(7), known))
                dn = known;
        found.emplace(BstrText(cls), dn);
    }
    const std::set<std::pair<std::string, std::string>> expected = {
        {"user", kJohn}, {"user", kJane}, {"group", kMarketing}, {"computer", kWorkstation}};
    EXPECT_EQ(found, expected);

    // A member that is no longer there is passed over.
    CComPtr<IADsGroup> staff;
    ASSERT_EQ(Open(std::string("LDAP://") + kStaff, IID_IADsGroup, staff), S_OK);
    members.Release();
    ASSERT_EQ(staff->Members(&members), S_OK);
    LONG count = 0;
    members->get_Count(&count);
    EXPECT_EQ(count, 2);
    unknown.Release();
    ASSERT_EQ(members->get__NewEnum(&unknown), S_OK);
    CComQIPtr<IEnumVARIANT> staffMembers(unknown);
    VARIANT items[3];
    // Asking for three items when fewer remain returns S_FALSE with the number fetched, so only
    // items[0] holds a value to clear.
    EXPECT_EQ(staffMembers->Next(3, items, &fetched), S_FALSE);
    EXPECT_EQ(fetched, 1u);
    VariantClear(&items[0]);
}

// ADSystemInfo must report the test directory's DNS domain name.
TEST_P(DirectoryContract, SystemInfoNamesTheDomain)
{
    CComPtr<IADsADSystemInfo> info;
    ASSERT_EQ(info.CoCreateInstance(CLSID_ADSystemInfo), S_OK);
    CComBSTR domain;
    ASSERT_EQ(info->get_DomainDNSName(&domain), S_OK);
    EXPECT_EQ(BstrText(domain), kDomain);
}

// Replaces the fixture's backend with one whose global catalog is unreachable. Opening "GC:" or a
// GC path must fail and leave the pointer null, while LDAP searches and opens still succeed.
TEST_P(DirectoryContract, GlobalCatalogDownLeavesLdap)
{
    SetDirectoryBackendForTests(GetParam().make(false));
    CComPtr<IADsContainer> container;
    const HRESULT hr = ADsOpenObject(u"GC:", nullptr, nullptr, ADS_SECURE_AUTHENTICATION, IID_IADsContainer,
                                     reinterpret_cast<void**>(&container));
    EXPECT_TRUE(FAILED(hr));
    EXPECT_FALSE(container);
    CComPtr<IDirectoryObject> object;
    EXPECT_TRUE(FAILED(Open(std::string("GC://") + kJohn, IID_IDirectoryObject, object)));

    CComPtr<IDirectorySearch> root;
    ASSERT_EQ(OpenSearchRoot(u"LDAP:", root), S_OK);
    std::vector<RowData> rows;
    ASSERT_EQ(RunSearch(root, SenderFilter("john.smith@corp.example"), {u"cn"}, ADS_SCOPE_SUBTREE, rows), S_OK);
    EXPECT_EQ(rows.size(), 1u);
    EXPECT_EQ(Open(std::string("LDAP://") + kJohn, IID_IDirectoryObject, object), S_OK);
}

}  // namespace
}  // namespace Adsi
