// The map from service identifier to service object that the sink hands the
// processing library with every message.
#pragma once

#include <cstring>
#include <map>

#include "platform/com/ComPtr.h"
#include "platform/com/ObjectRoot.h"
#include "sink/ServiceInterfaces.h"

class CServicesContainerImpl : public CComObjectRootEx<CComMultiThreadModel>, public IServicesContainer {
public:
    KV_COM_INTERFACES(IServicesContainer)

    HRESULT AddService(REFGUID serviceId, IUnknown* service) override;
    HRESULT RemoveService(REFGUID serviceId) override;
    HRESULT QueryService(REFGUID serviceId, REFIID iid, void** out) override;
    HRESULT RemoveAll() override;

private:
    // The 16 bytes of the identifiers as unsigned bytes.
    struct GuidLess {
        bool operator()(const GUID& a, const GUID& b) const { return std::memcmp(&a, &b, sizeof(GUID)) < 0; }
    };
    using ServiceMap = std::map<GUID, CComPtr<IUnknown>, GuidLess>;

    ServiceMap m_services;
};
