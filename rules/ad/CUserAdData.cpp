/*
 * Fetches one user's directory record by address, optionally through a result cache, and reads
 * fields from it. Load tries the cache first, then QueryDirectory, and writes the outcome back to
 * the cache. QueryDirectory uses the distinguished name when one was given and falls back to a
 * filter search on proxyAddresses and mail. The result set, the last error text and the
 * directory-error flag stay set after a load, and GetPropertyText, GetEmailAddresses and
 * ThrowDirectoryError read them.
 */
#include "rules/ad/CUserAdData.h"

#include <algorithm>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/adsi/LdapFilter.h"
#include "platform/win32/Clock.h"
#include "platform/win32/CodePage.h"
#include "rules/ad/CADDistingushedName.h"
#include "rules/ad/CPropertyNamesContainer.h"
#include "rules/ad/CSimpleByteArrayImpl.h"
#include "rules/ad/KvADQuery.h"

namespace AD {

namespace {

constexpr int kSubtreeScope = 2;  // ADS_SCOPE_SUBTREE

// Both log helpers do nothing without a log, so every caller may pass a null log.
void LogInfo(const CComPtr<ILogFile>& log, const CStringA& text, int level)
{
    if (log)
        log->WriteInfo(text, level);
}

void LogError(const CComPtr<ILogFile>& log, const CStringA& text, int level)
{
    if (log)
        log->WriteError(text, level);
}

// Takes a start value from the same process clock and returns the elapsed milliseconds.
double ElapsedMilliseconds(uint64_t since)
{
    return static_cast<double>(Platform::GetClock().ProcessMilliseconds() - since);
}

// The address as a value of a search filter (RFC 4515).
CStringW FilterValue(const CStringA& address)
{
    // The narrow address is widened, converted to UTF-8 for escaping, then converted back to
    // UTF-16 for the wide filter.
    const std::string utf8 = Platform::Utf16ToUtf8(CStringW(address).view());
    return CStringW(Platform::Utf8ToUtf16(Adsi::EscapeFilterValue(utf8)));
}

// Why the user search found nothing when the address is in the directory
// all the same, on an entry that is not a user: the search asks for
// objectCategory=person and objectClass=user, which a directory that is not
// laid out like a Windows domain's does not give its people. Empty when no
// entry has the address (or the directory cannot say).
CStringA ExplainNotAUser(const CStringA& address)
{
    try {
        static const LPCWSTR kAttributes[] = {u"distinguishedName", u"objectClass", u"objectCategory"};
        const CStringW value = FilterValue(address);
        const CStringW filter = StrFormat(u"(|(proxyAddresses=SMTP:%s)(mail=%s))", value, value);
        KvADQuery query;
        // Asks for only the three attributes the message uses, searching the whole subtree.
        const KvADQueryResultsetPtr entry = query.Search(const_cast<LPCWSTR*>(kAttributes), 3, filter, kSubtreeScope,
                                                         true, nullptr);
        if (!entry || entry->IsEmpty())
            return CStringA();
        // Joins every element of a string attribute with ', ', giving 'none' when the attribute is
        // missing or has no elements.
        const auto values = [&](const char* name) {
            CStringA text;
            if (const auto value = entry->GetStringValue(name))
                for (const CStringW& element : value->GetElements())
                    text += (text.IsEmpty() ? "" : ", ") + CStringA(element);
            return text.IsEmpty() ? CStringA("none") : text;
        };
        return StrFormat("'%s' is in the directory as '%s' (objectClass: %s; objectCategory: %s), which is not a user: "
                         "users are found by objectCategory=person and objectClass=user.",
                         address, values("distinguishedName"), values("objectClass"), values("objectCategory"));
    } catch (const Error::KvException&) {
        // A directory error makes the explanation empty, so a failed extra query never changes the
        // outcome of the load.
        return CStringA();
    }
}

}  // namespace

CUserAdData::CUserAdData(const CStringA& address) : m_address(address) {}

CUserAdData::CUserAdData(const CStringA& address, const CStringW& distinguishedName)
    : m_address(address), m_distinguishedName(distinguishedName)
{
    m_distinguishedName.Trim();
}

CUserAdData::~CUserAdData() = default;

bool CUserAdData::Load(CComPtr<IADQueryResultsetCache> cache, CComPtr<ILogFile> log)
{
    // The error state is reset on every call, so it reflects only this attempt.
    m_lastErrorText.Empty();
    m_directoryError = false;
    // A record that is already loaded is reused without touching the cache or the directory.
    if (m_resultset && !m_resultset->IsEmpty())
        return true;

    if (cache) {
        CRefCountPtr<CSimpleByteArrayImpl> bytes(new CSimpleByteArrayImpl());
        // A cache hit always ends the load with true. Zero bytes is the stored marker for an
        // address that is not in the directory, and it leaves an empty result set.
        if (cache->Find(m_address, bytes.Get())) {
            m_resultset = new KvADQueryResultset();
            if (bytes->GetSize() > 0) {
                LogInfo(log, StrFormat("AD Query: data for '%s' found in cache. AD record.", m_address), 1);
                // Append leaves the position past the written bytes, so it must go back to the
                // start before the result set is read.
                bytes->Rewind();
                m_resultset->Load(*bytes);
            } else {
                LogInfo(log, StrFormat("AD Query: data for '%s' found in cache. Non AD record.", m_address), 1);
            }
            return true;
        }
    }

    const bool found = QueryDirectory(log);

    if (cache) {
        if (found && m_resultset) {
            KvMemoryArchive archive;
            m_resultset->Save(archive);
            // A found record is cached as its serialized result set.
            cache->Add(m_address, archive.GetData(), static_cast<int>(archive.GetSize()));
        } else if (!m_directoryError) {
            // A not-found result is cached as zero bytes, but not after a directory error, so a
            // temporary failure is retried next time instead of being remembered as absent.
            cache->Add(m_address, nullptr, 0);
        }
    }
    return found;
}

bool CUserAdData::QueryDirectory(CComPtr<ILogFile> log)
{
    m_lastErrorText.Empty();
    m_directoryError = false;
    if (m_resultset && !m_resultset->IsEmpty())
        return true;

    try {
        LPCWSTR* attributes = nullptr;
        DWORD count = 0;
        // The query asks for every attribute in the personalisation table.
        CPropertyNamesContainer::GetInstance().GetAttributeArray(attributes, count);
        KvADQuery query;

        if (!m_distinguishedName.IsEmpty()) {
            const CStringA name(m_distinguishedName);
            // An error in the distinguished-name lookup is only logged, and control falls through
            // to the address search.
            try {
                const uint64_t start = Platform::GetClock().ProcessMilliseconds();
                m_resultset = query.GetObjectAttributes(m_distinguishedName, attributes, count, true, nullptr);
                LogInfo(log,
                        StrFormat("AD Open object: '%s', Protocol: '%s', Time: %.0f ms", name,
                                  query.IsGlobalCatalogUsed() ? "GC" : "LDAP", ElapsedMilliseconds(start)),
                        1);
            } catch (const Error::KvException& e) {
                LogError(log, StrFormat("Error while AD Query using DN '%s': '%s'", name, e.GetErrorText()), 0);
            }
        }

        // The search runs when there was no distinguished name, when its lookup threw, or when it
        // found nothing.
        if (!m_resultset || m_resultset->IsEmpty()) {
            const CStringW filter = BuildUserSearchFilter(m_address);
            const uint64_t start = Platform::GetClock().ProcessMilliseconds();
            // Errors here are not caught locally. They reach the outer handler, which sets
            // m_directoryError.
            m_resultset = query.Search(attributes, count, filter, kSubtreeScope, true, nullptr);
            LogInfo(log,
                    StrFormat("AD Query: '%s', Protocol: '%s', Time: %.0f ms", CStringA(filter),
                              query.IsGlobalCatalogUsed() ? "GC" : "LDAP", ElapsedMilliseconds(start)),
                    1);
        }

        if (!m_resultset || m_resultset->IsEmpty()) {
            m_lastErrorText = "Object not found in Active Directory.";
            LogError(log, m_lastErrorText, 1);
            // The explanation costs a further directory query, so it runs only when there is a log
            // to write it to.
            if (log) {
                const CStringA why = ExplainNotAUser(m_address);
                if (!why.IsEmpty())
                    LogInfo(log, why, 0);
            }
            return false;
        }
        // A missing objectGUID does not fail the load; it is only logged.
        if (CStringA(GetPropertyText("objectGUID")).Trim().IsEmpty())
            LogInfo(log,
                    StrFormat("The directory record of '%s' has no objectGUID: rules count the user as external.",
                              m_address),
                    0);

        // Adds a pseudo-attribute '%%Domain%%' built from the dc parts of the record's
        // distinguished name, so 'CN=John,OU=Sales,DC=corp,DC=com' gives 'corp.com'.
        if (const KvADValuePtr dn = m_resultset->GetValue("distinguishedName")) {
            const CADDistingushedName name{CStringA(dn->ToString())};
            m_resultset->SetValue("%%Domain%%", new KvADValueString(CStringW(name.GetDomainName())));
        }
        return true;
    } catch (const Error::KvException& e) {
        // This flag tells Load not to cache the failure as an absent user.
        m_lastErrorText = e.GetErrorText();
        m_directoryError = true;
        LogError(log, StrFormat("Error while AD Query: '%s'", m_lastErrorText), 0);
        return false;
    }
}

void ThrowDirectoryError(const CUserAdData& user)
{
    // The message carries the address and the error text of the most recent load.
    KV_THROW(Error::KvExceptionText, StrFormat("The directory record of '%s' cannot be read: %s", user.GetAddress(),
                                               user.GetLastErrorText()));
}

CStringA CUserAdData::GetPropertyText(const CStringA& attributeName) const
{
    // Returns empty both when nothing was loaded and when the attribute is missing.
    if (!m_resultset)
        return CStringA();
    const KvADValuePtr value = m_resultset->GetValue(attributeName);
    return value ? CStringA(value->ToString()) : CStringA();
}

CStrVectorT<> CUserAdData::GetEmailAddresses() const
{
    CStrVectorT<> addresses;
    if (!m_resultset)
        return addresses;
    if (const auto proxies = m_resultset->GetStringValue("proxyAddresses")) {
        for (const CStringW& element : proxies->GetElements()) {
            const CStringA proxy(element);
            // Only the exact prefixes 'smtp:' and 'SMTP:' are taken; entries with any other prefix
            // are ignored.
            if (proxy.Left(5) == "smtp:" || proxy.Left(5) == "SMTP:") {
                CStringA address = proxy.Mid(5);
                addresses.push_back(address.Trim());
            }
        }
    }
    if (const auto mail = m_resultset->GetStringValue("mail")) {
        if (!mail->GetElements().empty()) {
            // Only the first mail value is used.
            const CStringA address(mail->GetElements().front());
            if (!address.IsEmpty())
                addresses.push_back(address);
        }
    }
    // Sorting and then unique, both ignoring case, removes duplicates that differ only by case.
    // stable_sort keeps the earlier entry of each run, so a proxy address wins over the same mail
    // address.
    std::stable_sort(addresses.begin(), addresses.end(), STLPred::BinStrNoCaseLess());
    addresses.erase(std::unique(addresses.begin(), addresses.end(), STLPred::BinStrNoCaseEqual()), addresses.end());
    return addresses;
}

CStringW BuildUserSearchFilter(const CStringA& address)
{
    // RFC 4515: '*', '(', ')', '\' and NUL become \2a, \28, \29, \5c and \00.
    const CStringW value = FilterValue(address);
    // Matches only entries that are both person and user and that carry the address as an SMTP
    // proxy address or as mail.
    return StrFormat(u"(&(&(objectCategory=person)(objectClass=user))(|(proxyAddresses=SMTP:%s)(mail=%s)))", value,
                     value);
}

}  // namespace AD
