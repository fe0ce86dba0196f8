// The servers of one URI list (LdapUri, GcUri), asked in their order: a
// server that is down, refuses the connection or does not answer within the
// time limit is passed over for the next one. Each server keeps its own
// connection and its own retry delay, so a hung first server costs one
// time-out per retry delay, not one per message. An entry that is no LDAP
// URI, a server that answers in another protocol and a TLS file that cannot
// be read pass over a server the same way, each named.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/adsi/DirectoryConfig.h"
#include "platform/adsi/SharedRetryDelays.h"

typedef struct ldap LDAP;

namespace Adsi {

class LdapConnection;

class LdapServerList {
public:
    // `uris` separated by blanks or commas, from the registry value `valueName`.
    LdapServerList(const std::string& uris, const DirectoryConfig& config, const char* valueName);
    ~LdapServerList();

    // LdapConnection::Run on the first server that can be reached; what
    // the pass learnt goes to the shared retry delays once, at its end.
    DirectoryStatus Run(const std::function<int(LDAP*)>& operation);

private:
    DirectoryStatus RunPass(const std::function<int(LDAP*)>& operation);

    SharedRetryDelays m_shared;  // before the servers, which use it
    std::vector<std::unique_ptr<LdapConnection>> m_servers;
    std::string m_malformed;  // the entries passed over, in words
};

}  // namespace Adsi
