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

double ElapsedMilliseconds(uint64_t since)
{
    return static_cast<double>(Platform::GetClock().ProcessMilliseconds() - since);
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
    m_lastErrorText.Empty();
    if (m_resultset && !m_resultset->IsEmpty())
        return true;

    if (cache) {
        CRefCountPtr<CSimpleByteArrayImpl> bytes(new CSimpleByteArrayImpl());
        if (cache->Find(m_address, bytes.Get())) {
            m_resultset = new KvADQueryResultset();
            if (bytes->GetSize() > 0) {
                LogInfo(log, StrFormat("AD Query: data for '%s' found in cache. AD record.", m_address), 1);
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
            cache->Add(m_address, archive.GetData(), static_cast<int>(archive.GetSize()));
        } else {
            // Also after a failed query: the address counts as not in the
            // directory until the entry expires.
            cache->Add(m_address, nullptr, 0);
        }
    }
    return found;
}

bool CUserAdData::QueryDirectory(CComPtr<ILogFile> log)
{
    m_lastErrorText.Empty();
    if (m_resultset && !m_resultset->IsEmpty())
        return true;

    try {
        LPCWSTR* attributes = nullptr;
        DWORD count = 0;
        CPropertyNamesContainer::GetInstance().GetAttributeArray(attributes, count);
        KvADQuery query;

        if (!m_distinguishedName.IsEmpty()) {
            const CStringA name(m_distinguishedName);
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

        if (!m_resultset || m_resultset->IsEmpty()) {
            const CStringW filter = BuildUserSearchFilter(m_address);
            const uint64_t start = Platform::GetClock().ProcessMilliseconds();
            m_resultset = query.Search(attributes, count, filter, kSubtreeScope, true, nullptr);
            LogInfo(log,
                    StrFormat("AD Query: '%s', Protocol: '%s', Time: %.0f ms", CStringA(filter),
                              query.IsGlobalCatalogUsed() ? "GC" : "LDAP", ElapsedMilliseconds(start)),
                    1);
        }

        if (!m_resultset || m_resultset->IsEmpty()) {
            m_lastErrorText = "Object not found in Active Directory.";
            LogError(log, m_lastErrorText, 1);
            return false;
        }

        if (const KvADValuePtr dn = m_resultset->GetValue("distinguishedName")) {
            const CADDistingushedName name{CStringA(dn->ToString())};
            m_resultset->SetValue("%%Domain%%", new KvADValueString(CStringW(name.GetDomainName())));
        }
        return true;
    } catch (const Error::KvException& e) {
        m_lastErrorText = e.GetErrorText();
        LogError(log, StrFormat("Error while AD Query: '%s'", m_lastErrorText), 0);
        return false;
    }
}

CStringA CUserAdData::GetPropertyText(const CStringA& attributeName) const
{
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
            if (proxy.Left(5) == "smtp:" || proxy.Left(5) == "SMTP:") {
                CStringA address = proxy.Mid(5);
                addresses.push_back(address.Trim());
            }
        }
    }
    if (const auto mail = m_resultset->GetStringValue("mail")) {
        if (!mail->GetElements().empty()) {
            const CStringA address(mail->GetElements().front());
            if (!address.IsEmpty())
                addresses.push_back(address);
        }
    }
    std::stable_sort(addresses.begin(), addresses.end(), STLPred::BinStrNoCaseLess());
    addresses.erase(std::unique(addresses.begin(), addresses.end(), STLPred::BinStrNoCaseEqual()), addresses.end());
    return addresses;
}

CStringW BuildUserSearchFilter(const CStringA& address)
{
    // RFC 4515: '*', '(', ')', '\' and NUL become \2a, \28, \29, \5c and \00.
    const std::string utf8 = Platform::Utf16ToUtf8(CStringW(address).view());
    const CStringW value(Platform::Utf8ToUtf16(Adsi::EscapeFilterValue(utf8)));
    return StrFormat(u"(&(&(objectCategory=person)(objectClass=user))(|(proxyAddresses=SMTP:%s)(mail=%s)))", value,
                     value);
}

}  // namespace AD
