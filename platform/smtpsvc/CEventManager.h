// The two creatable classes of the event-binding store: the event manager,
// the way into the stored source types, and the utility that makes
// identifiers. Both are built-in classes of the process (RegisterEventClasses).
#pragma once

#include "platform/smtpsvc/CEventItemT.h"

namespace SmtpSvc {

class CEventManager : public CComObjectRootEx<CComMultiThreadModel>,
                      public CComCoClass<CEventManager, &CLSID_CEventManager>,
                      public IEventManager,
                      public CEventErrorInfo {
public:
    KV_COM_INTERFACES(IEventManager, ISupportErrorInfo)

    HRESULT get_SourceTypes(IEventSourceTypes** sourceTypes) override;
};

class CEventUtil : public CComObjectRootEx<CComMultiThreadModel>,
                   public CComCoClass<CEventUtil, &CLSID_CEventUtil>,
                   public IEventUtil,
                   public CEventErrorInfo {
public:
    KV_COM_INTERFACES(IEventUtil, ISupportErrorInfo)

    HRESULT GetNewGUID(BSTR* guid) override;
    HRESULT GetIndexedGUID(BSTR guid, LONG index, BSTR* result) override;
};

// `guid` with `index` added to its first 32-bit field.
GUID IndexedGuid(const GUID& guid, LONG index);

}  // namespace SmtpSvc
