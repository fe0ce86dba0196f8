/*
 * Keeps one reference per service identifier under the object's lock. Lookups hand out a new
 * interface through the service's QueryInterface. Removals move references out of the map so they
 * are released after the lock is dropped.
 */
#include "sink/CServicesContainerImpl.h"

#include <utility>

HRESULT CServicesContainerImpl::AddService(REFGUID serviceId, IUnknown* service)
{
    ObjectLock lock(this);
    // The first registration wins: a duplicate identifier returns S_FALSE and keeps the old
    // service.
    const auto [entry, added] = m_services.try_emplace(serviceId);
    if (!added)
        return S_FALSE;
    entry->second = service;
    return S_OK;
}

HRESULT CServicesContainerImpl::RemoveService(REFGUID serviceId)
{
    CComPtr<IUnknown> removed;
    {
        ObjectLock lock(this);
        const auto entry = m_services.find(serviceId);
        // Removing an unknown identifier still succeeds.
        if (entry == m_services.end())
            return S_OK;
        removed = std::move(entry->second);
        m_services.erase(entry);
    }
    // The service goes away outside the container's lock: its destructor may
    // take its own lock or write to the log.
    return S_OK;
}

HRESULT CServicesContainerImpl::QueryService(REFGUID serviceId, REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    ObjectLock lock(this);
    const auto entry = m_services.find(serviceId);
    // An identifier registered with a null service answers like an unknown one.
    if (entry == m_services.end() || !entry->second)
        return E_NOINTERFACE;
    return entry->second->QueryInterface(iid, out);
}

HRESULT CServicesContainerImpl::RemoveAll()
{
    ServiceMap removed;
    {
        ObjectLock lock(this);
        // The map is emptied under the lock; the services are released when `removed` goes out of
        // scope after it.
        removed.swap(m_services);
    }
    return S_OK;
}
