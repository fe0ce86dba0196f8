// ADsPaths: "LDAP:" and "GC:" (the namespaces), "LDAP://<dn>", "GC://<dn>",
// "LDAP://<server or domain>/<dn>", "LDAP://<domain>/<SID=S-1-5-...>".
// Inside a path a '/' of the name is written "\/". Extra slashes after the
// "//" are tolerated ("GC:////CN=x,DC=y" names CN=x,DC=y).
#pragma once

#include <string>
#include <string_view>

#include "platform/adsi/DirectoryBackend.h"

namespace Adsi {

struct AdsPath {
    Provider provider = Provider::Ldap;
    bool isNamespace = false;  // "LDAP:" or "GC:" alone
    std::string server;        // the server or domain segment, empty when none (UTF-8)
    std::string dn;            // RFC 4514 text with "\/" undone; empty for a server's root
    std::string sid;           // the binary SID of a "<SID=...>" path (dn then empty)
};

// Splits an ADsPath; E_ADS_BAD_PATHNAME when it is none (unknown provider,
// invalid name, malformed SID).
HRESULT ParseAdsPath(std::u16string_view path, AdsPath& out);

// "LDAP://" or "GC://", the server and '/' when there is one, then the name
// with each '/' written "\/".
std::u16string BuildAdsPath(Provider provider, std::string_view server, std::string_view dn);

// A SID from its text form: "S-1-5-21-..." or the hex digits of its bytes.
// Empty when the text is neither.
std::string SidFromText(std::string_view text);

}  // namespace Adsi
