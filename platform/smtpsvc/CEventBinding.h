// One binding of a sink to an event type on a source: display name, sink
// class, enabled state and source properties, written together by Save.
#pragma once

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/CEventCollectionT.h"
#include "platform/smtpsvc/CEventItemT.h"
#include "platform/smtpsvc/CEventPropertyBag.h"

namespace SmtpSvc {

class CEventBinding : public CEventItemT<IEventBinding> {
public:
    KV_COM_INTERFACES(IEventBinding, ISupportErrorInfo)

    // The binding stored at `path`, or a new one (enabled, no properties).
    static HRESULT Create(std::string path, std::string id, IEventBinding** out);

    HRESULT get_SinkClass(BSTR* sinkClass) override;
    HRESULT put_SinkClass(BSTR sinkClass) override;
    HRESULT get_SourceProperties(IEventPropertyBag** properties) override;
    HRESULT get_Enabled(VARIANT_BOOL* enabled) override;
    HRESULT put_Enabled(VARIANT_BOOL enabled) override;
    HRESULT Save() override;

private:
    std::string m_sinkClass;
    bool m_enabled = true;
    CComPtr<IEventPropertyBag> m_properties;
    CEventPropertyBag* m_propertyValues = nullptr;  // the object behind m_properties
};

using CEventBindings = CEventCollectionT<IEventBindings, IEventBinding, CEventBinding>;

}  // namespace SmtpSvc
