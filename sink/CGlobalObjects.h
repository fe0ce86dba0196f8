// The process-wide owner of the services container: built on first use, it
// makes every service once and registers it under its interface identifier;
// it empties the container when the sink library is unloaded.
#pragma once

#include <span>

#include "platform/com/ComPtr.h"
#include "sink/ServiceInterfaces.h"

class CGlobalObjects {
public:
    // Makes one service with one reference for the caller. `services` is the
    // container it goes into, whose log takes the lines a service writes.
    using ServiceCreator = HRESULT (*)(IServicesContainer* services, IUnknown** service);
    struct ServiceMaker {
        const IID* id;
        ServiceCreator create;
    };

    // The log service first, then statistics, reply patterns, archive
    // clean-up and the directory cache.
    static std::span<const ServiceMaker> DefaultServiceMakers();

    // The instance of the process, made on the first call (thread-safe) and
    // destroyed when the library unloads. Service constructors must not call
    // it: they run while it is being built.
    static CGlobalObjects& GetInstance();

    // Makes and registers the services of `makers`, in order. A service that
    // cannot be made is left out: the container answers that it is absent.
    // The log service (ILogFile) is always there: when the maker for it fails,
    // or there is none, a log that discards lines stands in.
    explicit CGlobalObjects(std::span<const ServiceMaker> makers = DefaultServiceMakers());
    CGlobalObjects(const CGlobalObjects&) = delete;
    CGlobalObjects& operator=(const CGlobalObjects&) = delete;
    // Writes the shutdown line to the log, then releases every service.
    virtual ~CGlobalObjects();

    // A new reference to the container.
    CComPtr<IServicesContainer> GetServicesContainer() const { return m_container; }

private:
    CComPtr<IServicesContainer> m_container;
};
