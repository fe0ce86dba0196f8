/*
 * Serves directory calls from LDAP servers through libldap. The two LdapServerList objects, built
 * from LdapUri and GcUri, are chosen by Provider in ConnectionFor, and a list that was never built
 * yields ERROR_NO_SUCH_DOMAIN. Each operation is a callback given to LdapServerList::Run that
 * receives an LDAP handle and returns an LDAP result code. GetSearchRoot keeps the naming context
 * found on the server in m_ldapRoot, guarded by m_rootMutex, and ReadEntries turns libldap results
 * into DirectoryEntry values.
 */
#include "platform/adsi/LdapBackend.h"

#include <ldap.h>

#include <algorithm>

#include "platform/adsi/LdapServerList.h"
#include "platform/adsi/LdapDn.h"

namespace Adsi {
namespace {

std::string_view View(const berval* value)
{
    // A zero length gives an empty view without reading bv_val.
    return value->bv_len ? std::string_view(value->bv_val, value->bv_len) : std::string_view();
}

// Reads the entries of a search result; attribute options are dropped.
void ReadEntries(LDAP* ld, LDAPMessage* result, std::vector<DirectoryEntry>& entries)
{
    for (LDAPMessage* message = ldap_first_entry(ld, result); message; message = ldap_next_entry(ld, message)) {
        DirectoryEntry entry;
        // An entry for which ldap_get_dn returns null keeps an empty dn.
        if (char* dn = ldap_get_dn(ld, message)) {
            entry.dn = dn;
            ldap_memfree(dn);
        }
        BerElement* position = nullptr;
        for (char* name = ldap_first_attribute(ld, message, &position); name;
             name = ldap_next_attribute(ld, message, position)) {
            DirectoryAttribute attribute;
            // The options are cut from the stored name ("member;range=0-1499" becomes "member"),
            // but the full name is still used to fetch the values.
            attribute.name = std::string(name).substr(0, std::string_view(name).find(';'));
            // When no values come back, the attribute is still kept, with an empty value list.
            if (berval** values = ldap_get_values_len(ld, message, name)) {
                for (int i = 0; values[i]; ++i)
                    attribute.values.emplace_back(View(values[i]));
                ldap_value_free_len(values);
            }
            ldap_memfree(name);
            entry.attributes.push_back(std::move(attribute));
        }
        // The attribute iterator is released once, after the attribute loop has ended.
        if (position)
            ber_free(position, 0);
        entries.push_back(std::move(entry));
    }
}

DirectoryStatus NotConfigured(Provider provider)
{
    // The message names whichever registry value the provider depends on.
    return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_NO_SUCH_DOMAIN),
                                  provider == Provider::GlobalCatalog
                                      ? "No global catalog is configured (registry value GcUri)."
                                      : "No directory server is configured (registry value LdapUri).");
}

// host or host:port of one of the URIs of a list.
bool UriNamesServer(const std::string& uris, std::string_view server)
{
    for (const std::string& uri : SplitUriList(uris)) {
        LDAPURLDesc* url = nullptr;
        // URIs that ldap_url_parse rejects are skipped, not treated as errors.
        if (ldap_url_parse(uri.c_str(), &url) != LDAP_URL_SUCCESS)
            continue;
        const std::string host = url->lud_host ? url->lud_host : "";
        // The server may be given as the bare host or as host:port, using the port that
        // ldap_url_parse reported.
        const bool found = !host.empty() && (EqualsNoCase(host, server) ||
                                             EqualsNoCase(host + ":" + std::to_string(url->lud_port), server));
        ldap_free_urldesc(url);
        if (found)
            return true;
    }
    return false;
}

}  // namespace

LdapBackend::LdapBackend(DirectoryConfig config) : m_config(std::move(config))
{
    // A list is built only for a non-empty URI value, so a null list means not configured.
    if (!m_config.ldapUri.empty())
        m_ldap = std::make_unique<LdapServerList>(m_config.ldapUri, m_config, "LdapUri");
    if (!m_config.gcUri.empty())
        m_globalCatalog = std::make_unique<LdapServerList>(m_config.gcUri, m_config, "GcUri");
}

LdapBackend::~LdapBackend() = default;

LdapServerList* LdapBackend::ConnectionFor(Provider provider)
{
    return provider == Provider::GlobalCatalog ? m_globalCatalog.get() : m_ldap.get();
}

DirectoryStatus LdapBackend::Connect(Provider provider)
{
    LdapServerList* connection = ConnectionFor(provider);
    if (!connection)
        return NotConfigured(provider);
    // The callback does nothing, so Connect reports only whether Run could get a connection.
    return connection->Run([](LDAP*) { return LDAP_SUCCESS; });
}

DirectoryStatus LdapBackend::GetSearchRoot(Provider provider, std::string& dn)
{
    dn.clear();
    if (provider == Provider::GlobalCatalog) {
        // The global catalog root is gcBaseDn even when it is empty, which means the forest;
        // Connect still checks that a server is reachable.
        dn = m_config.gcBaseDn;
        return Connect(provider);
    }
    if (!m_config.baseDn.empty()) {
        dn = m_config.baseDn;
        return Connect(provider);
    }
    {
        // A root already found is returned without contacting the server.
        std::lock_guard<std::mutex> lock(m_rootMutex);
        if (!m_ldapRoot.empty()) {
            dn = m_ldapRoot;
            return {};
        }
    }
    SearchRequest request;
    request.scope = SearchScope::Base;
    // Both attributes are asked for in one base-scope search.
    request.attributes = {"defaultNamingContext", "namingContexts"};
    std::vector<DirectoryEntry> entries;
    DirectoryStatus status = Search(provider, request, entries);
    if (status.Failed())
        return status;
    const DirectoryAttribute* found = nullptr;
    // defaultNamingContext is used when it has a value, otherwise namingContexts; in either case
    // only the first value is taken.
    if (!entries.empty() && !((found = entries.front().Find("defaultNamingContext")) && !found->values.empty()))
        found = entries.front().Find("namingContexts");
    if (!found || found->values.empty())
        return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT),
                                      "The directory server names no naming context; set BaseDn.");
    // The lock guards only the write, so two first calls made at the same time may each run the
    // search.
    std::lock_guard<std::mutex> lock(m_rootMutex);
    m_ldapRoot = dn = found->values.front();
    return {};
}

DirectoryStatus LdapBackend::Search(Provider provider, const SearchRequest& request,
                                    std::vector<DirectoryEntry>& entries)
{
    entries.clear();
    LdapServerList* connection = ConnectionFor(provider);
    if (!connection)
        return NotConfigured(provider);

    // The pointers refer into request.attributes and stay valid for the call; an empty list asks
    // for LDAP_NO_ATTRS, and the array ends with a null.
    std::vector<const char*> attributes;
    if (!request.allAttributes) {
        for (const std::string& name : request.attributes)
            attributes.push_back(name.c_str());
        if (attributes.empty())
            attributes.push_back(LDAP_NO_ATTRS);
    }
    attributes.push_back(nullptr);
    const int scope = request.scope == SearchScope::Base       ? LDAP_SCOPE_BASE
                      : request.scope == SearchScope::OneLevel ? LDAP_SCOPE_ONELEVEL
                                                               : LDAP_SCOPE_SUBTREE;
    // Limits above INT_MAX become 0, which libldap takes as no client-side limit.
    const int sizeLimit = request.sizeLimit > 0x7fffffff ? 0 : static_cast<int>(request.sizeLimit);
    timeval timeout{m_config.searchTimeoutSeconds, 0};
    return connection->Run([&](LDAP* ld) {
        // The list is cleared inside the callback as well, so each run of it starts empty.
        entries.clear();
        LDAPMessage* result = nullptr;
        int rc = ldap_search_ext_s(ld, request.base.c_str(), scope, request.filter.c_str(),
                                   request.allAttributes ? nullptr : const_cast<char**>(attributes.data()), 0,
                                   nullptr, nullptr, &timeout, sizeLimit, &result);
        // Entries are read on success and also when the size limit cut the result short.
        if (result && (rc == LDAP_SUCCESS || rc == LDAP_SIZELIMIT_EXCEEDED))
            ReadEntries(ld, result, entries);
        if (result)
            ldap_msgfree(result);
        // A size limit only cuts the list short.
        if (rc == LDAP_SIZELIMIT_EXCEEDED && !entries.empty())
            rc = LDAP_SUCCESS;
        // Run turns the result code into the returned status.
        return rc;
    });
}

DirectoryStatus LdapBackend::GetDomainDnsName(std::string& name)
{
    return DomainDnsNameOf(*this, m_config.domainDnsName, name);
}

bool LdapBackend::IsKnownServer(Provider provider, std::string_view server)
{
    // A server counts as known when a URI of the provider's list names it, or else when it equals
    // the domain DNS name.
    if (UriNamesServer(provider == Provider::GlobalCatalog ? m_config.gcUri : m_config.ldapUri, server))
        return true;
    if (!m_config.domainDnsName.empty())
        return EqualsNoCase(m_config.domainDnsName, server);
    // The domain comes from the server only when it is not configured.
    std::string domain;
    return !GetDomainDnsName(domain).Failed() && EqualsNoCase(domain, server);
}

}  // namespace Adsi
