/*
 * Decides whether one LdapUri or GcUri entry names a server as libldap reads it. The form check
 * comes first. Then ldap_url_parse gives the host, or the socket path for ldapi. An empty host, or
 * one with a control character, is refused with a message that says how libldap read it.
 */
#include "platform/adsi/LdapUriReading.h"

#include <ldap.h>

#include "platform/adsi/DirectoryConfig.h"

namespace Adsi {
namespace {

// A C0 control, DEL, or a C1 control in UTF-8.
bool HasControlCharacter(const std::string& text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // Control characters U+0080 to U+009F are encoded in UTF-8 as 0xC2 followed by 0x80 to
        // 0x9F.
        if (c < 0x20 || c == 0x7f ||
            (c == 0xc2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
             static_cast<unsigned char>(text[i + 1]) <= 0x9f))
            return true;
    }
    return false;
}

// `text` with every byte outside printable ASCII as \xHH, for a report.
std::string Shown(const std::string& text)
{
    static constexpr char kHex[] = "0123456789abcdef";
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        // '\' is escaped too, so a shown "\x0a" can only mean the byte 0x0a, while '\' itself
        // becomes "\x5c".
        if (byte < 0x20 || byte >= 0x7f || byte == '\\')
            shown += {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
        else
            shown += c;
    }
    return shown;
}

}  // namespace

std::string LdapUriProblem(const std::string& uri)
{
    std::string why;
    if (!IsWellFormedLdapUri(uri, why))
        return why;
    LDAPURLDesc* url = nullptr;
    if (ldap_url_parse(uri.c_str(), &url) != LDAP_URL_SUCCESS)
        return "cannot be read as an LDAP URI";
    const bool socket = url->lud_scheme && std::string(url->lud_scheme) == "ldapi";
    const std::string host = url->lud_host ? url->lud_host : "";
    // The host was copied before the parsed URL is freed.
    ldap_free_urldesc(url);
    if (host.empty())
        return socket ? "names no socket: the directory client reads it as empty (a % must start an escape of two "
                        "hex digits; write each / of the path as %2F, as in ldapi://%2Frun%2Fslapd%2Fldapi)"
                      : "names no host: the directory client reads it as empty (a % must start an escape of two "
                        "hex digits)";
    if (HasControlCharacter(host))
        return std::string(socket ? "names a socket" : "names a host") +
               " with a control character in it: the directory client reads it as \"" + Shown(host) + "\"";
    return {};
}

}  // namespace Adsi
