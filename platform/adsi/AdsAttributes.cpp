/*
 * Turns a directory entry's raw string values into the typed attributes the directory interfaces
 * hand out. SelectAttributes walks either every attribute or the caller's names, and adds
 * distinguishedName and ADsPath made from the entry. It keeps only the values that parse under the
 * syntax AdsTypeOfAttribute gives. ToAdsValues and ToVariant then convert those already-checked
 * values, which is why they dereference the parse results without testing them.
 */
#include "platform/adsi/AdsAttributes.h"

#include <cstring>
#include <ctime>

#include "platform/adsi/AdsError.h"
#include "platform/adsi/AdsPath.h"
#include "platform/adsi/AttributeTypes.h"
#include "platform/adsi/LdapDn.h"
#include "platform/com/SafeArray.h"
#include "platform/win32/CodePage.h"

namespace Adsi {
namespace {

// Reads exactly `count` decimal digits starting at `at`, failing on any non-digit or on a run past
// the end; for "12345" read at 1 with a count of 3, the result is 234.
bool ReadDigits(std::string_view text, size_t at, size_t count, int& value)
{
    if (at + count > text.size())
        return false;
    value = 0;
    for (size_t i = at; i < at + count; ++i) {
        if (text[i] < '0' || text[i] > '9')
            return false;
        value = value * 10 + (text[i] - '0');
    }
    return true;
}

// GeneralizedTime "YYYYMMDDHHMMSS[.fff]Z" or with a "+hhmm"/"-hhmm" offset,
// as a UTC SYSTEMTIME.
std::optional<SYSTEMTIME> ParseGeneralizedTime(std::string_view text)
{
    int year, month, day, hour, minute, second;
    if (!ReadDigits(text, 0, 4, year) || !ReadDigits(text, 4, 2, month) || !ReadDigits(text, 6, 2, day) ||
        !ReadDigits(text, 8, 2, hour) || !ReadDigits(text, 10, 2, minute) || !ReadDigits(text, 12, 2, second))
        return std::nullopt;
    // After the fixed 14 digits comes an optional fraction, whose digits are weighted 100, 10 and
    // 1 ms. ".5" gives 500 and ".123" gives 123; digits after the third add nothing because the
    // scale has reached 0. A separator with no digits after it is rejected.
    size_t pos = 14;
    int milliseconds = 0;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        ++pos;
        int scale = 100;
        const size_t start = pos;
        while (pos < text.size() && text[pos] >= '0' && text[pos] <= '9') {
            milliseconds += (text[pos] - '0') * scale;
            scale /= 10;
            ++pos;
        }
        if (pos == start)
            return std::nullopt;
    }
    int offsetMinutes = 0;
    // The text must end right after 'Z', or after a sign and four digits; anything else, including
    // trailing characters, is rejected.
    const bool zulu = pos + 1 == text.size() && text[pos] == 'Z';
    if (!zulu) {
        int h, m;
        if (pos + 5 != text.size() || (text[pos] != '+' && text[pos] != '-') || !ReadDigits(text, pos + 1, 2, h) ||
            !ReadDigits(text, pos + 3, 2, m))
            return std::nullopt;
        // "+0130" gives 90 minutes, which is subtracted below to move the local time back to UTC.
        offsetMinutes = (text[pos] == '+' ? 1 : -1) * (h * 60 + m);
    }
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
        return std::nullopt;
    tm fields{};
    fields.tm_year = year - 1900;
    fields.tm_mon = month - 1;
    fields.tm_mday = day;
    fields.tm_hour = hour;
    fields.tm_min = minute;
    fields.tm_sec = second;
    // timegm reads the fields as UTC. Subtracting the offset and rebuilding the fields with
    // gmtime_r gives the UTC calendar values, including the day of the week that SYSTEMTIME
    // carries.
    const time_t utc = timegm(&fields) - offsetMinutes * 60;
    tm out{};
    if (!gmtime_r(&utc, &out))
        return std::nullopt;
    SYSTEMTIME time{};
    time.wYear = static_cast<WORD>(out.tm_year + 1900);
    time.wMonth = static_cast<WORD>(out.tm_mon + 1);
    time.wDayOfWeek = static_cast<WORD>(out.tm_wday);
    time.wDay = static_cast<WORD>(out.tm_mday);
    time.wHour = static_cast<WORD>(out.tm_hour);
    time.wMinute = static_cast<WORD>(out.tm_min);
    time.wSecond = static_cast<WORD>(out.tm_sec);
    time.wMilliseconds = static_cast<WORD>(milliseconds);
    return time;
}

// Only the numeric, boolean and time syntaxes are checked; every other syntax accepts any value.
// INTEGER admits INT32_MIN through UINT32_MAX, so both signed and unsigned 32-bit forms pass.
bool FitsType(ADSTYPE type, std::string_view value)
{
    switch (type) {
    case ADSTYPE_INTEGER: {
        const auto number = ParseDirectoryInteger(value);
        return number && *number >= INT32_MIN && *number <= UINT32_MAX;
    }
    case ADSTYPE_LARGE_INTEGER:
        return ParseDirectoryInteger(value).has_value();
    case ADSTYPE_BOOLEAN:
        return EqualsNoCase(value, "TRUE") || EqualsNoCase(value, "FALSE");
    case ADSTYPE_UTC_TIME:
        return ParseGeneralizedTime(value).has_value();
    default:
        return true;
    }
}

void AddAttribute(std::vector<AdsAttribute>& out, std::string name, ADSTYPE type,
                  const std::vector<std::string>& values)
{
    // The first attribute added under a name wins. A later one whose name matches ignoring case is
    // skipped entirely, so a name asked for twice appears only once.
    for (const AdsAttribute& present : out)
        if (EqualsNoCase(present.name, name))
            return;
    AdsAttribute attribute{std::move(name), type, {}};
    for (const std::string& value : values)
        if (FitsType(type, value))
            attribute.values.push_back(value);
    // An attribute whose values all fail the type check is left out rather than added empty.
    if (!attribute.values.empty())
        out.push_back(std::move(attribute));
}

void AddMadeUp(std::vector<AdsAttribute>& out, const std::string& name, const DirectoryEntry& entry,
               Provider provider, const std::string& server)
{
    // Any name other than distinguishedName gets the ADsPath, built from the provider, the server
    // segment and the entry's DN, then stored as UTF-8 like the other values.
    if (EqualsNoCase(name, "distinguishedName"))
        AddAttribute(out, name, ADSTYPE_DN_STRING, {entry.dn});
    else
        AddAttribute(out, name, ADSTYPE_CASE_IGNORE_STRING,
                     {Platform::Utf16ToUtf8(BuildAdsPath(provider, server, entry.dn))});
}

bool IsTrue(std::string_view value)
{
    return EqualsNoCase(value, "TRUE");
}

}  // namespace

AttributeSelection AttributeSelection::FromWide(LPWSTR* names, DWORD count)
{
    AttributeSelection selection;
    // A null array or a count of (DWORD)-1 selects everything. Otherwise null entries are skipped,
    // and a count of zero selects nothing.
    if (!names || count == static_cast<DWORD>(-1)) {
        selection.all = true;
        return selection;
    }
    for (DWORD i = 0; i < count; ++i)
        if (names[i])
            selection.names.push_back(Platform::Utf16ToUtf8(std::u16string_view(names[i])));
    return selection;
}

std::vector<std::string> AttributeSelection::DirectoryNames() const
{
    std::vector<std::string> names;
    for (const std::string& name : this->names)
        if (!IsSynthesizedAttribute(name))
            names.push_back(name);
    return names;
}

std::vector<AdsAttribute> SelectAttributes(const DirectoryEntry& entry, const AttributeSelection& selection,
                                           Provider provider, const std::string& server)
{
    std::vector<AdsAttribute> out;
    if (selection.all) {
        // The made-up attributes come after the directory's own, so because of AddAttribute's
        // duplicate check, a directory attribute with the same name takes precedence.
        for (const DirectoryAttribute& attribute : entry.attributes)
            AddAttribute(out, attribute.name, AdsTypeOfAttribute(attribute.name), attribute.values);
        AddMadeUp(out, "distinguishedName", entry, provider, server);
        AddMadeUp(out, "ADsPath", entry, provider, server);
        return out;
    }
    for (const std::string& name : selection.names) {
        // Made-up names are always produced; any other name missing from the entry is skipped
        // without error.
        if (IsSynthesizedAttribute(name)) {
            AddMadeUp(out, name, entry, provider, server);
            continue;
        }
        if (const DirectoryAttribute* found = entry.Find(name))
            AddAttribute(out, name, AdsTypeOfAttribute(name), found->values);
    }
    return out;
}

PADSVALUE ToAdsValues(const AdsAttribute& attribute, AdsBlock& block)
{
    // One ADSVALUE per value, placed in the caller's block alongside the strings and bytes the
    // values point to.
    auto* values = static_cast<PADSVALUE>(block.Allocate(attribute.values.size() * sizeof(ADSVALUE)));
    if (!values)
        return nullptr;
    for (size_t i = 0; i < attribute.values.size(); ++i) {
        const std::string& raw = attribute.values[i];
        ADSVALUE& value = values[i];
        value.dwType = attribute.type;
        switch (attribute.type) {
        case ADSTYPE_INTEGER:
            // The value passed FitsType, so the parse is present; a number above INT32_MAX keeps
            // its bits as a DWORD.
            value.Integer = static_cast<DWORD>(*ParseDirectoryInteger(raw));
            break;
        case ADSTYPE_LARGE_INTEGER:
            value.LargeInteger.QuadPart = *ParseDirectoryInteger(raw);
            break;
        case ADSTYPE_BOOLEAN:
            value.Boolean = IsTrue(raw) ? 1 : 0;
            break;
        case ADSTYPE_UTC_TIME:
            value.UTCTime = *ParseGeneralizedTime(raw);
            break;
        case ADSTYPE_OCTET_STRING:
            value.OctetString.dwLength = static_cast<DWORD>(raw.size());
            value.OctetString.lpValue = block.Bytes(raw);
            // Returning null abandons the array; nothing already allocated in the block is freed
            // here.
            if (!value.OctetString.lpValue)
                return nullptr;
            break;
        default:
            // Every string kind shares the one pointer.
            value.CaseIgnoreString = block.String(Platform::Utf8ToUtf16(raw));
            if (!value.CaseIgnoreString)
                return nullptr;
        }
    }
    return values;
}

namespace {

// Converts one checked value into a VARIANT, calling VariantInit first so that a failure leaves it
// VT_EMPTY. Integers become VT_I4 and booleans VARIANT_TRUE or VARIANT_FALSE. Octet strings become
// a zero-based byte SAFEARRAY, which is empty for an empty value. Other kinds become a BSTR of the
// UTF-16 text.
HRESULT OneToVariant(ADSTYPE type, const std::string& raw, VARIANT* value)
{
    VariantInit(value);
    switch (type) {
    case ADSTYPE_INTEGER:
        value->vt = VT_I4;
        value->lVal = static_cast<LONG>(*ParseDirectoryInteger(raw));
        return S_OK;
    case ADSTYPE_BOOLEAN:
        value->vt = VT_BOOL;
        value->boolVal = IsTrue(raw) ? VARIANT_TRUE : VARIANT_FALSE;
        return S_OK;
    case ADSTYPE_OCTET_STRING: {
        SAFEARRAY* bytes = SafeArrayCreateVector(VT_UI1, 0, static_cast<ULONG>(raw.size()));
        if (!bytes)
            return E_OUTOFMEMORY;
        if (!raw.empty())
            std::memcpy(bytes->pvData, raw.data(), raw.size());
        value->vt = VT_ARRAY | VT_UI1;
        value->parray = bytes;
        return S_OK;
    }
    case ADSTYPE_LARGE_INTEGER:
    case ADSTYPE_UTC_TIME:
        return E_ADS_CANT_CONVERT_DATATYPE;
    default: {
        const std::u16string text = Platform::Utf8ToUtf16(raw);
        value->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        if (!value->bstrVal)
            return E_OUTOFMEMORY;
        value->vt = VT_BSTR;
        return S_OK;
    }
    }
}

}  // namespace

HRESULT ToVariant(const AdsAttribute& attribute, VARIANT* value)
{
    // A single value is returned bare rather than as a one-element array; any other count becomes
    // a zero-based array of VARIANTs.
    if (attribute.values.size() == 1)
        return OneToVariant(attribute.type, attribute.values.front(), value);
    VariantInit(value);
    SAFEARRAY* list = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(attribute.values.size()));
    if (!list)
        return E_OUTOFMEMORY;
    for (size_t i = 0; i < attribute.values.size(); ++i) {
        // Each element is written in place in the array's data. On failure, SafeArrayDestroy
        // clears the elements already filled along with the array, and *value stays VT_EMPTY.
        const HRESULT hr = OneToVariant(attribute.type, attribute.values[i], static_cast<VARIANT*>(list->pvData) + i);
        if (FAILED(hr)) {
            SafeArrayDestroy(list);
            return hr;
        }
    }
    value->vt = VT_ARRAY | VT_VARIANT;
    value->parray = list;
    return S_OK;
}

}  // namespace Adsi
