#include "platform/adsi/LdapDn.h"

#include <ldap.h>

#include <algorithm>

#include "platform/win32/CStringT.h"

namespace Adsi {

std::string FoldAscii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = Platform::FoldAsciiLower(c);
    return out;
}

bool EqualsNoCase(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && Platform::CompareNoCase(a, b) == 0;
}

namespace {

std::string_view View(const berval& value)
{
    return value.bv_len ? std::string_view(value.bv_val, value.bv_len) : std::string_view();
}

// Insignificant blanks of a value do not take part in comparisons; the
// separators are escaped again so that joined RDNs stay unambiguous.
std::string CompareForm(std::string_view value)
{
    const size_t first = value.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return {};
    const size_t last = value.find_last_not_of(' ');
    std::string out;
    for (char c : FoldAscii(value.substr(first, last - first + 1))) {
        if (c == '\\' || c == ',' || c == '+' || c == '=')
            out += '\\';
        out += c;
    }
    return out;
}

}  // namespace

std::optional<LdapDn> LdapDn::Parse(std::string_view text)
{
    LdapDn dn;
    if (text.empty())
        return dn;
    if (text.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string copy(text);
    LDAPDN parsed = nullptr;
    if (ldap_str2dn(copy.c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS)
        return std::nullopt;
    for (int r = 0; parsed && parsed[r]; ++r) {
        std::vector<std::string> avas;
        for (int a = 0; parsed[r][a]; ++a) {
            const LDAPAVA* ava = parsed[r][a];
            if (r == 0 && a == 0)
                dn.m_firstValue.assign(View(ava->la_value));
            if (EqualsNoCase(View(ava->la_attr), "dc")) {
                if (!dn.m_domain.empty())
                    dn.m_domain += '.';
                dn.m_domain.append(View(ava->la_value));
            }
            avas.push_back(FoldAscii(View(ava->la_attr)) + "=" + CompareForm(View(ava->la_value)));
        }
        std::sort(avas.begin(), avas.end());
        std::string rdn;
        for (const std::string& ava : avas) {
            if (!rdn.empty())
                rdn += '+';
            rdn += ava;
        }
        dn.m_rdns.push_back(std::move(rdn));
    }
    ldap_dnfree(parsed);
    return dn;
}

bool LdapDn::IsWithin(const LdapDn& base) const
{
    if (base.m_rdns.size() > m_rdns.size())
        return false;
    return std::equal(base.m_rdns.begin(), base.m_rdns.end(), m_rdns.end() - base.m_rdns.size());
}

bool LdapDn::IsChildOf(const LdapDn& base) const
{
    return m_rdns.size() == base.m_rdns.size() + 1 && IsWithin(base);
}

std::string LdapDn::Key() const
{
    std::string key;
    for (const std::string& rdn : m_rdns) {
        if (!key.empty())
            key += ',';
        key += rdn;
    }
    return key;
}

}  // namespace Adsi
