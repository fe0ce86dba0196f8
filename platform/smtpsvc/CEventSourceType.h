// A type of event source (the SMTP service) with the event types it fires
// and its sources; and an event type, which has nothing but its name.
#pragma once

#include "platform/smtpsvc/CEventCollectionT.h"
#include "platform/smtpsvc/CEventItemT.h"

namespace SmtpSvc {

class CEventType : public CEventItemT<IEventType> {
public:
    KV_COM_INTERFACES(IEventType, ISupportErrorInfo)

    static HRESULT Create(std::string path, std::string id, IEventType** out);
};

class CEventSourceType : public CEventItemT<IEventSourceType> {
public:
    KV_COM_INTERFACES(IEventSourceType, ISupportErrorInfo)

    static HRESULT Create(std::string path, std::string id, IEventSourceType** out);

    HRESULT get_EventTypes(IEventTypes** eventTypes) override;
    HRESULT get_Sources(IEventSources** sources) override;
};

using CEventTypes = CEventCollectionT<IEventTypes, IEventType, CEventType>;
using CEventSourceTypes = CEventCollectionT<IEventSourceTypes, IEventSourceType, CEventSourceType>;

}  // namespace SmtpSvc
