#include "platform/adsi/LdapServerList.h"

#include <ldap.h>

#include <algorithm>

#include "platform/adsi/LdapConnection.h"
#include "platform/adsi/LdapUriReading.h"

namespace Adsi {
namespace {

// A server that could not be reached, did not answer in time, answered in
// another protocol, or cannot be reached so (a TLS file that cannot be
// read): the next one may do.
bool IsPassedOver(const DirectoryStatus& status)
{
    return status.hr == HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN) || status.hr == HRESULT_FROM_WIN32(ERROR_TIMEOUT) ||
           status.hr == HRESULT_FROM_WIN32(ERROR_DS_PROTOCOL_ERROR) ||
           status.hr == HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND);
}

}  // namespace

LdapServerList::LdapServerList(const std::string& uris, const DirectoryConfig& config, const char* valueName)
    : m_shared(config.retryStateFile)
{
    for (const std::string& uri : SplitUriList(uris)) {
        if (const std::string why = LdapUriProblem(uri); !why.empty())
            m_malformed += (m_malformed.empty() ? "" : " ") + std::string("The entry '") + uri + "' of " + valueName +
                           " " + why + "; it is passed over.";
        else
            m_servers.push_back(std::make_unique<LdapConnection>(uri, config, m_shared));
    }
}

LdapServerList::~LdapServerList() = default;

DirectoryStatus LdapServerList::Run(const std::function<int(LDAP*)>& operation)
{
    DirectoryStatus status = RunPass(operation);
    m_shared.Flush();
    return status;
}

DirectoryStatus LdapServerList::RunPass(const std::function<int(LDAP*)>& operation)
{
    DirectoryStatus failed =
        m_malformed.empty()
            ? DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_NO_SUCH_DOMAIN), "No directory server is configured.")
            : DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_PARAM_ERROR), m_malformed);
    for (size_t i = 0; i < m_servers.size(); ++i) {
        DirectoryStatus status = m_servers[i]->Run(operation);
        if (!status.Failed() || !IsPassedOver(status))
            return status;
        // Every server's own words, the first one's first, and the entries
        // passed over.
        if (i > 0)
            status.message = failed.message + " " + status.message;
        else if (!m_malformed.empty())
            status.message = m_malformed + " " + status.message;
        failed = std::move(status);
    }
    return failed;
}

}  // namespace Adsi
