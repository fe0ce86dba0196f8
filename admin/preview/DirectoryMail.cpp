/*
 * Finds directory mail addresses over ADSI. ReadObjectMail opens one object by its ADsPath and
 * reads its mail attribute. GetCurrentUserMailAddress turns the effective user's login name into a
 * subtree search for a person whose sAMAccountName or uid matches, and hands that object's LDAP
 * path to ReadObjectMail.
 */
#include "admin/preview/DirectoryMail.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "base/StrFormat.h"
#include "platform/adsi/AdsPath.h"
#include "platform/adsi/LdapFilter.h"
#include "platform/com/Bstr.h"
#include "platform/com/Variant.h"
#include "platform/win32/CodePage.h"
#include "rules/ad/KvADQuery.h"
#include "rules/ad/OpenADsObject.h"

namespace {

constexpr int kSubtreeScope = 2;  // ADS_SCOPE_SUBTREE

std::string LoginName()
{
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    // Empty when the lookup fails, finds no entry, or the entry has no name; an entry larger than
    // the 16384-byte buffer also comes back empty, since no retry follows.
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || !found || !found->pw_name)
        return std::string();
    return found->pw_name;
}

}  // namespace

bool ReadObjectMail(const CStringA& adsPath, CStringA& mail)
{
    CComPtr<IADs> object;
    if (FAILED(OpenADsObject(CStringW(adsPath).GetString(), object)))
        return false;
    CComVariant value;
    CComBSTR name(u"mail");
    // A missing attribute and any value that is not one string both end here, with `mail` left as
    // it was.
    if (FAILED(object->Get(name, &value)) || value.vt != VT_BSTR)
        return false;
    // A null string counts as an empty address, and the call still returns true.
    mail = CStringA(CStringW(value.bstrVal ? value.bstrVal : u""));
    return true;
}

CStringA GetCurrentUserMailAddress()
{
    try {
        const std::string login = LoginName();
        if (login.empty())
            return CStringA();
        const CStringW account(Platform::Utf8ToUtf16(Adsi::EscapeFilterValue(login)));
        const CStringW filter =
            StrFormat(u"(&(objectCategory=person)(objectClass=user)(|(sAMAccountName=%s)(uid=%s)))", account, account);
        LPCWSTR attributes[] = {u"distinguishedName"};
        AD::KvADQuery query;
        const AD::KvADQueryResultsetPtr record = query.Search(attributes, 1, filter, kSubtreeScope, true, nullptr);
        // A null result set is treated like a missing value, and both end in an empty address.
        const AD::KvADValuePtr dn = record ? record->GetValue("distinguishedName") : nullptr;
        if (!dn)
            return CStringA();
        const std::string name = Platform::Utf16ToUtf8(CStringW(dn->ToString()).view());
        // The path has no server name and carries the distinguished name as found, so it is read
        // exactly as a picked object's path is.
        const CStringA path(CStringW(Adsi::BuildAdsPath(Adsi::Provider::Ldap, "", name)));
        CStringA mail;
        return ReadObjectMail(path, mail) ? mail : CStringA();
    } catch (...) {
        return CStringA();
    }
}
