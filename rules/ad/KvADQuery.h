// Reads one directory record, by an LDAP filter search or by opening an
// object by distinguished name: through the global catalog first, through
// the default LDAP server when the global catalog cannot be bound. Only the
// first match is read. Failures raise Error::KvException.
#pragma once

#include "platform/adsi/Iads.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/WinTypes.h"
#include "rules/ad/IADQueryTracer.h"
#include "rules/ad/KvADQueryResultset.h"

namespace AD {

// The directory's own words on the failure of the last directory call,
// when it left any (the embedded directory names its file and line); taken
// out of the thread's error slot. Empty when there are none.
CStringA DirectoryCause();

class KvADQuery {
public:
    KvADQuery();
    virtual ~KvADQuery();

    // A new result set, never null; empty when nothing matched. `scope` is
    // an ADS_SCOPEENUM value.
    KvADQueryResultsetPtr Search(LPCWSTR* attributes, DWORD count, const CStringW& filter, int scope,
                                 bool useGlobalCatalog, IADQueryTracer* tracer);
    // The search on an interface already bound.
    KvADQueryResultsetPtr ExecuteSearch(IDirectorySearch* search, LPCWSTR* attributes, DWORD count,
                                        const char16_t* filter, int scope, IADQueryTracer* tracer);
    // Opens the object by distinguished name and reads its attributes.
    KvADQueryResultsetPtr GetObjectAttributes(CStringW distinguishedName, LPCWSTR* attributes, DWORD count,
                                              bool useGlobalCatalog, IADQueryTracer* tracer);

    bool IsGlobalCatalogUsed() const { return m_globalCatalogUsed; }

private:
    bool m_globalCatalogUsed = true;
};

}  // namespace AD
