/*
 * Opens a stored event source, which holds only its path, id and display name, and gives it a
 * binding manager rooted at the source's key. The binding manager returns the bindings collection
 * for one event type. First it checks that the type's id normalizes and that it is listed under
 * the event types of the source type two levels above the source.
 */
#include "platform/smtpsvc/CEventSource.h"

#include "platform/smtpsvc/CEventBinding.h"

namespace SmtpSvc {
namespace {

// The key two levels up: the source type of "...\{type}\Sources\{source}".
std::string SourceTypePath(const std::string& sourcePath)
{
    size_t end = sourcePath.rfind('\\');
    // For "R\T\{t}\Sources\{s}" the first search finds the backslash before {s} and the second the
    // one before Sources, which leaves "R\T\{t}". With fewer than two backslashes, or one only at
    // position 0, the result is empty.
    end = end == std::string::npos || end == 0 ? std::string::npos : sourcePath.rfind('\\', end - 1);
    return end == std::string::npos ? std::string() : sourcePath.substr(0, end);
}

}  // namespace

HRESULT CEventSource::Create(std::string path, std::string id, IEventSource** out)
{
    return OpenEventItem<CEventSource>(std::move(path), std::move(id), out);
}

HRESULT CEventSource::get_BindingManager(IEventBindingManager** manager)
{
    // A new manager is made on each call, holding a copy of this source's path taken under the
    // lock.
    ObjectLock lock(this);
    return CEventBindingManager::Create(m_path, manager);
}

HRESULT CEventBindingManager::Create(std::string sourcePath, IEventBindingManager** out)
{
    CEventBindingManager* manager = nullptr;
    const HRESULT hr = CreateEventObject<CEventBindingManager>(out, &manager);
    if (SUCCEEDED(hr))
        manager->m_sourcePath = std::move(sourcePath);
    return hr;
}

HRESULT CEventBindingManager::get_Bindings(BSTR eventType, IEventBindings** bindings)
{
    if (!bindings)
        return E_POINTER;
    *bindings = nullptr;
    std::string id;
    // Both tests must pass; the error quotes the event type as given rather than its normalized
    // form.
    if (!SeoStore::NormalizeId(std::u16string_view(eventType ? eventType : u"", SysStringLen(eventType)), id) ||
        !SeoStore::KeyExists(SeoStore::Join(SeoStore::Join(SourceTypePath(m_sourcePath), SeoStore::kEventTypes), id)))
        return EventError(E_INVALIDARG,
                          "The event type " + FromBstr(eventType) + " is not one of this source type's events.",
                          IID_IEventBindingManager);
    // Bindings for the type are kept under the source's bindings subkey, in a key named by the
    // normalized id; the collection is not written to the store here.
    return CEventBindings::Create(SeoStore::Join(SeoStore::Join(m_sourcePath, SeoStore::kBindings), id), bindings);
}

}  // namespace SmtpSvc
