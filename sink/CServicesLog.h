// Lines from one service to the log service of the container that holds it.
// The log is asked for at each line and let go at once: a reference kept by
// a service would keep the sink library loaded (the container's own first
// references do not).
#pragma once

#include "sink/ServiceInterfaces.h"

class CServicesLog {
public:
    // The container owns the service that owns this, so it outlives it; null
    // (the default) writes nothing.
    void SetServices(IServicesContainer* services) { m_services = services; }

    void Info(const char* text, int level) const;
    void Error(const char* text, int level) const;

private:
    IServicesContainer* m_services = nullptr;
};
