// The embedded directory: entries read from an LDIF file, searched in
// memory, read again when the file changes. Serves both providers from the
// same entries (the global catalog can be switched off, as if its port were
// closed).
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "platform/adsi/DirectoryBackend.h"

namespace Adsi {

struct LdifBackendOptions {
    std::string file;           // file-system path
    std::string baseDn;         // LDAP search root; empty: the first entry's name
    std::string gcBaseDn;       // global-catalog search root; empty: the whole file
    std::string domainDnsName;  // empty: the dc parts of the LDAP search root
    bool globalCatalog = true;
};

class LdifBackend final : public IDirectoryBackend {
public:
    explicit LdifBackend(LdifBackendOptions options);
    ~LdifBackend() override;

    DirectoryStatus Connect(Provider provider) override;
    DirectoryStatus GetSearchRoot(Provider provider, std::string& dn) override;
    DirectoryStatus Search(Provider provider, const SearchRequest& request,
                           std::vector<DirectoryEntry>& entries) override;
    DirectoryStatus GetDomainDnsName(std::string& name) override;
    bool IsKnownServer(Provider provider, std::string_view server) override;

private:
    struct Snapshot;

    // The entries of the file as it is now (read again when it changed), or
    // why there are none.
    DirectoryStatus Current(std::shared_ptr<const Snapshot>& snapshot);
    // The same, for a provider that may be switched off.
    DirectoryStatus Current(Provider provider, std::shared_ptr<const Snapshot>& snapshot);

    const LdifBackendOptions m_options;
    std::mutex m_mutex;
    std::shared_ptr<const Snapshot> m_snapshot;
};

}  // namespace Adsi
