/*
 * Test helpers for directory searches. They order strings without regard to case, compare DNs
 * after parsing them, and open an IDirectorySearch on the first child of a provider's container.
 * RunSearch sets scope and size limit on that interface, runs the filter, and turns each returned
 * column into text through ReadValues. The TestDirectory helpers supply a binary SID, the sample
 * LDIF path and a fixed attribute list.
 */
#include <cstring>

#include "platform/adsi/LdapDn.h"
#include "platform/adsi/tests/DirectoryContract.h"
#include "platform/win32/CodePage.h"

namespace Adsi {

bool NoCaseLess::operator()(const std::string& a, const std::string& b) const
{
    // Both sides are folded by FoldAscii before comparing, so keys that fold alike count as one
    // key in an ordered container using this comparator.
    return FoldAscii(a) < FoldAscii(b);
}

bool SameDn(const std::string& a, const std::string& b)
{
    const auto x = LdapDn::Parse(a);
    const auto y = LdapDn::Parse(b);
    // If either string fails to parse, the result is false, even for two identical strings.
    return x && y && *x == *y;
}

ColumnData ReadValues(ADSTYPE type, const ADSVALUE* values, DWORD count)
{
    ColumnData data;
    data.type = type;
    for (DWORD i = 0; i < count; ++i) {
        const ADSVALUE& value = values[i];
        // A value whose type differs from the column's records a test failure, but it is still
        // formatted by the column's type.
        EXPECT_EQ(value.dwType, type);
        switch (type) {
        case ADSTYPE_INTEGER:
            // The cast prints the value as signed, so 0xFFFFFFFF becomes "-1".
            data.values.push_back(std::to_string(static_cast<LONG>(value.Integer)));
            break;
        case ADSTYPE_BOOLEAN:
            data.values.push_back(value.Boolean ? "TRUE" : "FALSE");
            break;
        case ADSTYPE_LARGE_INTEGER:
            data.values.push_back(std::to_string(value.LargeInteger.QuadPart));
            break;
        case ADSTYPE_OCTET_STRING:
            // The explicit length keeps embedded zero bytes, which binary values such as SIDs
            // contain.
            data.values.emplace_back(reinterpret_cast<const char*>(value.OctetString.lpValue),
                                     value.OctetString.dwLength);
            break;
        case ADSTYPE_UTC_TIME: {
            char text[32];
            // The year is padded to 4 digits and the other fields to 2, giving 14 characters for a
            // four-digit year; 32 bytes leaves room for wider years.
            std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u", value.UTCTime.wYear, value.UTCTime.wMonth,
                          value.UTCTime.wDay, value.UTCTime.wHour, value.UTCTime.wMinute, value.UTCTime.wSecond);
            data.values.push_back(text);
            break;
        }
        default:
            // Every other type is read from the union as a case-ignore string.
            data.values.push_back(Platform::Utf16ToUtf8(value.CaseIgnoreString));
        }
    }
    return data;
}

HRESULT OpenSearchRoot(const char16_t* provider, CComPtr<IDirectorySearch>& search)
{
    CComPtr<IADsContainer> container;
    HRESULT hr = ADsOpenObject(provider, nullptr, nullptr, ADS_SECURE_AUTHENTICATION, IID_IADsContainer,
                               reinterpret_cast<void**>(&container));
    if (FAILED(hr))
        return hr;
    IEnumVARIANT* enumerator = nullptr;
    hr = ADsBuildEnumerator(container, &enumerator);
    if (FAILED(hr))
        return hr;
    VARIANT item;
    ULONG fetched = 0;
    // Only the first child of the container is taken as the search root.
    hr = enumerator->Next(1, &item, &fetched);
    // The enumerator is freed before the result is checked, so every path after it was built
    // releases it.
    ADsFreeEnumerator(enumerator);
    if (FAILED(hr))
        return hr;
    // An empty container (fetched 0) or a non-dispatch child gives E_FAIL.
    if (fetched != 1 || item.vt != VT_DISPATCH)
        return E_FAIL;
    hr = item.pdispVal->QueryInterface(IID_IDirectorySearch, reinterpret_cast<void**>(&search));
    VariantClear(&item);
    return hr;
}

HRESULT RunSearch(IDirectorySearch* search, const std::string& filter, const std::vector<std::u16string>& names,
                  ADS_SCOPEENUM scope, std::vector<RowData>& rows, DWORD sizeLimit)
{
    rows.clear();
    ADS_SEARCHPREF_INFO preferences[2] = {};
    preferences[0].dwSearchPref = ADS_SEARCHPREF_SEARCH_SCOPE;
    preferences[0].vValue.dwType = ADSTYPE_INTEGER;
    preferences[0].vValue.Integer = scope;
    preferences[1].dwSearchPref = ADS_SEARCHPREF_SIZE_LIMIT;
    preferences[1].vValue.dwType = ADSTYPE_INTEGER;
    preferences[1].vValue.Integer = sizeLimit;
    HRESULT hr = search->SetSearchPreference(preferences, 2);
    // A success code other than S_OK means a preference was not taken, so it is reported as
    // E_FAIL.
    if (hr != S_OK)
        return FAILED(hr) ? hr : E_FAIL;
    // The names are copied because ExecuteSearch takes non-const pointers; copies is not resized
    // afterwards, so the pointers stay valid.
    std::vector<std::u16string> copies = names;
    std::vector<LPWSTR> pointers;
    for (std::u16string& name : copies)
        pointers.push_back(name.data());
    std::u16string wideFilter = Platform::Utf8ToUtf16(filter);
    ADS_SEARCH_HANDLE handle = nullptr;
    // An empty list passes a null array and a count of -1, which asks for every attribute.
    hr = search->ExecuteSearch(wideFilter.data(), names.empty() ? nullptr : pointers.data(),
                               names.empty() ? static_cast<DWORD>(-1) : static_cast<DWORD>(pointers.size()), &handle);
    if (FAILED(hr))
        return hr;
    // The loop stops at the first result other than S_OK, which is the no-more-rows code or a
    // failure.
    for (hr = search->GetFirstRow(handle); hr == S_OK; hr = search->GetNextRow(handle)) {
        RowData row;
        LPWSTR name = nullptr;
        while (search->GetNextColumnName(handle, &name) == S_OK) {
            ADS_SEARCH_COLUMN column;
            if (SUCCEEDED(search->GetColumn(handle, name, &column))) {
                EXPECT_EQ(Platform::Utf16ToUtf8(column.pszAttrName), Platform::Utf16ToUtf8(name));
                // A repeated column name would overwrite the earlier entry.
                row[Platform::Utf16ToUtf8(name)] = ReadValues(column.dwADsType, column.pADsValues, column.dwNumValues);
                search->FreeColumn(&column);
            }
            // The name is freed whether or not GetColumn succeeded.
            FreeADsMem(name);
        }
        rows.push_back(std::move(row));
    }
    const HRESULT closed = search->CloseSearchHandle(handle);
    // The handle is always closed; a row-fetch failure wins over the close result.
    return FAILED(hr) ? hr : closed;
}

namespace TestDirectory {

std::string Sid(uint32_t rid)
{
    const uint32_t subs[] = {21, 1111111111u, 2222222222u, 3333333333u, rid};
    std::string sid("\x01\x05\0\0\0\0\0\x05", 8);
    // Each value is appended as four little-endian bytes after the 8-byte header, giving 28 bytes
    // in all; rid 500 adds F4 01 00 00.
    for (uint32_t sub : subs)
        for (int shift = 0; shift < 32; shift += 8)
            sid += static_cast<char>((sub >> shift) & 0xFF);
    return sid;
}

std::string File()
{
    // Adjacent literals join at compile time, so the macro must expand to a string literal.
    return KV_TEST_SOURCE_DIR "/data/directory.ldif";
}

std::vector<std::u16string> PersonalisationAttributes()
{
    std::vector<std::u16string> names = {
        u"givenName", u"sn", u"initials", u"displayName", u"description", u"physicalDeliveryOfficeName",
        u"telephoneNumber", u"mail", u"wWWHomePage", u"streetAddress", u"postOfficeBox", u"l", u"st",
        u"postalCode", u"co", u"homePhone", u"pager", u"mobile", u"facsimileTelephoneNumber", u"ipPhone",
        u"title", u"department", u"company"};
    // These append extensionAttribute1 to extensionAttribute15 after the 23 fixed names; with the
    // four below, the list holds 42 names.
    for (int i = 1; i <= 15; ++i)
        names.push_back(Platform::Utf8ToUtf16("extensionAttribute" + std::to_string(i)));
    for (const char16_t* name : {u"distinguishedName", u"objectGUID", u"proxyAddresses", u"cn"})
        names.push_back(name);
    return names;
}

}  // namespace TestDirectory

}  // namespace Adsi
