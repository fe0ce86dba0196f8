// ADSystemInfo: what the configured directory says about the domain. A
// built-in class, created with CoCreateInstance(CLSID_ADSystemInfo).
#pragma once

#include "platform/adsi/Iads.h"
#include "platform/com/ObjectRoot.h"

namespace Adsi {

class CADSystemInfoImpl : public CComObjectRootEx<CComMultiThreadModel>,
                          public CComCoClass<CADSystemInfoImpl, &CLSID_ADSystemInfo>,
                          public Com::IDispatchStubImpl<IADsADSystemInfo> {
public:
    KV_COM_INTERFACES(IADsADSystemInfo, Com::Alias<IDispatch, IADsADSystemInfo>)

    HRESULT get_DomainDNSName(BSTR* value) override;
};

}  // namespace Adsi
