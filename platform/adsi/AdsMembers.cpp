/*
 * Holds a group's member names and location. The count is the number of stored names. Each
 * _NewEnum builds a fresh enumerator that binds the names lazily and skips members missing at
 * fetch time, so an enumeration can yield fewer objects than get_Count reports.
 */
#include "platform/adsi/AdsMembers.h"

#include "platform/adsi/AdsEnumerator.h"

namespace Adsi {

HRESULT CAdsMembersImpl::Create(const AdsLocation& location, std::vector<std::string> names, IADsMembers** members)
{
    if (!members)
        return E_POINTER;
    *members = nullptr;
    CComObject<CAdsMembersImpl>* created = nullptr;
    const HRESULT hr = CComObject<CAdsMembersImpl>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    created->m_location = location;
    created->m_names = std::move(names);
    created->AddRef();
    *members = created;
    return S_OK;
}

HRESULT CAdsMembersImpl::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    *count = static_cast<LONG>(m_names.size());
    return S_OK;
}

HRESULT CAdsMembersImpl::get__NewEnum(IUnknown** enumerator)
{
    return CAdsEnumeratorImpl::CreateOver(m_location, m_names, enumerator);
}

}  // namespace Adsi
