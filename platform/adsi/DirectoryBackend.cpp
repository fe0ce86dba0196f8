/*
 * Helpers shared by the backends: the DNS domain of a DN, warnings sent to standard error and the
 * system log, and the domain name taken from configuration or else from the LDAP search root.
 */
#include "platform/adsi/DirectoryBackend.h"


#include "platform/adsi/LdapDn.h"

namespace Adsi {

std::string DomainOfDn(std::string_view dn)
{
    const std::optional<LdapDn> parsed = LdapDn::Parse(dn);
    return parsed ? parsed->DomainName() : std::string();
}

void ReportDirectoryProblem(const std::string& text, WORD type)
{
    Platform::ReportToErrorAndLog("Warning", text, type);
}

DirectoryStatus DomainDnsNameOf(IDirectoryBackend& backend, const std::string& configured, std::string& name)
{
    name = configured;
    if (!name.empty())
        return {};
    std::string root;
    DirectoryStatus status = backend.GetSearchRoot(Provider::Ldap, root);
    if (status.Failed())
        return status;
    name = DomainOfDn(root);
    // A root with no dc parts, an empty one included, is an error rather than an empty name.
    if (name.empty())
        return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_NO_SUCH_DOMAIN),
                                      "The directory's search root '" + root +
                                          "' names no domain; set DomainDnsName.");
    return {};
}

}  // namespace Adsi
