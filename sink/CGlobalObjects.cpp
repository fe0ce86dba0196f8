/*
 * Builds the process's services container and fills it from a table of makers. The log service is
 * made first, on its own, so the other makers find it in the container while they run. When the
 * log cannot be made, a log that discards lines takes its place. A maker that fails, by status or
 * by exception, drops only its own service. Destruction writes a shutdown line, then empties the
 * container before releasing it.
 */
#include "sink/CGlobalObjects.h"

#include <array>

#include "platform/com/ObjectRoot.h"
#include "sink/CADQueryResultsetCacheImpl.h"
#include "sink/CDiscardingLogFileImpl.h"
#include "sink/CLogFileImpl.h"
#include "sink/CRemoveOldArchivesImpl.h"
#include "sink/CReplyTextTemplatesImpl.h"
#include "sink/CServicesContainerImpl.h"
#include "sink/CStatisticsFileImpl.h"

namespace {

// The container holds the first reference of a cached object without keeping
// the library loaded; every further reference does.
template <class T>
HRESULT CreateCached(T** result)
{
    CComObjectCached<T>* object = nullptr;
    const HRESULT hr = CComObjectCached<T>::CreateInstance(&object);
    if (FAILED(hr))
        return hr;
    // This is the one reference handed to the caller through `result`.
    object->AddRef();
    *result = object;
    return S_OK;
}

template <class T>
HRESULT CreateService(IServicesContainer* services, IUnknown** service)
{
    T* object = nullptr;
    const HRESULT hr = CreateCached(&object);
    if (FAILED(hr))
        return hr;
    // Checked at compile time: a service with a SetServices member gets the container, and any
    // other is made without it.
    if constexpr (requires { object->SetServices(services); })
        object->SetServices(services);
    // The object's own IUnknown, whatever interfaces it has; the reference
    // of its making goes, the one of the query is the caller's.
    const HRESULT queried = object->InternalQueryInterface(IID_IUnknown, reinterpret_cast<void**>(service));
    // The query added a reference, so dropping the reference from the making leaves exactly one,
    // the caller's.
    if (SUCCEEDED(queried))
        (*service)->Release();
    return queried;
}

// A maker's service, or null when it fails in any way.
CComPtr<IUnknown> MakeService(const CGlobalObjects::ServiceMaker& maker, IServicesContainer* services)
{
    IUnknown* service = nullptr;
    // Exceptions from a maker are swallowed, so one broken service does not stop the container
    // from being built.
    try {
        if (FAILED(maker.create(services, &service)))
            service = nullptr;
    } catch (...) {
        service = nullptr;
    }
    CComPtr<IUnknown> held;
    // Attach takes over the maker's reference without adding another.
    held.Attach(service);
    return held;
}

CComPtr<ILogFile> MakeLogService(std::span<const CGlobalObjects::ServiceMaker> makers,
                                 IServicesContainer* services)
{
    CComPtr<ILogFile> log;
    // Only the first ILogFile maker in the table is used; later ones are ignored here and also
    // skipped by the constructor.
    for (const auto& maker : makers) {
        if (*maker.id == IID_ILogFile) {
            if (const CComPtr<IUnknown> service = MakeService(maker, services))
                service.QueryInterface(&log);
            break;
        }
    }
    if (!log) {
        CDiscardingLogFileImpl* discarding = nullptr;
        if (SUCCEEDED(CreateCached(&discarding)))
            log.Attach(discarding);
    }
    return log;
}

const std::array<CGlobalObjects::ServiceMaker, 5> kDefaultMakers = {{
    {&IID_ILogFile, &CreateService<CLogFileImpl>},
    {&IID_IStatisticsFile, &CreateService<CStatisticsFileImpl>},
    {&IID_IReplyTextTemplates, &CreateService<CReplyTextTemplatesImpl>},
    {&IID_IRemoveOldArchives, &CreateService<CRemoveOldArchivesImpl>},
    {&IID_IADQueryResultsetCache, &CreateService<CADQueryResultsetCacheImpl>},
}};

}  // namespace

std::span<const CGlobalObjects::ServiceMaker> CGlobalObjects::DefaultServiceMakers()
{
    return kDefaultMakers;
}

CGlobalObjects& CGlobalObjects::GetInstance()
{
    // Built once, under the lock C++ puts around a local static; destroyed
    // when the library is unloaded (or at exit).
    static CGlobalObjects instance;
    return instance;
}

CGlobalObjects::CGlobalObjects(std::span<const ServiceMaker> makers)
{
    CServicesContainerImpl* container = nullptr;
    // Without a container, m_container stays null: GetServicesContainer returns null, and the
    // destructor returns at once.
    if (FAILED(CreateCached(&container)))
        return;
    m_container.Attach(container);

    // The log goes in before any other maker runs, so those services can write to it while they
    // are being made.
    if (const CComPtr<ILogFile> log = MakeLogService(makers, m_container))
        m_container->AddService(IID_ILogFile, log);
    for (const auto& maker : makers) {
        if (*maker.id == IID_ILogFile)
            continue;
        if (const CComPtr<IUnknown> service = MakeService(maker, m_container))
            m_container->AddService(*maker.id, service);
    }
}

CGlobalObjects::~CGlobalObjects()
{
    if (!m_container)
        return;
    {
        CComPtr<ILogFile> log;
        // When the query fails, `log` stays null and no shutdown line is written.
        m_container->QueryService(IID_ILogFile, IID_ILogFile, reinterpret_cast<void**>(&log));
        if (log)
            log->WriteInfo("Shutting down global objects container.", 0);
    }
    // RemoveAll comes before Release, so the services go even when other holders of the container
    // still keep it alive.
    m_container->RemoveAll();
    m_container.Release();
}
