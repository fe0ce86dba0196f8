// "LDAP:" and "GC:": the namespace objects. Binding one reaches its server;
// their one child is the search root (the domain for LDAP, the forest for
// the global catalog).
#pragma once

#include <string>

#include "platform/adsi/AdsLocation.h"
#include "platform/adsi/Iads.h"
#include "platform/com/ObjectRoot.h"

namespace Adsi {

class CAdsNamespaceImpl : public CComObjectRootEx<CComMultiThreadModel>,
                          public Com::IDispatchStubImpl<IADs>,
                          public Com::IDispatchStubImpl<IADsContainer> {
public:
    KV_COM_INTERFACES(IADs, Com::Alias<IDispatch, IADs>, IADsContainer)

    // Fails when the provider's server cannot be reached and bound.
    static HRESULT Bind(const AdsLocation& location, REFIID riid, void** object);

    HRESULT get_Class(BSTR* value) override;
    HRESULT get_ADsPath(BSTR* value) override;
    HRESULT Get(BSTR name, VARIANT* value) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

private:
    AdsLocation m_location;
    std::string m_root;
};

}  // namespace Adsi
