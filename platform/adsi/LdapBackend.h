// The directory on a server, over libldap: the domain's LDAP servers and
// the global catalog's, each a list of kept connections asked in turn.
#pragma once

#include <memory>
#include <mutex>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/adsi/DirectoryConfig.h"

namespace Adsi {

class LdapServerList;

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
    LdapServerList* ConnectionFor(Provider provider);

    const DirectoryConfig m_config;
    std::unique_ptr<LdapServerList> m_ldap;
    std::unique_ptr<LdapServerList> m_globalCatalog;
    std::mutex m_rootMutex;
    std::string m_ldapRoot;  // found on the server once
};

}  // namespace Adsi
