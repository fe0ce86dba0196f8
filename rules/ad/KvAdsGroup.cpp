/*
 * Decides whether a directory user belongs to a group: directly, through nested groups, or through
 * the user's primary group, using ADSI objects opened by path. IsMember starts a depth-first walk
 * of the group's members, and the recursion shares a set of visited group paths and one lazily
 * found primary group. Failures that mean the directory could not be reached are raised as
 * DirectoryUnavailableError and pass through every catch. Any other failure ends only the branch
 * it happened in.
 */
#include "rules/ad/KvAdsGroup.h"

#include <cinttypes>
#include <cstdlib>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/adsi/AdsApi.h"
#include "platform/adsi/AdsError.h"
#include "platform/adsi/AdsPath.h"
#include "platform/com/Bstr.h"
#include "platform/com/ErrorInfo.h"
#include "platform/com/Variant.h"
#include "platform/win32/CodePage.h"
#include "rules/ad/CADDistingushedName.h"
#include "rules/ad/KvADQuery.h"
#include "rules/ad/OpenADsObject.h"

namespace AD {

namespace {

CStringA ToNarrow(const CComBSTR& text)
{
    return CStringA(CStringW(std::u16string(text.View())));
}

// Two names of one object: an ADsPath or a plain name each.
bool SameObject(const CStringA& a, const CStringA& b)
{
    // Both sides are reduced to distinguished names before the comparison, so a member's ADsPath
    // can match the user's plain DN.
    return CADDistingushedName(AdsPathToDn(a)) == CADDistingushedName(AdsPathToDn(b));
}

// "<domain>/" for paths of the user's own domain; empty when unknown.
CStringA DomainPrefix()
{
    CComPtr<IADsADSystemInfo> info;
    // On any failure the prefix is empty, and the paths built from it then carry no domain part.
    if (FAILED(info.CoCreateInstance(CLSID_ADSystemInfo)) || !info)
        return CStringA();
    CComBSTR name;
    if (FAILED(info->get_DomainDNSName(&name)) || name.Length() == 0)
        return CStringA();
    return ToNarrow(name) + "/";
}

bool ToInteger(const VARIANT& value, int64_t& out)
{
    switch (value.vt) {
    case VT_I4:
        out = value.lVal;
        return true;
    case VT_UI4:
        out = value.ulVal;
        return true;
    case VT_I2:
        out = value.iVal;
        return true;
    case VT_BSTR: {
        const std::string text = Platform::ToNarrow(value.bstrVal ? value.bstrVal : u"");
        char* end = nullptr;
        out = std::strtoll(text.c_str(), &end, 10);
        // The whole text must parse as a base-10 number: "513" gives 513, while "" and "51x" fail.
        return !text.empty() && end && *end == 0;
    }
    default:
        return false;
    }
}

CStringA SidTextOf(const VARIANT& value)
{
    SAFEARRAY* array = value.parray;
    LONG lower = 0;
    LONG upper = -1;
    // An empty or unreadable array gives an empty SID text, which GetUserPrimaryGroupDn then
    // rejects as invalid.
    if (FAILED(SafeArrayGetLBound(array, 1, &lower)) || FAILED(SafeArrayGetUBound(array, 1, &upper)) ||
        upper < lower)
        return CStringA();
    void* data = nullptr;
    if (FAILED(SafeArrayAccessData(array, &data)))
        return CStringA();
    const CStringA text = SidToString(static_cast<const BYTE*>(data), static_cast<DWORD>(upper - lower + 1));
    SafeArrayUnaccessData(array);
    return text;
}

// Raises DirectoryUnavailableError when `hr` says the directory could not be
// read, in the directory's own words when it left any.
void RaiseIfDirectoryFailure(HRESULT hr, const CStringA& what)
{
    if (!IsDirectoryFailure(hr))
        return;
    const CStringA cause = DirectoryCause();
    KV_THROW(DirectoryUnavailableError, hr, cause.IsEmpty() ? what : what + " " + cause);
}

}  // namespace

bool IsDirectoryFailure(HRESULT hr)
{
    // Only failures are sorted. Codes saying that the object, path, property or interface is
    // absent describe the data and return false; any other failure counts as the directory being
    // unavailable.
    if (SUCCEEDED(hr))
        return false;
    switch (hr) {
    case HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT):
    case HRESULT_FROM_WIN32(ERROR_DS_INVALID_DN_SYNTAX):
    case E_ADS_BAD_PATHNAME:
    case E_ADS_UNKNOWN_OBJECT:
    case E_ADS_PROPERTY_NOT_FOUND:
    case E_ADS_PROPERTY_NOT_SET:
    case E_NOINTERFACE:
    case E_FAIL:  // an object that came without an interface
        return false;
    default:
        return true;
    }
}

KvAdsGroup::KvAdsGroup() = default;
KvAdsGroup::KvAdsGroup(const KvAdsGroup& other) = default;
KvAdsGroup& KvAdsGroup::operator=(const KvAdsGroup& other) = default;
KvAdsGroup::~KvAdsGroup() = default;

void KvAdsGroup::Attach(IADs* object)
{
    // An object that is not a group leaves m_group null, and IsMember then returns false.
    m_group.Release();
    if (object)
        object->QueryInterface(IID_IADsGroup, reinterpret_cast<void**>(&m_group));
}

bool KvAdsGroup::IsMember(const CStringA& userDn) const
{
    if (!m_group)
        return false;
    try {
        CComBSTR path;
        if (FAILED(m_group->get_ADsPath(&path)) || path.Length() == 0)
            return false;
        const CStringA groupPath = ToNarrow(path);
        PrimaryGroup primary(userDn);
        VisitedSet visited;
        // The || means the primary group is checked only when the walk found no match; its lookup
        // is shared with the nested checks and made at most once.
        return IsNestedMember(groupPath, userDn, primary, visited) || primary.Is(groupPath);
    } catch (const DirectoryUnavailableError&) {
        // Rethrown so the caller can tell an unreachable directory apart from a user who is not a
        // member; every other failure counts as no membership.
        throw;
    } catch (...) {
        return false;
    }
}

bool KvAdsGroup::IsNestedMember(const CStringA& groupPath, const CStringA& userDn, PrimaryGroup& primary,
                                VisitedSet& visited)
{
    // Marking the group before reading its members keeps a group that contains itself, directly or
    // through others, from being walked again.
    visited.insert(groupPath);
    CComPtr<IADsGroup> group;
    // Clearing the thread's error info before each call keeps DirectoryCause from reporting a
    // message left by an earlier call.
    SetErrorInfo(0, nullptr);
    HRESULT hr = ADsGetObject(CStringW(groupPath), IID_IADsGroup, reinterpret_cast<void**>(&group));
    RaiseIfDirectoryFailure(hr, StrFormat("Failed to open group '%s'.", groupPath));
    if (FAILED(hr) || !group)
        return false;
    CComPtr<IADsMembers> members;
    SetErrorInfo(0, nullptr);
    hr = group->Members(&members);
    RaiseIfDirectoryFailure(hr, StrFormat("Failed to read the members of group '%s'.", groupPath));
    if (FAILED(hr) || !members)
        return false;
    CComPtr<IUnknown> unknown;
    if (FAILED(members->get__NewEnum(&unknown)) || !unknown)
        return false;
    CComPtr<IEnumVARIANT> enumerator;
    if (FAILED(unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(&enumerator))) || !enumerator)
        return false;

    for (;;) {
        CComVariant item;
        ULONG fetched = 0;
        SetErrorInfo(0, nullptr);
        hr = enumerator->Next(1, &item, &fetched);
        RaiseIfDirectoryFailure(hr, StrFormat("Failed to read the members of group '%s'.", groupPath));
        // Next returns S_FALSE at the end of the list, which ends this group's walk with no match.
        if (hr != S_OK || fetched != 1)
            return false;
        if (item.vt != VT_DISPATCH || !item.pdispVal)
            continue;
        CComPtr<IADs> member;
        if (FAILED(item.pdispVal->QueryInterface(IID_IADs, reinterpret_cast<void**>(&member))) || !member)
            continue;
        CComBSTR className;
        CComBSTR path;
        member->get_Class(&className);
        member->get_ADsPath(&path);
        const CStringA memberClass = ToNarrow(className);
        const CStringA memberPath = ToNarrow(path);

        // Members of any class other than user and group are passed over.
        if (memberClass.CompareNoCase("user") == 0) {
            if (SameObject(memberPath, userDn))
                return true;
        } else if (memberClass.CompareNoCase("group") == 0 && visited.count(memberPath) == 0) {
            try {
                if (IsNestedMember(memberPath, userDn, primary, visited))
                    return true;
            } catch (const DirectoryUnavailableError&) {
                throw;
            } catch (const Error::KvException&) {
                // This group could not be walked; the others still count.
            }
            // A nested group that is the user's primary group makes the user a member of every
            // group that contains it.
            if (primary.Is(memberPath))
                return true;
        }
    }
}

bool KvAdsGroup::PrimaryGroup::Is(const CStringA& group)
{
    // The lookup runs once per IsMember call. A failure that is not an unreachable directory
    // leaves the DN empty, so later checks return false without asking again.
    if (!m_looked) {
        m_looked = true;
        try {
            m_dn = GetUserPrimaryGroupDn(m_userDn);
        } catch (const DirectoryUnavailableError&) {
            throw;
        } catch (const Error::KvException&) {
            m_dn.Empty();
        }
    }
    return !m_dn.IsEmpty() && SameObject(group, m_dn);
}

bool KvAdsGroup::IsUserPrimaryGroup(const CStringA& group, const CStringA& userDn)
{
    // Unlike PrimaryGroup::Is, every failure here reaches the caller.
    return SameObject(group, GetUserPrimaryGroupDn(userDn));
}

CStringA KvAdsGroup::GetUserPrimaryGroupDn(const CStringA& userDn)
{
    const CStringA prefix = DomainPrefix();

    const CStringA userPath = StrFormat("LDAP://%s%s", prefix, DnToAdsPathPart(userDn));
    CComPtr<IADs> user;
    SetErrorInfo(0, nullptr);
    HRESULT hr = OpenADsObject(CStringW(userPath), user);
    RaiseIfDirectoryFailure(hr, StrFormat("Failed to open user object '%s'.", userPath));
    if (!user)
        KV_THROW(Error::KvExceptionCommon, hr, StrFormat("Failed to open user object '%s'.", userPath));

    CComVariant sid;
    user->Get(CComBSTR(u"objectSid"), &sid);
    if (sid.vt != (VT_ARRAY | VT_UI1) || !sid.parray)
        throw Error::KvExceptionText("Failed to obtain objectSid from user object.");
    CComVariant primaryGroupId;
    user->Get(CComBSTR(u"primaryGroupID"), &primaryGroupId);
    int64_t rid = 0;
    if (!ToInteger(primaryGroupId, rid))
        KV_THROW(Error::KvExceptionText, "Failed to obtain primaryGroupID from user object.");

    // The domain's SID followed by the group's relative id.
    const CStringA userSid = SidTextOf(sid);
    const int lastDash = userSid.ReverseFind('-');
    if (lastDash <= 0)
        KV_THROW(Error::KvExceptionText, "Invalid SID on user object.");
    // For example, the user SID "S-1-5-21-1-2-3-1105" with primaryGroupID 513 gives the group SID
    // "S-1-5-21-1-2-3-513".
    const CStringA groupSid = userSid.Left(lastDash + 1) + StrFormat("%lld", static_cast<long long>(rid));

    // The group is bound by SID because only its relative id is known; its name is read from
    // distinguishedName below.
    const CStringA groupPath = StrFormat("LDAP://%s<SID=%s>", prefix, groupSid);
    CComPtr<IADs> group;
    SetErrorInfo(0, nullptr);
    hr = OpenADsObject(CStringW(groupPath), group);
    RaiseIfDirectoryFailure(hr, StrFormat("Failed to group object '%s'.", groupPath));
    if (!group)
        KV_THROW(Error::KvExceptionCommon, hr, StrFormat("Failed to group object '%s'.", groupPath));

    CComVariant name;
    hr = group->Get(CComBSTR(u"distinguishedName"), &name);
    if (name.vt != VT_BSTR)
        KV_THROW(Error::KvExceptionCommon, hr, "Failed to obtain distinguishedName from group object ");
    return CStringA(CStringW(name.bstrVal ? name.bstrVal : u""));
}

HRESULT OpenAdsGroup(const char16_t* path, KvAdsGroup& group)
{
    CComPtr<IADs> object;
    const HRESULT hr = OpenADsObject(path, object);
    // Only a failed open returns early. A successful open of an object that is not a group still
    // returns success, and IsMember on that group then gives false.
    if (FAILED(hr))
        return hr;
    group.Attach(object);
    return hr;
}

CStringA SidToString(const BYTE* sid, DWORD size)
{
    constexpr DWORD kHeaderSize = 8;
    if (!sid || size < kHeaderSize)
        return CStringA();
    // Byte 0 is the revision and byte 1 the sub-authority count; bytes 2-7 hold a big-endian
    // identifier authority, followed by that many 4-byte sub-authorities.
    const DWORD subAuthorities = sid[1];
    // A count above 15, or a buffer too short for all the sub-authorities, gives empty text, so no
    // byte past `size` is read.
    if (subAuthorities > 15 || size < kHeaderSize + 4 * subAuthorities)
        return CStringA();
    uint64_t authority = 0;
    for (int i = 2; i < 8; ++i)
        authority = authority << 8 | sid[i];
    // An authority of 2^32 or more is written in hex. Revision 1, authority 5 and the
    // sub-authorities 21 and 1105 give "S-1-5-21-1105".
    CStringA text = authority >> 32 ? StrFormat("S-%u-0x%012llX", unsigned(sid[0]), (unsigned long long)authority)
                                    : StrFormat("S-%u-%llu", unsigned(sid[0]), (unsigned long long)authority);
    for (DWORD i = 0; i < subAuthorities; ++i) {
        const BYTE* p = sid + kHeaderSize + 4 * i;
        // Little-endian: the bytes 51 04 00 00 give 1105.
        const uint32_t value = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
        text += StrFormat("-%u", value);
    }
    return text;
}

CStringA AdsPathToDn(const CStringA& path)
{
    Adsi::AdsPath parsed;
    const std::u16string wide = Platform::ToWide(path.view());
    // A path without "//", one that ParseAdsPath rejects, or one that names its object by SID
    // comes back unchanged.
    if (path.Find("//") < 0 || FAILED(Adsi::ParseAdsPath(wide, parsed)) || !parsed.sid.empty())
        return path;
    return CStringA(Platform::ToNarrow(Platform::Utf8ToUtf16(parsed.dn)));
}

CStringA DnToAdsPathPart(const CStringA& dn)
{
    CStringA part;
    for (int i = 0; i < dn.GetLength(); ++i) {
        // An unescaped '/' gets a backslash because the slash separates the server part from the
        // DN in an ADsPath; a slash that is already escaped is copied as it is.
        if (dn[i] == '/' && (i == 0 || dn[i - 1] != '\\'))
            part += '\\';
        part += dn[i];
    }
    return part;
}

}  // namespace AD
