// An LdapUri or GcUri entry read as libldap reads it, in the module that
// links libldap: the entry's form first (IsWellFormedLdapUri), then what
// ldap_url_parse makes of it. libldap reads a broken escape ("%2", "%g0")
// as no host at all, and would then ask the machine's default server or
// socket; it reads an ldapi socket up to its first '/', '?' and escaped
// control characters included. Such an entry names no server of ours.
#pragma once

#include <string>

namespace Adsi {

inline constexpr const char* kLdapUriProblemExport = "KvLdapUriProblem";
// The module's export: 1 with a text in `why` (cut to `size`) when `uri` is
// passed over, 0 when libldap reads a server in it.
using LdapUriProblemFunc = int (*)(const char* uri, char* why, unsigned long size);

// Why `uri` names no server libldap would reach as it stands; empty when it
// names one.
std::string LdapUriProblem(const std::string& uri);

}  // namespace Adsi
