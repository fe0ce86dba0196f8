/*
 * Parses and builds ADsPath strings for the LDAP and GC providers. ParseAdsPath splits a path into
 * provider, optional server, and either a distinguished name checked by LdapDn::Parse or a
 * <SID=...> binding. For that binding, SidFromText turns dashed or hex text into binary SID bytes.
 * BuildAdsPath goes the other way, escaping each '/' in the name as '\/'; FindUnescapedSlash and
 * UnescapeSlashes honour that escape when parsing.
 */
#include "platform/adsi/AdsPath.h"

#include <charconv>

#include "platform/adsi/AdsError.h"
#include "platform/adsi/LdapDn.h"
#include "platform/win32/CodePage.h"

namespace Adsi {
namespace {

// The position of the first '/' that no '\' escapes, or npos.
size_t FindUnescapedSlash(std::string_view text)
{
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash skips the character after it, so '\/' never counts as a separator.
        if (text[i] == '\\')
            ++i;
        else if (text[i] == '/')
            return i;
    }
    return std::string_view::npos;
}

std::string UnescapeSlashes(std::string_view text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 1 < text.size()) {
            // Only the '\/' escape loses its backslash; others such as '\,' keep it so the DN
            // parser still sees them. A trailing lone backslash is copied as is.
            if (text[i + 1] != '/')
                out += '\\';
            out += text[++i];
            continue;
        }
        out += text[i];
    }
    return out;
}

// A host name or address, with an optional port.
bool IsServerName(std::string_view name)
{
    if (name.empty())
        return false;
    for (char c : name)
        if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
              c == '_' || c == ':' || c == '[' || c == ']'))
            return false;
    return true;
}

template <class T>
bool ParseNumber(std::string_view text, T& value)
{
    const char* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, value);
    // Empty text, overflow (such as 256 for a uint8_t revision) and trailing characters all fail.
    return !text.empty() && result.ec == std::errc() && result.ptr == end;
}

std::string SidFromDashedText(std::string_view text)
{
    // S-revision-authority-sub1-...-subN, at most 15 sub-authorities.
    std::vector<std::string_view> parts;
    // Starts past the leading "S-"; a trailing '-' yields an empty part, which ParseNumber
    // rejects.
    size_t start = 2;
    while (start <= text.size()) {
        const size_t dash = text.find('-', start);
        const size_t end = dash == std::string_view::npos ? text.size() : dash;
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    uint8_t revision = 0;
    uint64_t authority = 0;
    // Needs revision and authority plus at most 15 sub-authorities, and the authority must fit in
    // 48 bits.
    if (parts.size() < 2 || parts.size() > 17 || !ParseNumber(parts[0], revision) ||
        !ParseNumber(parts[1], authority) || authority >= (uint64_t{1} << 48))
        return {};
    std::string sid;
    sid += static_cast<char>(revision);
    // Example: "S-1-5-32-544" gives revision 1, count 2, authority 5 as six big-endian bytes, then
    // 32 and 544 as four little-endian bytes each, 16 bytes in all.
    sid += static_cast<char>(parts.size() - 2);
    for (int shift = 40; shift >= 0; shift -= 8)
        sid += static_cast<char>((authority >> shift) & 0xFF);
    for (size_t i = 2; i < parts.size(); ++i) {
        uint32_t sub = 0;
        if (!ParseNumber(parts[i], sub))
            return {};
        for (int shift = 0; shift < 32; shift += 8)
            sid += static_cast<char>((sub >> shift) & 0xFF);
    }
    return sid;
}

std::string SidFromHex(std::string_view text)
{
    // At least the 8-byte header, given as whole hex pairs.
    if (text.size() < 16 || text.size() % 2 != 0)
        return {};
    std::string sid;
    for (size_t i = 0; i < text.size(); i += 2) {
        uint8_t byte = 0;
        const auto result = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        if (result.ec != std::errc() || result.ptr != text.data() + i + 2)
            return {};
        sid += static_cast<char>(byte);
    }
    // The count of sub-authorities must match the length.
    const size_t subCount = static_cast<uint8_t>(sid[1]);
    return sid.size() == 8 + 4 * subCount ? sid : std::string();
}

}  // namespace

std::string SidFromText(std::string_view text)
{
    // The "S-" prefix accepts either case of S; anything else is tried as hex.
    if (text.size() > 2 && (text[0] == 'S' || text[0] == 's') && text[1] == '-')
        return SidFromDashedText(text);
    return SidFromHex(text);
}

HRESULT ParseAdsPath(std::u16string_view path, AdsPath& out)
{
    out = AdsPath();
    const std::string text = Platform::Utf16ToUtf8(path);
    std::string_view rest;
    if (text.rfind("LDAP:", 0) == 0) {
        out.provider = Provider::Ldap;
        rest = std::string_view(text).substr(5);
    } else if (text.rfind("GC:", 0) == 0) {
        out.provider = Provider::GlobalCatalog;
        rest = std::string_view(text).substr(3);
    } else {
        return E_ADS_BAD_PATHNAME;
    }
    // "LDAP:" or "GC:" alone names the namespace object itself.
    if (rest.empty()) {
        out.isNamespace = true;
        return S_OK;
    }
    if (rest.rfind("//", 0) != 0)
        return E_ADS_BAD_PATHNAME;
    // Extra slashes after "//" are skipped, and a path that is only slashes is rejected.
    const size_t first = rest.find_first_not_of('/');
    if (first == std::string_view::npos)
        return E_ADS_BAD_PATHNAME;
    rest.remove_prefix(first);

    // A leading segment is a server only when it holds no '=': a name such
    // as "CN=a\/b,DC=c" has none before its first unescaped '/'.
    const size_t slash = FindUnescapedSlash(rest);
    const std::string_view segment = rest.substr(0, slash);
    if (segment.find('=') == std::string_view::npos && segment.find('<') == std::string_view::npos) {
        out.server.assign(segment);
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
        if (!IsServerName(out.server))
            return E_ADS_BAD_PATHNAME;
    }

    const std::string name = UnescapeSlashes(rest);
    if (name.size() > 6 && name.rfind("<SID=", 0) == 0 && name.back() == '>') {
        // The text between "<SID=" and ">" goes to SidFromText; an empty result means it was
        // neither valid dashed nor hex form.
        out.sid = SidFromText(std::string_view(name).substr(5, name.size() - 6));
        return out.sid.empty() ? E_ADS_BAD_PATHNAME : S_OK;
    }
    if (!LdapDn::Parse(name))
        return E_ADS_BAD_PATHNAME;
    out.dn = name;
    return S_OK;
}

std::u16string BuildAdsPath(Provider provider, std::string_view server, std::string_view dn)
{
    std::string path = provider == Provider::GlobalCatalog ? "GC://" : "LDAP://";
    if (!server.empty()) {
        path.append(server);
        path += '/';
    }
    // Escapes every '/' so that ParseAdsPath does not take part of the name for a server
    // separator.
    for (char c : dn) {
        if (c == '/')
            path += '\\';
        path += c;
    }
    return Platform::Utf8ToUtf16(path);
}

}  // namespace Adsi
