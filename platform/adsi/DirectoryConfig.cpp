/*
 * Reads the directory settings from the HKEY_LOCAL_MACHINE key into a DirectoryConfig. Each
 * problem goes into `unusable`, which stops every directory call, or into `warnings`, which are
 * reported while work goes on. ReadBackend runs before ReadBindMethod, whose verdict depends on
 * useLdap and unusable. LDAP URIs and TLS files are checked only for a usable LDAP backend. The
 * default LDIF path and the retry state file are set beside the loaded module even when the key
 * cannot be opened.
 */
#include "platform/adsi/DirectoryConfig.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>

#include "platform/adsi/LdapBackendModule.h"
#include "platform/adsi/LdapDn.h"
#include "platform/registry/RegKey.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"

namespace Adsi {
namespace {

// Relative to the module's folder; InstallationFile turns it into an OS path.
constexpr char kRetryStateFile[] = "Temp\\directory-servers.state";

// A value as people see it in registry.reg, quoted so that a blank shows.
std::string Quoted(const std::string& value)
{
    return "\"" + value + "\"";
}

std::string ValueName(const char* name)
{
    return std::string("the registry value ") + name;
}

// A missing value, a failed query and an empty value all give an empty string.
std::string ReadAnsi(CRegKey& key, const char* name)
{
    CStringA value;
    if (key.QueryStringValue(name, value) != ERROR_SUCCESS)
        return {};
    return std::string(value.GetString(), static_cast<size_t>(value.GetLength()));
}

// A string value; a value of another type is named in `problem`.
std::string ReadString(CRegKey& key, const char* name, std::string& problem)
{
    CStringA value;
    const LONG status = key.QueryStringValue(name, value);
    // Only a value of the wrong type is named; a missing one simply reads as empty.
    if (status == ERROR_INVALID_DATA)
        problem = ValueName(name) + " is not a string";
    if (status != ERROR_SUCCESS)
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

// A DWORD of seconds within [low, high]; anything else keeps `fallback` and
// is named.
int ReadSeconds(CRegKey& key, const char* name, int low, int high, int fallback, DirectoryConfig& config)
{
    DWORD value = 0;
    const LONG status = key.QueryDWORDValue(name, value);
    if (status == ERROR_FILE_NOT_FOUND)
        return fallback;
    if (status == ERROR_SUCCESS && value >= static_cast<DWORD>(low) && value <= static_cast<DWORD>(high))
        return static_cast<int>(value);
    // For a NetworkTimeout of 0 the warning reads "... is 0, not 1 to 600; " followed by the
    // fallback and " s is used". A value of another type gets "is not a DWORD" instead.
    config.warnings.push_back(ValueName(name) + (status == ERROR_SUCCESS ? " is " + std::to_string(value) +
                                                                               ", not " + std::to_string(low) +
                                                                               " to " + std::to_string(high)
                                                                         : " is not a DWORD") +
                              "; " + std::to_string(fallback) + " s is used");
    return fallback;
}

std::string InstallationFile(const char* relative)
{
    char module[4096];
    const DWORD length = GetModuleFileNameA(KV_THIS_MODULE, module, sizeof module);
    // A zero length or a full buffer may mean the path was cut, so the relative path is used
    // alone.
    if (length == 0 || length >= sizeof module)
        return Platform::ToOsPath(relative);
    std::string folder(module, length);
    // Keeps everything up to the last '/' or '\'. With neither, npos + 1 wraps to 0 and the folder
    // becomes empty, which leaves just `relative`.
    folder.erase(folder.find_last_of("/\\") + 1);
    return Platform::ToOsPath(folder + relative);
}

void ReadBackend(CRegKey& key, DirectoryConfig& config)
{
    std::string problem;
    const std::string backend = ReadString(key, "Backend", problem);
    // An empty or missing Backend means the LDIF file. Any text other than "ldap" or "ldif", in
    // any case, makes the configuration unusable.
    config.useLdap = EqualsNoCase(backend, "ldap");
    if (problem.empty() && !backend.empty() && !config.useLdap && !EqualsNoCase(backend, "ldif"))
        problem = ValueName("Backend") + " is " + Quoted(backend) + ", neither \"ldap\" nor \"ldif\"";
    if (!problem.empty())
        config.unusable = problem + ": no directory is used until it is mended";
}

void ReadBindMethod(CRegKey& key, DirectoryConfig& config)
{
    std::string problem;
    const std::string method = ReadString(key, "BindMethod", problem);
    // An empty or missing value means anonymous, and the names match in any case.
    if (method.empty() || EqualsNoCase(method, "anonymous"))
        config.bindMethod = BindMethod::Anonymous;
    else if (EqualsNoCase(method, "simple"))
        config.bindMethod = BindMethod::Simple;
    else if (EqualsNoCase(method, "gssapi"))
        config.bindMethod = BindMethod::Gssapi;
    else if (EqualsNoCase(method, "external"))
        config.bindMethod = BindMethod::External;
    else if (problem.empty())
        problem = ValueName("BindMethod") + " is " + Quoted(method) +
                  ", none of \"anonymous\", \"simple\", \"gssapi\" and \"external\"";
    if (problem.empty())
        return;
    // Only a directory server is bound to: for the embedded file it is a
    // value to mend, not a reason to stop.
    if (config.useLdap && config.unusable.empty())
        config.unusable = problem + ": the directory server is not asked until it is mended";
    else if (!config.useLdap)
        config.warnings.push_back(problem);
}

void CheckUris(const char* name, const std::string& uris, DirectoryConfig& config)
{
    // Each bad entry gets its own warning; none of them makes the configuration unusable.
    for (const std::string& uri : SplitUriList(uris)) {
        if (const std::string why = LdapUriProblemOf(uri); !why.empty())
            config.warnings.push_back("the entry " + Quoted(uri) + " of " + ValueName(name) + " " + why +
                                      "; it is passed over");
    }
}

void CheckReadable(const char* name, const std::string& path, DirectoryConfig& config)
{
    // access() checks with the real user's rights, and only a file that is named is checked; errno
    // then says why it failed.
    if (!path.empty() && ::access(path.c_str(), R_OK) != 0)
        config.warnings.push_back("the file " + Quoted(path) + " of " + ValueName(name) + " cannot be read: " +
                                  std::strerror(errno) + "; TLS connections fail until it is mended");
}

bool AllDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

}  // namespace

std::vector<std::string> SplitUriList(const std::string& uris)
{
    std::vector<std::string> list;
    size_t pos = 0;
    while (pos < uris.size()) {
        const size_t start = uris.find_first_not_of(" ,\t", pos);
        if (start == std::string::npos)
            break;
        // find_first_of gives npos for the last entry; min caps it at the size, so substr and pos
        // stay in range.
        const size_t end = std::min(uris.find_first_of(" ,\t", start), uris.size());
        std::string uri = uris.substr(start, end - start);
        // The scheme in any case, as URIs allow; the connection reads it in
        // lower case.
        const size_t scheme = uri.find("://");
        // Only the text before the first "://" is lowered; an entry without one is kept as it is.
        if (scheme != std::string::npos)
            std::transform(uri.begin(), uri.begin() + static_cast<std::ptrdiff_t>(scheme), uri.begin(),
                           [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
        list.push_back(std::move(uri));
        pos = end;
    }
    return list;
}

// Whether `text` with its %XX escapes decoded is a name: not empty, and no
// control character (a NUL ends the name libldap gets).
static bool DecodesToAName(std::string_view text)
{
    if (text.empty())
        return false;
    // The decoded byte of a %XX is what gets tested: "%2Frun" passes as '/', while "%00" and "%0A"
    // fail as control characters. A % without two hex digits after it is tested as itself.
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            // Two hex digits always fit stoi, so it cannot throw here.
            c = static_cast<unsigned char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        }
        if (c < ' ' || c == 0x7f)
            return false;
    }
    return true;
}

// Whether a % of `text` starts no escape of two hex digits: the directory
// client then reads no name at all.
static bool HasBrokenEscape(std::string_view text)
{
    // "ab%4" and "a%zz" are broken; "a%41" is not.
    for (size_t i = text.find('%'); i != std::string_view::npos; i = text.find('%', i + 1))
        if (i + 2 >= text.size() || !std::isxdigit(static_cast<unsigned char>(text[i + 1])) ||
            !std::isxdigit(static_cast<unsigned char>(text[i + 2])))
            return true;
    return false;
}

bool IsWellFormedLdapUri(const std::string& uri, std::string& why)
{
    const size_t separator = uri.find("://");
    // With no "://" the scheme is empty and fails this test, so the substr(separator + 3) below
    // never sees npos.
    const std::string scheme = separator == std::string::npos ? std::string() : uri.substr(0, separator);
    if (!EqualsNoCase(scheme, "ldap") && !EqualsNoCase(scheme, "ldaps") && !EqualsNoCase(scheme, "ldapi")) {
        why = "is not an ldap://, ldaps:// or ldapi:// URI";
        return false;
    }
    // A blank or control character ends no entry here: it would reach
    // libldap as part of a name.
    for (const unsigned char c : uri)
        if (c <= ' ' || c == 0x7f) {
            why = "has a blank or a control character in it";
            return false;
        }
    // host or [v6 address], then an optional :port and /path. No host
    // would ask the machine's default server instead.
    std::string_view rest = std::string_view(uri).substr(separator + 3);
    rest = rest.substr(0, rest.find_first_of("/?"));
    if (HasBrokenEscape(rest)) {
        why = std::string(EqualsNoCase(scheme, "ldapi") ? "names no socket" : "names no host") +
              ": a % in it starts no escape of two hex digits, and the directory client then reads none at all";
        return false;
    }
    if (EqualsNoCase(scheme, "ldapi")) {
        // For ldapi the whole authority is a socket path that must decode to a name; the host and
        // port rules below do not apply to it.
        if (DecodesToAName(rest))
            return true;
        why = "names no socket (write each / of its path as %2F, as in ldapi://%2Frun%2Fslapd%2Fldapi)";
        return false;
    }
    if (rest.empty() || rest.front() == ':' || rest.starts_with("[]")) {
        why = "names no host";
        return false;
    }
    if (!rest.empty() && rest.front() == '[') {
        const size_t close = rest.find(']');
        if (close == std::string_view::npos) {
            why = "has an unclosed [ in its host";
            return false;
        }
        // The text between the brackets, such as "::1" in "[::1]:636", must be a non-empty name,
        // and what follows must be empty or start with ':'.
        if (!DecodesToAName(rest.substr(1, close - 1))) {
            why = "names no host";
            return false;
        }
        rest = rest.substr(close + 1);
        if (!rest.empty() && rest.front() != ':') {
            why = "has text after its [host]";
            return false;
        }
    } else {
        const size_t colon = rest.find(':');
        const std::string_view host = rest.substr(0, colon);
        // The host is the text up to the first ':', so "user@h" fails here.
        if (host.find_first_of("@%\\\"<>{}|^`") != std::string_view::npos) {
            why = "has a character no host name holds";
            return false;
        }
        rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon);
    }
    if (!rest.empty()) {
        const std::string_view port = rest.substr(1);
        // This order keeps stoi from throwing, since it runs only on one to five digits. "h:0" and
        // "h:70000" fail the range.
        if (!AllDigits(port) || port.size() > 5 || std::stoi(std::string(port)) < 1 ||
            std::stoi(std::string(port)) > 65535) {
            why = "has no port number 1 to 65535 after its ':'";
            return false;
        }
    }
    return true;
}

std::string DescribeDirectory(const DirectoryConfig& config)
{
    // An unusable configuration names no directory, whatever else it holds.
    if (!config.unusable.empty())
        return "none: a directory setting is wrong";
    if (!config.useLdap)
        return "the embedded file " + config.ldifFile;
    std::string servers;
    for (const std::string& uri : SplitUriList(config.ldapUri))
        servers += (servers.empty() ? "" : ", ") + uri;
    std::string text = "the directory servers " + (servers.empty() ? std::string("(none: LdapUri is empty)") : servers);
    if (!config.gcUri.empty())
        text += ", global catalog " + config.gcUri;
    return text;
}

DirectoryConfig ReadDirectoryConfig()
{
    DirectoryConfig config;
    CRegKey key;
    // If the key cannot be opened, every value keeps the default it starts with.
    if (key.Open(HKEY_LOCAL_MACHINE, kDirectoryKey, KEY_READ) == ERROR_SUCCESS) {
        ReadBackend(key, config);
        config.ldifFile = ReadPath(key, "LdifFile");
        config.ldapUri = ReadAnsi(key, "LdapUri");
        config.gcUri = ReadAnsi(key, "GcUri");
        config.baseDn = ReadUtf8(key, "BaseDn");
        config.gcBaseDn = ReadUtf8(key, "GcBaseDn");
        config.domainDnsName = ReadUtf8(key, "DomainDnsName");
        ReadBindMethod(key, config);
        config.bindDn = ReadUtf8(key, "BindDn");
        config.passwordFile = ReadPath(key, "PasswordFile");
        DWORD startTls = 0;
        const LONG startTlsStatus = key.QueryDWORDValue("StartTls", startTls);
        // A missing value or 0 turns StartTLS off; a value of another type does too, with a
        // warning.
        config.startTls = startTlsStatus == ERROR_SUCCESS && startTls != 0;
        if (startTlsStatus == ERROR_INVALID_DATA)
            config.warnings.push_back(ValueName("StartTls") + " is not a DWORD; StartTLS is not used");
        config.tlsCaFile = ReadPath(key, "TlsCaFile");
        config.tlsCertFile = ReadPath(key, "TlsCertFile");
        config.tlsKeyFile = ReadPath(key, "TlsKeyFile");
        // The field's current value is the fallback, so a missing or out-of-range value keeps what
        // the config already holds.
        config.networkTimeoutSeconds = ReadSeconds(key, "NetworkTimeout", 1, 600, config.networkTimeoutSeconds, config);
        config.searchTimeoutSeconds = ReadSeconds(key, "SearchTimeout", 1, 600, config.searchTimeoutSeconds, config);
        config.retryDelaySeconds = ReadSeconds(key, "RetryDelay", 0, 3600, config.retryDelaySeconds, config);
        // The URIs and TLS files matter only to a directory server that will be used, so they are
        // not checked otherwise.
        if (config.useLdap && config.unusable.empty()) {
            CheckUris("LdapUri", config.ldapUri, config);
            CheckUris("GcUri", config.gcUri, config);
            CheckReadable("TlsCaFile", config.tlsCaFile, config);
            CheckReadable("TlsCertFile", config.tlsCertFile, config);
            CheckReadable("TlsKeyFile", config.tlsKeyFile, config);
        }
    }
    // Set after the key is read, so an empty or missing LdifFile also gets the default path.
    if (config.ldifFile.empty())
        config.ldifFile = InstallationFile("Data\\directory.ldif");
    config.retryStateFile = InstallationFile(kRetryStateFile);
    return config;
}

}  // namespace Adsi
