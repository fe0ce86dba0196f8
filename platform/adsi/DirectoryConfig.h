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
// No secret is ever stored here.
#pragma once

#include <string>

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

    bool operator==(const DirectoryConfig&) const = default;
};

inline constexpr const char* kDirectoryKey = "Software\\Karvelo\\Ordanza\\Directory";

// The configuration as the registry holds it now; values that are missing
// or of the wrong type take their defaults.
DirectoryConfig ReadDirectoryConfig();

}  // namespace Adsi
