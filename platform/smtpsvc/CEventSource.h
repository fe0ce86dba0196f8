// A source of events (one virtual server of the SMTP service) and its
// binding manager, which hands out the bindings of one event type.
#pragma once

#include "platform/smtpsvc/CEventCollectionT.h"
#include "platform/smtpsvc/CEventItemT.h"

namespace SmtpSvc {

class CEventSource : public CEventItemT<IEventSource> {
public:
    KV_COM_INTERFACES(IEventSource, ISupportErrorInfo)

    static HRESULT Create(std::string path, std::string id, IEventSource** out);

    HRESULT get_BindingManager(IEventBindingManager** manager) override;
};

class CEventBindingManager : public CComObjectRootEx<CComMultiThreadModel>,
                             public IEventBindingManager,
                             public CEventErrorInfo {
public:
    KV_COM_INTERFACES(IEventBindingManager, ISupportErrorInfo)

    // `sourcePath` is the source's key, below its source type's Sources key.
    static HRESULT Create(std::string sourcePath, IEventBindingManager** out);

    // E_INVALIDARG for an event type that the source type does not list.
    HRESULT get_Bindings(BSTR eventType, IEventBindings** bindings) override;

private:
    std::string m_sourcePath;
};

using CEventSources = CEventCollectionT<IEventSources, IEventSource, CEventSource>;

}  // namespace SmtpSvc
