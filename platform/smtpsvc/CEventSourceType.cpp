/*
 * Opens event types and source types as items of the binding store, and gives a source type its
 * event types and its sources as collections. Each collection is opened at the item's path joined
 * with a child key, and `m_path` is read under the object lock.
 */
#include "platform/smtpsvc/CEventSourceType.h"

#include "platform/smtpsvc/CEventSource.h"

namespace SmtpSvc {

HRESULT CEventType::Create(std::string path, std::string id, IEventType** out)
{
    return OpenEventItem<CEventType>(std::move(path), std::move(id), out);
}

HRESULT CEventSourceType::Create(std::string path, std::string id, IEventSourceType** out)
{
    return OpenEventItem<CEventSourceType>(std::move(path), std::move(id), out);
}

HRESULT CEventSourceType::get_EventTypes(IEventTypes** eventTypes)
{
    ObjectLock lock(this);
    return CEventTypes::Create(SeoStore::Join(m_path, SeoStore::kEventTypes), eventTypes);
}

HRESULT CEventSourceType::get_Sources(IEventSources** sources)
{
    ObjectLock lock(this);
    return CEventSources::Create(SeoStore::Join(m_path, SeoStore::kSources), sources);
}

}  // namespace SmtpSvc
