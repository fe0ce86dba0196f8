// The directory record of one mail user, found by SMTP address: through the
// sink's directory cache when one is given, else (or on a cache miss) from
// the directory, by distinguished name first when one is known, then by a
// search on the address.
#pragma once

#include "base/CRefCountPtr.h"
#include "base/CRefCountedT.h"
#include "platform/com/ComPtr.h"
#include "platform/win32/CStringT.h"
#include "rules/CStrVectorT.h"
#include "rules/ad/KvADQueryResultset.h"
#include "sink/ServiceInterfaces.h"

namespace AD {

class CUserAdData : public CRefCountedT<FreeThreadedModel> {
public:
    explicit CUserAdData(const CStringA& address);
    // The distinguished name is kept trimmed; it comes from the message.
    CUserAdData(const CStringA& address, const CStringW& distinguishedName);
    ~CUserAdData() override;

    const CStringA& GetAddress() const { return m_address; }
    const CStringW& GetDistinguishedName() const { return m_distinguishedName; }
    // Null until a load stored one; an empty set is a user the directory
    // does not know.
    KvADQueryResultsetPtr GetResultset() const { return m_resultset; }
    const CStringA& GetLastErrorText() const { return m_lastErrorText; }

    // Loads the record unless it already holds attributes. With a cache: a
    // live entry answers (true; an entry without bytes is "not in the
    // directory"); otherwise the directory is asked and the outcome stored
    // in the cache. True when the user was found or the cache answered.
    bool Load(CComPtr<IADQueryResultsetCache> cache, CComPtr<ILogFile> log);
    // Asks the directory. Directory errors are logged and kept as the last
    // error text; they never leave this call.
    bool QueryDirectory(CComPtr<ILogFile> log);

    // The attribute's text (multiple values joined by " ;"); empty when the
    // record or the attribute is missing.
    CStringA GetPropertyText(const CStringA& attributeName) const;
    // The user's SMTP addresses (proxy addresses "SMTP:"/"smtp:" and mail),
    // sorted, each once ignoring case.
    CStrVectorT<> GetEmailAddresses() const;

private:
    CStringA m_address;
    CStringW m_distinguishedName;
    KvADQueryResultsetPtr m_resultset;
    CStringA m_lastErrorText;
};

using CUserAdDataPtr = CRefCountPtr<CUserAdData>;

// The search filter for a user by SMTP address. The address is escaped
// (RFC 4515), so "*" or ")(" in it cannot widen the search.
CStringW BuildUserSearchFilter(const CStringA& address);

}  // namespace AD
