/*
 * Turns picker requests into directory searches and the rows they return into CADPickerObject
 * values. The constructor binds the LDAP namespace, takes the first root it enumerates and keeps
 * that root's IDirectorySearch. FindObjects and Root search from that root, while ChildContainers
 * binds each parent's ADsPath afresh. Search is the one place rows are read. Each failure goes
 * through RaiseDirectoryError, which adds the directory's cause to the caller's text and throws.
 */
#include "admin/userfilters/CADPickerDirectory.h"

#include <algorithm>
#include <map>
#include <string>

#include "admin/userfilters/ObjectPickerFlags.h"
#include "base/KvException.h"
#include "platform/adsi/AdsApi.h"
#include "platform/adsi/LdapFilter.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Variant.h"
#include "platform/win32/CodePage.h"
#include "rules/ad/CADDistingushedName.h"
#include "rules/ad/KvADQuery.h"

namespace AD {
namespace {

// What marks a downlevel filter.
constexpr uint32_t kDownlevel = 0x80000000;

// Containers the container browser shows (the domain, its built-in folder,
// plain containers and organisational units).
constexpr const char16_t* kContainerFilter =
    u"(|(objectClass=organizationalUnit)(objectClass=container)(objectClass=builtinDomain)"
    u"(objectClass=domain)(objectClass=domainDNS))";

// The message is the caller's text and the cause on separate lines when both exist, or whichever
// one is present; with neither it is empty.
[[noreturn]] void RaiseDirectoryError(HRESULT hr, const char* text = nullptr)
{
    const CStringA cause = DirectoryCause();
    CStringA message = text ? CStringA(text) : CStringA();
    if (!cause.IsEmpty())
        message += message.IsEmpty() ? cause : "\n" + cause;
    throw Error::KvExceptionCommon(hr, message);
}

// A search row: each column's string values.
using Row = std::map<std::u16string, std::vector<CStringW>>;

CStringW First(const Row& row, const char16_t* column)
{
    const auto found = row.find(column);
    return found == row.end() || found->second.empty() ? CStringW() : found->second.front();
}

void ReadColumn(IDirectorySearch* search, ADS_SEARCH_HANDLE handle, LPWSTR name, Row& row)
{
    ADS_SEARCH_COLUMN column{};
    if (FAILED(search->GetColumn(handle, name, &column)))
        return;
    // The entry is created before any value is read, so a column holding only non-string values
    // still appears, with an empty list.
    std::vector<CStringW>& values = row[std::u16string(name)];
    for (DWORD i = 0; i < column.dwNumValues; ++i) {
        const ADSVALUE& value = column.pADsValues[i];
        switch (value.dwType) {
        case ADSTYPE_DN_STRING:
        case ADSTYPE_CASE_EXACT_STRING:
        case ADSTYPE_CASE_IGNORE_STRING:
        case ADSTYPE_PRINTABLE_STRING:
        case ADSTYPE_NUMERIC_STRING:
        case ADSTYPE_OBJECT_CLASS:
            // The string types are read through one union member, since they share it; a null
            // pointer is skipped rather than stored as empty.
            if (value.CaseIgnoreString)
                values.emplace_back(value.CaseIgnoreString);
            break;
        default:
            break;
        }
    }
    search->FreeColumn(&column);
}

// Runs one search and reads up to `limit` rows (0: all).
std::vector<Row> Search(IDirectorySearch* search, const CStringW& filter, ADS_SCOPEENUM scope, DWORD limit)
{
    static const char16_t* const kColumns[] = {u"cn", u"ou", u"dc", u"distinguishedName", u"ADsPath",
                                               u"objectClass", u"structuralObjectClass", u"userPrincipalName",
                                               u"mail"};
    ADS_SEARCHPREF_INFO preferences[2] = {};
    preferences[0].dwSearchPref = ADS_SEARCHPREF_SEARCH_SCOPE;
    preferences[0].vValue.dwType = ADSTYPE_INTEGER;
    preferences[0].vValue.Integer = scope;
    preferences[1].dwSearchPref = ADS_SEARCHPREF_SIZE_LIMIT;
    preferences[1].vValue.dwType = ADSTYPE_INTEGER;
    // A limit of 0 means no size limit, which ChildContainers and an unlimited FindObjects rely
    // on.
    preferences[1].vValue.Integer = limit;
    HRESULT hr = search->SetSearchPreference(preferences, 2);
    if (FAILED(hr))
        RaiseDirectoryError(hr);

    std::vector<LPWSTR> names;
    for (const char16_t* column : kColumns)
        names.push_back(const_cast<LPWSTR>(column));
    // Copied into a local buffer because ExecuteSearch takes a non-const wide string.
    std::u16string filterText(filter.view());
    ADS_SEARCH_HANDLE handle = nullptr;
    hr = search->ExecuteSearch(filterText.data(), names.data(), static_cast<DWORD>(names.size()), &handle);
    if (FAILED(hr))
        RaiseDirectoryError(hr);

    std::vector<Row> rows;
    // Reading stops at the first result other than S_OK. The no-more-rows code is a success code,
    // so it ends the loop without being raised below.
    for (hr = search->GetFirstRow(handle); hr == S_OK; hr = search->GetNextRow(handle)) {
        Row row;
        LPWSTR name = nullptr;
        while (search->GetNextColumnName(handle, &name) == S_OK) {
            ReadColumn(search, handle, name, row);
            FreeADsMem(name);
            name = nullptr;
        }
        rows.push_back(std::move(row));
    }
    // The result is saved so the handle is closed before any failure is raised; raising first
    // would leave the handle open.
    const HRESULT failure = hr;
    search->CloseSearchHandle(handle);
    if (FAILED(failure))
        RaiseDirectoryError(failure);
    return rows;
}

// The most specific class: the server's structural class, else the last
// objectClass value (directories list them from the top down).
CStringW ClassOf(const Row& row)
{
    const CStringW structural = First(row, u"structuralObjectClass");
    if (!structural.IsEmpty())
        return structural;
    const auto classes = row.find(u"objectClass");
    // For example, objectClass values top, person, organizationalPerson, user give "user".
    return classes == row.end() || classes->second.empty() ? CStringW() : classes->second.back();
}

// The value the object's name starts with, read from the column of that
// attribute (cn, ou or dc); the name itself when there is none.
CStringW NameOf(const Row& row, const CStringW& dn)
{
    // For "OU=Sales,DC=corp,DC=example", the first part's type lowers to "ou", so a non-empty ou
    // column gives the name; any other type, or an empty column, falls back to the whole DN.
    const CADDistingushedName parsed{CStringA(dn)};
    if (!parsed.GetParts().empty()) {
        CStringW type(parsed.GetParts().front().first);
        type.MakeLower();
        for (const char16_t* column : {u"cn", u"ou", u"dc"})
            if (type == column && !First(row, column).IsEmpty())
                return First(row, column);
    }
    return dn;
}

CADPickerObject ToObject(const Row& row)
{
    CADPickerObject object;
    object.dn = First(row, u"distinguishedName");
    object.name = NameOf(row, object.dn);
    object.adsPath = First(row, u"ADsPath");
    object.className = ClassOf(row);
    object.upn = First(row, u"userPrincipalName");
    object.mail = First(row, u"mail");
    return object;
}

bool ByName(const CADPickerObject& a, const CADPickerObject& b)
{
    // Names compare without case, and a case-sensitive DN comparison breaks ties, so objects with
    // the same name keep a fixed order.
    const int byName = a.name.CompareNoCase(b.name.GetString());
    return byName != 0 ? byName < 0 : a.dn.Compare(b.dn.GetString()) < 0;
}

}  // namespace

unsigned PickerKindsFromFilters(uint32_t uplevelFilter, uint32_t downlevelFilter)
{
    unsigned kinds = 0;
    if (uplevelFilter & DSOP_FILTER_USERS)
        kinds |= kPickUsers;
    if (uplevelFilter & kGroupFilters)
        kinds |= kPickGroups;
    // Downlevel flags count only when the marker bit is set; masking it out of both sides keeps
    // the marker alone from matching a kind.
    if (downlevelFilter & kDownlevel) {
        if (downlevelFilter & DSOP_DOWNLEVEL_FILTER_USERS & ~kDownlevel)
            kinds |= kPickUsers;
        if (downlevelFilter & kDownlevelGroupFilters & ~kDownlevel)
            kinds |= kPickGroups;
    }
    return kinds;
}

CStringW BuildPickerFilter(unsigned kinds, const CStringW& text)
{
    CStringW kindFilter;
    if (kinds & kPickUsers)
        kindFilter += u"(&(objectCategory=person)(objectClass=user))";
    if (kinds & kPickGroups)
        kindFilter += u"(objectClass=group)";
    // Both kinds are joined by OR, for example
    // (|(&(objectCategory=person)(objectClass=user))(objectClass=group)); a single kind stays one
    // clause, and no kind matches nothing.
    if (kinds == (kPickUsers | kPickGroups))
        kindFilter = u"(|" + kindFilter + u")";
    if (kindFilter.IsEmpty())
        kindFilter = u"(!(objectClass=*))";

    CStringW typed(text);
    typed.Trim();
    if (typed.IsEmpty())
        return kindFilter;
    // The trimmed text is escaped in UTF-8 and converted back, so characters that mean something
    // in a filter are matched as text.
    const CStringW value(std::u16string_view(
        Platform::Utf8ToUtf16(Adsi::EscapeFilterValue(Platform::Utf16ToUtf8(typed.view())))));
    CStringW names(u"(|");
    // For example, the text "ann" gives
    // (|(cn=*ann*)(displayName=*ann*)(sAMAccountName=*ann*)(mail=*ann*)), which is then ANDed with
    // the kind filter.
    for (const char16_t* attribute : {u"cn", u"displayName", u"sAMAccountName", u"mail"})
        names += CStringW(u"(") + attribute + u"=*" + value + u"*)";
    names += u")";
    return u"(&" + kindFilter + names + u")";
}

CADPickerDirectory::CADPickerDirectory(const char* bindFailureText, const char* rootFailureText)
{
    SetErrorInfo(0, nullptr);
    CComPtr<IADsContainer> container;
    // Binds the provider's namespace with no explicit user name or password; its first enumerated
    // child becomes the search root.
    HRESULT hr = ADsOpenObject(u"LDAP:", nullptr, nullptr, ADS_SECURE_AUTHENTICATION, IID_IADsContainer,
                               reinterpret_cast<void**>(&container));
    if (FAILED(hr) || !container)
        RaiseDirectoryError(FAILED(hr) ? hr : E_FAIL, bindFailureText);

    IEnumVARIANT* enumerator = nullptr;
    hr = ADsBuildEnumerator(container, &enumerator);
    if (FAILED(hr) || !enumerator)
        RaiseDirectoryError(FAILED(hr) ? hr : E_FAIL, rootFailureText);
    CComVariant element;
    ULONG fetched = 0;
    // Only the first element is taken. Unless it is a non-null dispatch object, m_root stays null,
    // and E_FAIL is raised if hr still reports success.
    hr = ADsEnumerateNext(enumerator, 1, &element, &fetched);
    ADsFreeEnumerator(enumerator);
    if (SUCCEEDED(hr) && fetched == 1 && element.vt == VT_DISPATCH && element.pdispVal)
        hr = element.pdispVal->QueryInterface(IID_IDirectorySearch, reinterpret_cast<void**>(&m_root));
    if (!m_root)
        RaiseDirectoryError(FAILED(hr) ? hr : E_FAIL, rootFailureText);
}

std::vector<CADPickerObject> CADPickerDirectory::FindObjects(unsigned kinds, const CStringW& text, size_t limit,
                                                             bool& truncated) const
{
    // One row more than shown tells whether there were more.
    const DWORD asked = limit ? static_cast<DWORD>(limit + 1) : 0;
    // With a limit of 100, 101 rows are requested; if all 101 come back, truncated is set and only
    // the first 100 are kept.
    const std::vector<Row> rows = Search(m_root, BuildPickerFilter(kinds, text), ADS_SCOPE_SUBTREE, asked);
    truncated = limit && rows.size() > limit;
    std::vector<CADPickerObject> objects;
    for (const Row& row : rows) {
        if (limit && objects.size() == limit)
            break;
        objects.push_back(ToObject(row));
    }
    // Sorting happens after the cut, so the kept objects are the first ones the server returned,
    // not the first by name.
    std::sort(objects.begin(), objects.end(), ByName);
    return objects;
}

CADPickerObject CADPickerDirectory::Root() const
{
    const std::vector<Row> rows = Search(m_root, u"(objectClass=*)", ADS_SCOPE_BASE, 1);
    if (rows.empty())
        RaiseDirectoryError(HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT));
    CADPickerObject root = ToObject(rows.front());
    // The domain shows by its DNS name, as the directory tools show it.
    const CStringA domain = CADDistingushedName(CStringA(root.dn)).GetDomainName();
    if (!domain.IsEmpty())
        root.name = CStringW(domain);
    return root;
}

std::vector<CADPickerObject> CADPickerDirectory::ChildContainers(const CADPickerObject& parent) const
{
    CComPtr<IDirectorySearch> search;
    SetErrorInfo(0, nullptr);
    // The parent is bound by its own ADsPath because a one-level search runs below the object it
    // is bound to.
    const HRESULT hr = ADsGetObject(parent.adsPath.GetString(), IID_IDirectorySearch, reinterpret_cast<void**>(&search));
    if (FAILED(hr) || !search)
        RaiseDirectoryError(FAILED(hr) ? hr : E_FAIL);
    std::vector<CADPickerObject> children;
    for (const Row& row : Search(search, kContainerFilter, ADS_SCOPE_ONELEVEL, 0))
        children.push_back(ToObject(row));
    std::sort(children.begin(), children.end(), ByName);
    return children;
}

}  // namespace AD
