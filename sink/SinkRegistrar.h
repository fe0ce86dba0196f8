// Binding the sink to the SMTP service's post-categorize event through the
// service's event-binding store, and removing those bindings again. Failures
// are raised: Error::KvException texts for what the store lacks, _com_error
// for a failing store call.
#pragma once

#include <vector>

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/SeoInterfaces.h"
#include "platform/win32/CStringT.h"

namespace SinkRegistrar {

// The registrar's numbers of the SMTP service's event types; 4 is the one
// the sink binds to.
constexpr int kPostCategorizeEvent = 4;
constexpr LONG kDefaultPriority = 24575;

// The event category identifier of event type `number`; empty for an
// unknown number.
CStringA GetEventTypeGuid(int number);

// The display names of the SMTP service's sources, in store order.
std::vector<CStringA> EnumerateSmtpInstances();

// The bindings of `eventType` on the source of virtual server `instance`.
CComPtr<IEventBindings> GetSmtpServiceSource(int instance, int eventType);

// Display names compare exactly (case counts).
bool FindBindingByName(IEventBindings* bindings, const CStringA& displayName);
std::vector<CComBSTR> EnumerateSinkBindings(IEventBindings* bindings, const CStringA& displayName);

// Adds the binding on every chosen virtual server that has none of that name
// (one server: number 1; several: those GetSmtpInstances chooses, else 1).
// A rule is written only when it is not empty; priority -1 is the default.
void RegisterSinkBinding(int eventType, const CStringA& displayName, const CStringA& sinkClass, const CStringA& rule,
                         LONG priority);
// Removes every binding of the name from the event type on every virtual
// server, whose numbers are read from the sources' names ("smtpsvc N").
void UnregisterSinkBindings(int eventType, const CStringA& displayName);

}  // namespace SinkRegistrar
