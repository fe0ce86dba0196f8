// Setting up the event system of this SMTP service in a process and in the
// store: the creatable classes, and the source type with its event type and
// one source per virtual server.
#pragma once

#include <vector>

#include "platform/com/Unknown.h"

namespace SmtpSvc {

// Makes CEventManager and CEventUtil creatable (CoCreateInstance) in this process.
KV_COM_API void RegisterEventClasses();
KV_COM_API void UnregisterEventClasses();

// Writes what is missing of the service's source type, its post-categorize
// event type and the sources of `virtualServers`; keeps everything else
// (sources of other virtual servers and all bindings). The first registry
// failure as an HRESULT.
KV_COM_API HRESULT InstallEventSources(const std::vector<int>& virtualServers);

}  // namespace SmtpSvc
