// What the directory objects ask of a directory: the one seam between the
// ADSI-shaped objects and the store behind them (a directory server over
// LDAP, or an LDIF file). Tests put their own backend in place through
// SetDirectoryBackendForTests (DirectoryBackends.h).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/adsi/DirectoryEntry.h"
#include "platform/eventlog/EventLog.h"
#include "platform/win32/WinError.h"

namespace Adsi {

// "LDAP:" reads the domain's own directory, "GC:" the forest-wide global
// catalog.
enum class Provider { Ldap, GlobalCatalog };

enum class SearchScope { Base = 0, OneLevel = 1, Subtree = 2 };

struct SearchRequest {
    std::string base;  // RFC 4514; empty for the provider's whole tree
    SearchScope scope = SearchScope::Subtree;
    std::string filter = "(objectClass=*)";  // RFC 4515, already checked by the caller
    std::vector<std::string> attributes;    // empty and allAttributes unset: names only
    bool allAttributes = false;
    size_t sizeLimit = 0;  // 0: no limit
};

// The outcome of a backend call: an HRESULT and, on failure, the directory's
// or the layer's own words for the error description. Never holds a secret.
struct DirectoryStatus {
    HRESULT hr = S_OK;
    std::string message;

    bool Failed() const { return FAILED(hr); }
    static DirectoryStatus Error(HRESULT code, std::string text) { return {code, std::move(text)}; }
};

class IDirectoryBackend {
public:
    virtual ~IDirectoryBackend() = default;

    // Reaches and binds the provider's server; fails when it is not there.
    virtual DirectoryStatus Connect(Provider provider) = 0;
    // The name searches start from: the domain's naming context for LDAP, the
    // forest root (often empty) for the global catalog.
    virtual DirectoryStatus GetSearchRoot(Provider provider, std::string& dn) = 0;
    // Entries in the directory's order, at most sizeLimit of them; a missing
    // base is ERROR_DS_NO_SUCH_OBJECT.
    virtual DirectoryStatus Search(Provider provider, const SearchRequest& request,
                                   std::vector<DirectoryEntry>& entries) = 0;
    // The DNS name of the domain ("corp.example").
    virtual DirectoryStatus GetDomainDnsName(std::string& name) = 0;
    // Whether a server or domain named in an ADsPath is one this backend is
    // configured for; the layer never connects anywhere else.
    virtual bool IsKnownServer(Provider provider, std::string_view server) = 0;
};

// The dc parts of a name joined with '.' ("DC=corp,DC=example" gives
// "corp.example"); empty when it has none or is no valid name.
std::string DomainOfDn(std::string_view dn);

// A directory problem that costs something but stops nothing, on standard
// error and in the system log.
void ReportDirectoryProblem(const std::string& text, WORD type = EVENTLOG_WARNING_TYPE);

// The domain's DNS name: `configured` when it is set, else the dc parts of
// the backend's LDAP search root.
DirectoryStatus DomainDnsNameOf(IDirectoryBackend& backend, const std::string& configured, std::string& name);

}  // namespace Adsi
