// Identifiers the SMTP service publishes for its event sources.
#pragma once

#include "platform/com/Unknown.h"

// The service's source type, and the base from which the source of virtual
// server N is derived (IEventUtil::GetIndexedGUID(base, N)).
KV_DEFINE_GUID(GUID_SmtpSvcSourceType, "{FB65C4DC-E468-11D1-AA67-00C04FA345F6}");
KV_DEFINE_GUID(GUID_SmtpSvcSourceBase, "{1B3C0666-E470-11D1-AA67-00C04FA345F6}");
// The post-categorize transport event, the one event this service fires.
KV_DEFINE_GUID(CATID_SMTP_TRANSPORT_POSTCATEGORIZE, "{76719654-05A6-11D2-9DFD-00C04FA322BA}");

// A binding's "Priority" when it has none (lower runs first).
constexpr LONG kDefaultBindingPriority = 24575;
