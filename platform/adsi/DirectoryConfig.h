// Where the directory is and how to reach it: the values under
// HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\Directory.
//
//   Backend        "ldif" (default) or "ldap"
//   LdifFile       the embedded directory; default Data\directory.ldif beside the binaries
//   LdapUri        e.g. "ldaps://dc1.corp.example" (several, separated by blanks)
//   GcUri          the global catalog, e.g. "ldaps://dc1.corp.example:3269"; none: no global catalog
//   BaseDn         LDAP search root; default the server's defaultNamingContext or first namingContexts
//   GcBaseDn       global-catalog search root; default empty (the forest)
//   DomainDnsName  default the dc parts of the LDAP search root
//   BindMethod     "anonymous" (default), "simple", "gssapi" or "external"
//   BindDn         the identity of a simple bind
//   PasswordFile   the file that holds its password; readable by its owner only
//   StartTls       DWORD 1: StartTLS on ldap:// connections
//   TlsCaFile, TlsCertFile, TlsKeyFile   PEM files for the TLS checks and a client certificate
//   NetworkTimeout, SearchTimeout        DWORD seconds (defaults 3 and 5)
//   RetryDelay     DWORD seconds a server that could not be reached is not
//                  tried again (default 30; 0: always try)
//
// Values are read strictly: an unknown Backend or BindMethod makes the
// directory unusable (no lookup falls back to another directory or to an
// anonymous bind); a malformed LdapUri entry, an unreadable TLS file or a
// number out of range is named and passed over.
//
// No secret is ever stored here.
#pragma once

#include <string>
#include <vector>

namespace Adsi {

enum class BindMethod { Anonymous, Simple, Gssapi, External };

struct DirectoryConfig {
    bool useLdap = false;
    std::string ldifFile;  // file-system path
    std::string ldapUri;
    std::string gcUri;
    std::string baseDn;  // UTF-8
    std::string gcBaseDn;
    std::string domainDnsName;
    BindMethod bindMethod = BindMethod::Anonymous;
    std::string bindDn;
    std::string passwordFile;  // file-system path
    bool startTls = false;
    std::string tlsCaFile;
    std::string tlsCertFile;
    std::string tlsKeyFile;
    int networkTimeoutSeconds = 3;
    int searchTimeoutSeconds = 5;
    int retryDelaySeconds = 30;
    // The file that shares the servers' retry delays between the processes
    // of the installation; empty: kept in the process only.
    std::string retryStateFile;

    // Why the directory cannot be used as configured (every lookup fails
    // with it); empty when it can.
    std::string unusable;
    // Values passed over, each in words that name it.
    std::vector<std::string> warnings;

    bool operator==(const DirectoryConfig&) const = default;
};

inline constexpr const char* kDirectoryKey = "Software\\Karvelo\\Ordanza\\Directory";

// The configuration as the registry holds it now; values that are missing
// take their defaults, wrong ones are named in `unusable` or `warnings`.
DirectoryConfig ReadDirectoryConfig();

// The URIs of a list, separated by blanks, tabs or commas, each scheme in
// lower case.
std::vector<std::string> SplitUriList(const std::string& uris);

// Whether one LdapUri entry has the form of an ldap://, ldaps:// or
// ldapi:// URI that names its server (a host, or an ldapi socket); when
// not, `why` says what is wrong with it.
bool IsWellFormedLdapUri(const std::string& uri, std::string& why);

// The directory the configuration names, for people: the embedded file's
// path, or the servers of LdapUri (and GcUri).
std::string DescribeDirectory(const DirectoryConfig& config);

}  // namespace Adsi
