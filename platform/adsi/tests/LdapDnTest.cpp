// Names are read without the directory client library (so that the embedded
// directory never loads it), and must read exactly as that library reads
// them: the same names valid, the same compare form, first value and domain.
#include <gtest/gtest.h>
#include <ldap.h>

#include <algorithm>
#include <random>

#include "platform/adsi/LdapDn.h"

namespace Adsi {
namespace {

// One reading of a name in comparable form. The default value is the invalid reading, so both
// readers return {} on rejection, and two rejections compare equal because every string is empty.
struct Reading {
    bool valid = false;
    std::string key, firstValue, domain;
    bool operator==(const Reading&) const = default;
};

// Lets gtest print both readings when an EXPECT_EQ or ASSERT_EQ between them fails.
std::ostream& operator<<(std::ostream& out, const Reading& reading)
{
    return out << (reading.valid ? "valid " : "invalid ") << '"' << reading.key << "\" first \""
               << reading.firstValue << "\" domain \"" << reading.domain << '"';
}

// Reads the text with LdapDn::Parse and collects its Key, FirstValue and DomainName. A failed
// parse gives the invalid reading.
Reading Ours(const std::string& text)
{
    const std::optional<LdapDn> dn = LdapDn::Parse(text);
    if (!dn)
        return {};
    return {true, dn->Key(), dn->FirstValue(), dn->DomainName()};
}

// A zero length gives an empty view, so bv_val is only used together with a length greater than
// zero.
std::string_view View(const berval& value)
{
    return value.bv_len ? std::string_view(value.bv_val, value.bv_len) : std::string_view();
}

// The name as libldap reads it, put in the same compare form.
Reading Library(const std::string& text)
{
    // Empty text is treated as a valid name with no parts, with empty key, first value and domain;
    // it is answered before ldap_str2dn is called.
    if (text.empty())
        return {true, "", "", ""};
    LDAPDN parsed = nullptr;
    if (ldap_str2dn(text.c_str(), &parsed, LDAP_DN_FORMAT_LDAPV3) != LDAP_SUCCESS)
        return {};
    Reading reading{true, "", "", ""};
    // parsed is a null-terminated array of RDNs, each a null-terminated array of AVAs; a null
    // parsed gives an empty key.
    for (int r = 0; parsed && parsed[r]; ++r) {
        std::vector<std::string> avas;
        for (int a = 0; parsed[r][a]; ++a) {
            const LDAPAVA* ava = parsed[r][a];
            // Only the first AVA of the first RDN supplies firstValue, taken as decoded, before
            // any trimming or folding.
            if (r == 0 && a == 0)
                reading.firstValue.assign(View(ava->la_value));
            // Every dc value, in order, is joined with dots: DC=example,DC=com gives example.com.
            if (EqualsNoCase(View(ava->la_attr), "dc"))
                reading.domain += (reading.domain.empty() ? "" : ".") + std::string(View(ava->la_value));
            // Blanks trimmed, A-Z folded, separators escaped again.
            std::string value(View(ava->la_value));
            const size_t first = value.find_first_not_of(' ');
            const size_t last = value.find_last_not_of(' ');
            // Only spaces are trimmed, not tabs, and an all-space value becomes empty: "  a "
            // gives "a".
            value = first == std::string::npos ? std::string() : FoldAscii(value.substr(first, last - first + 1));
            std::string escaped;
            for (char c : value) {
                // Backslash, comma, plus and equals are escaped again, so a value holding them
                // cannot read as a separator in the key.
                if (c == '\\' || c == ',' || c == '+' || c == '=')
                    escaped += '\\';
                escaped += c;
            }
            avas.push_back(FoldAscii(View(ava->la_attr)) + "=" + escaped);
        }
        // The AVAs of one RDN are sorted, so cn=a+sn=b and sn=b+cn=a give the same key.
        std::sort(avas.begin(), avas.end());
        std::string rdn;
        for (const std::string& ava : avas)
            rdn += (rdn.empty() ? "" : "+") + ava;
        reading.key += (reading.key.empty() ? "" : ",") + rdn;
    }
    ldap_dnfree(parsed);
    return reading;
}

TEST(LdapDnTest, ReadsNamesAsTheDirectoryClientLibraryDoes)
{
    // For each name, both readers must agree on whether it is valid and on every part; which group
    // a name sits in is not checked on its own.
    const char* const names[] = {
        "CN=Anna Kowalska,OU=Users,DC=example,DC=com", "cn = a , ou = b", "\tcn=a", "cn=a \t", "cn=a\\ ",
        "cn=a\\\\ ", "cn=  \\ a", "cn=", "cn=,ou=b", "cn=a+sn=b", "sn=b+cn=a", "cn=a=b", "cn=#04024869",
        "cn=#0A0b", "cn=#04 ignored", "cn=#,ou=b", "cn=\\41\\2c\\2C", "cn=\\c3\\a9", "cn=\xc3\xa9", "cn=a\x01" "b",
        "2.5.4.3=a", "01.2=a", "1=a", "Cn-1=a", "cn;lang-pl=a", "cn=\\\"\\<\\>\\;\\#\\=\\+",
        // not names
        "cn=a;ou=b", "cn=a,", ",cn=a", "  ", "cn=a,  ", "cn=\"a,b\"", "cn=a<b", "cn=#", "cn=#0402486", "cn=#04x",
        "cn=\\4", "cn=\\g", "cn=\\-", "OID.2.5.4.3=a", "1.=a", "1cn=a", "c_n=a", "c n=a", "cn=a,,ou=b", "cn=a+",
        "cn", "=a", "cn=a\\"};
    for (const char* name : names)
        EXPECT_EQ(Ours(name), Library(name)) << name;

    // And on text made of the characters that matter, at random.
    const char* const pieces[] = {"cn", "DC", "1.2", "0", "=", "=", ",", ",", "+", " ", " ", "\t", "\\", "\\",
                                  "#", "#", "0", "4", "a", "F", "g", "\"", ";", "<", ">", "\xc3\xa9", ".",
                                  "-", "\\20", "\\2c", "\\ ", "\\,", "\r"};
    // The fixed seed produces the same texts on every run, so a failure can be repeated.
    std::mt19937 random(19);
    int valid = 0;
    for (int i = 0; i < 100000; ++i) {
        // Half the texts begin with "cn=", which makes valid names more likely.
        std::string text = random() % 2 ? "cn=" : "";
        for (int n = 1 + static_cast<int>(random() % 12); n > 0; --n)
            text += pieces[random() % std::size(pieces)];
        const Reading library = Library(text);
        valid += library.valid;
        // ASSERT stops at the first disagreement instead of reporting every later text.
        ASSERT_EQ(Ours(text), library) << text;
    }
    // At least 5000 of the 100000 texts must be valid, so the comparison covers accepted names and
    // not only rejected ones.
    EXPECT_GT(valid, 5000);
}

}  // namespace
}  // namespace Adsi
