// IEnumVARIANT over directory objects: objects made beforehand (a
// namespace's search root) or named members bound one by one as they are
// fetched. A member that is no longer in the directory is passed over.
#pragma once

#include <string>
#include <vector>

#include "platform/adsi/AdsLocation.h"
#include "platform/com/ComPtr.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/ObjectRoot.h"

namespace Adsi {

class CAdsEnumeratorImpl : public CComObjectRootEx<CComMultiThreadModel>, public IEnumVARIANT {
public:
    KV_COM_INTERFACES(IEnumVARIANT)

    static HRESULT CreateOver(std::vector<CComPtr<IDispatch>> objects, IUnknown** enumerator);
    static HRESULT CreateOver(const AdsLocation& location, std::vector<std::string> names, IUnknown** enumerator);

    HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) override;
    HRESULT Skip(ULONG count) override;
    HRESULT Reset() override;
    HRESULT Clone(IEnumVARIANT** copy) override;

private:
    // The next object, S_FALSE at the end.
    HRESULT Fetch(IDispatch** object);

    std::vector<CComPtr<IDispatch>> m_objects;
    AdsLocation m_location;
    std::vector<std::string> m_names;
    size_t m_next = 0;
};

}  // namespace Adsi
