/*
 * Provides the event manager, which hands out the collection of stored source types under the root
 * key, and the utility that makes identifiers. The utility either creates a fresh GUID as text or
 * parses a given GUID and adds an index to its first field.
 */
#include "platform/smtpsvc/CEventManager.h"

#include "platform/smtpsvc/CEventSourceType.h"
#include "platform/win32/Guid.h"

namespace SmtpSvc {

HRESULT CEventManager::get_SourceTypes(IEventSourceTypes** sourceTypes)
{
    // A new collection object is made on each call; it reads the store only when asked.
    return CEventSourceTypes::Create(SeoStore::Join(SeoStore::kRootKey, SeoStore::kSourceTypes), sourceTypes);
}

GUID IndexedGuid(const GUID& guid, LONG index)
{
    GUID indexed = guid;
    // Data1 is an unsigned 32-bit field, so the sum wraps: 0xFFFFFFFF plus 1 gives 0, and a
    // negative index subtracts.
    indexed.Data1 += static_cast<DWORD>(index);
    return indexed;
}

HRESULT CEventUtil::GetNewGUID(BSTR* guid)
{
    if (!guid)
        return E_POINTER;
    *guid = nullptr;
    GUID created;
    const HRESULT hr = CoCreateGuid(&created);
    return FAILED(hr) ? hr : ToBstr(Platform::GuidToString(created), guid);
}

HRESULT CEventUtil::GetIndexedGUID(BSTR guid, LONG index, BSTR* result)
{
    if (!result)
        return E_POINTER;
    *result = nullptr;
    GUID base;
    // A text that does not parse is reported with E_INVALIDARG and the given text.
    if (!Platform::GuidFromString(std::u16string_view(guid ? guid : u"", SysStringLen(guid)), base))
        return EventError(E_INVALIDARG, "\"" + FromBstr(guid) + "\" is not an identifier.", IID_IEventUtil);
    return ToBstr(Platform::GuidToString(IndexedGuid(base, index)), result);
}

}  // namespace SmtpSvc
