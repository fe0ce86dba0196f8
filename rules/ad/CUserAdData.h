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
    // Whether the last load could not ask the directory (unreachable,
    // unreadable, failing): the record then says nothing about the user,
    // unlike a user the directory answered it does not know.
    bool HasDirectoryError() const { return m_directoryError; }

    // Loads the record unless it already holds attributes. With a cache: a
    // live entry answers (true; an entry without bytes is "not in the
    // directory"); otherwise the directory is asked and its answer (the
    // record, or "not in the directory") stored in the cache. A lookup that
    // failed is not stored: the next one asks the directory again. True
    // when the user was found or the cache answered.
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
    bool m_directoryError = false;
};

// Raised by the directory kinds of user filter when the user's record could
// not be read: the filter cannot say whether the user matches.
[[noreturn]] void ThrowDirectoryError(const CUserAdData& user);

using CUserAdDataPtr = CRefCountPtr<CUserAdData>;

// The search filter for a user by SMTP address. The address is escaped
// (RFC 4515), so "*" or ")(" in it cannot widen the search.
CStringW BuildUserSearchFilter(const CStringA& address);

}  // namespace AD
