// The members of a group (IADsGroup::Members), as the group listed them
// when asked.
#pragma once

#include <string>
#include <vector>

#include "platform/adsi/AdsLocation.h"
#include "platform/adsi/Iads.h"
#include "platform/com/ObjectRoot.h"

namespace Adsi {

class CAdsMembersImpl : public CComObjectRootEx<CComMultiThreadModel>, public Com::IDispatchStubImpl<IADsMembers> {
public:
    KV_COM_INTERFACES(IADsMembers, Com::Alias<IDispatch, IADsMembers>)

    static HRESULT Create(const AdsLocation& location, std::vector<std::string> names, IADsMembers** members);

    HRESULT get_Count(LONG* count) override;
    HRESULT get__NewEnum(IUnknown** enumerator) override;

private:
    AdsLocation m_location;
    std::vector<std::string> m_names;
};

}  // namespace Adsi
