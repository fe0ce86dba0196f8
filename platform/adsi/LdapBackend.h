// The directory on a server, over libldap: one kept connection for the
// domain's LDAP server and one for the global catalog, as configured.
#pragma once

#include <memory>
#include <mutex>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/adsi/DirectoryConfig.h"

namespace Adsi {

class LdapConnection;

class LdapBackend final : public IDirectoryBackend {
public:
    explicit LdapBackend(DirectoryConfig config);
    ~LdapBackend() override;

    DirectoryStatus Connect(Provider provider) override;
    DirectoryStatus GetSearchRoot(Provider provider, std::string& dn) override;
    DirectoryStatus Search(Provider provider, const SearchRequest& request,
                           std::vector<DirectoryEntry>& entries) override;
    DirectoryStatus GetDomainDnsName(std::string& name) override;
    bool IsKnownServer(Provider provider, std::string_view server) override;

private:
    LdapConnection* ConnectionFor(Provider provider);

    const DirectoryConfig m_config;
    std::unique_ptr<LdapConnection> m_ldap;
    std::unique_ptr<LdapConnection> m_globalCatalog;
    std::mutex m_rootMutex;
    std::string m_ldapRoot;  // found on the server once
};

}  // namespace Adsi
