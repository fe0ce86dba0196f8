// A distinguished name (RFC 4514) parsed with libldap, in a form that
// compares the way a directory compares names: attribute types and values
// folded A-Z, escapes decoded, multi-valued RDNs in a fixed order.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace Adsi {

class LdapDn {
public:
    // Null when the text is no valid distinguished name. The empty text is
    // the valid empty name (the root).
    static std::optional<LdapDn> Parse(std::string_view text);

    // The RDNs in compare form, leftmost (most specific) first.
    const std::vector<std::string>& Rdns() const { return m_rdns; }
    bool IsEmpty() const { return m_rdns.empty(); }

    // The value of the leftmost RDN's first attribute, decoded (as written).
    const std::string& FirstValue() const { return m_firstValue; }

    // The values of the dc parts, decoded, joined with '.'.
    const std::string& DomainName() const { return m_domain; }

    bool operator==(const LdapDn& other) const { return m_rdns == other.m_rdns; }
    // This name is `base` or lies below it.
    bool IsWithin(const LdapDn& base) const;
    // This name lies directly below `base`.
    bool IsChildOf(const LdapDn& base) const;

    // One string for maps: the RDNs joined by ','.
    std::string Key() const;

private:
    std::vector<std::string> m_rdns;
    std::string m_firstValue;
    std::string m_domain;
};

// Folds A-Z to a-z, nothing else (what the system's own comparisons do).
std::string FoldAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);

}  // namespace Adsi
