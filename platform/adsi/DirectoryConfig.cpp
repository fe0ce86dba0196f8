#include "platform/adsi/DirectoryConfig.h"

#include "platform/adsi/LdapDn.h"
#include "platform/registry/RegKey.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"

namespace Adsi {
namespace {

std::string ReadAnsi(CRegKey& key, const char* name)
{
    CStringA value;
    if (key.QueryStringValue(name, value) != ERROR_SUCCESS)
        return {};
    return std::string(value.GetString(), static_cast<size_t>(value.GetLength()));
}

// Directory names are UTF-8 on the wire; the registry holds ANSI text.
std::string ReadUtf8(CRegKey& key, const char* name)
{
    return Platform::Utf16ToUtf8(Platform::ToWide(ReadAnsi(key, name)));
}

std::string ReadPath(CRegKey& key, const char* name)
{
    const std::string path = ReadAnsi(key, name);
    return path.empty() ? std::string() : Platform::ToOsPath(path);
}

int ReadSeconds(CRegKey& key, const char* name, int fallback)
{
    DWORD value = 0;
    if (key.QueryDWORDValue(name, value) != ERROR_SUCCESS || value == 0 || value > 600)
        return fallback;
    return static_cast<int>(value);
}

std::string DefaultLdifFile()
{
    char module[4096];
    const DWORD length = GetModuleFileNameA(KV_THIS_MODULE, module, sizeof module);
    if (length == 0 || length >= sizeof module)
        return Platform::ToOsPath("Data\\directory.ldif");
    std::string folder(module, length);
    folder.erase(folder.find_last_of("/\\") + 1);
    return Platform::ToOsPath(folder + "Data\\directory.ldif");
}

}  // namespace

DirectoryConfig ReadDirectoryConfig()
{
    DirectoryConfig config;
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kDirectoryKey, KEY_READ) == ERROR_SUCCESS) {
        config.useLdap = EqualsNoCase(ReadAnsi(key, "Backend"), "ldap");
        config.ldifFile = ReadPath(key, "LdifFile");
        config.ldapUri = ReadAnsi(key, "LdapUri");
        config.gcUri = ReadAnsi(key, "GcUri");
        config.baseDn = ReadUtf8(key, "BaseDn");
        config.gcBaseDn = ReadUtf8(key, "GcBaseDn");
        config.domainDnsName = ReadUtf8(key, "DomainDnsName");
        const std::string method = ReadAnsi(key, "BindMethod");
        config.bindMethod = EqualsNoCase(method, "simple")     ? BindMethod::Simple
                            : EqualsNoCase(method, "gssapi")   ? BindMethod::Gssapi
                            : EqualsNoCase(method, "external") ? BindMethod::External
                                                               : BindMethod::Anonymous;
        config.bindDn = ReadUtf8(key, "BindDn");
        config.passwordFile = ReadPath(key, "PasswordFile");
        DWORD startTls = 0;
        config.startTls = key.QueryDWORDValue("StartTls", startTls) == ERROR_SUCCESS && startTls != 0;
        config.tlsCaFile = ReadPath(key, "TlsCaFile");
        config.tlsCertFile = ReadPath(key, "TlsCertFile");
        config.tlsKeyFile = ReadPath(key, "TlsKeyFile");
        config.networkTimeoutSeconds = ReadSeconds(key, "NetworkTimeout", config.networkTimeoutSeconds);
        config.searchTimeoutSeconds = ReadSeconds(key, "SearchTimeout", config.searchTimeoutSeconds);
        DWORD retryDelay = 0;
        if (key.QueryDWORDValue("RetryDelay", retryDelay) == ERROR_SUCCESS && retryDelay <= 3600)
            config.retryDelaySeconds = static_cast<int>(retryDelay);
    }
    if (config.ldifFile.empty())
        config.ldifFile = DefaultLdifFile();
    return config;
}

}  // namespace Adsi
