#include "platform/adsi/LdapServerList.h"

#include <algorithm>

#include "platform/adsi/LdapConnection.h"

namespace Adsi {
namespace {

// A server that could not be reached or did not answer in time: the next
// one may.
bool IsUnreachable(const DirectoryStatus& status)
{
    return status.hr == HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN) || status.hr == HRESULT_FROM_WIN32(ERROR_TIMEOUT);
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
        const size_t end = std::min(uris.find_first_of(" ,\t", start), uris.size());
        list.push_back(uris.substr(start, end - start));
        pos = end;
    }
    return list;
}

LdapServerList::LdapServerList(const std::string& uris, const DirectoryConfig& config)
{
    for (const std::string& uri : SplitUriList(uris))
        m_servers.push_back(std::make_unique<LdapConnection>(uri, config));
}

LdapServerList::~LdapServerList() = default;

DirectoryStatus LdapServerList::Run(const std::function<int(LDAP*)>& operation)
{
    DirectoryStatus failed = DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_NO_SUCH_DOMAIN),
                                                    "No directory server is configured.");
    for (size_t i = 0; i < m_servers.size(); ++i) {
        DirectoryStatus status = m_servers[i]->Run(operation);
        if (!status.Failed() || !IsUnreachable(status))
            return status;
        // Every server's own words, the first one's first.
        if (i > 0)
            status.message = failed.message + " " + status.message;
        failed = std::move(status);
    }
    return failed;
}

}  // namespace Adsi
