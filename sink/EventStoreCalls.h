// Small steps over the event-binding store's collections, shared by the
// registrar and the registration log. A failing call is raised as a
// _com_error with the object's error information.
#pragma once

#include "platform/com/ComError.h"
#include "platform/com/ComPtr.h"
#include "platform/com/Variant.h"
#include "platform/win32/WinTypes.h"

namespace EventStoreCalls {

template <class Interface>
void Check(HRESULT hr, Interface* object)
{
    Com::ThrowIfFailed(hr, object, __uuidof(Interface));
}

template <class Collection>
LONG CountOf(Collection* collection)
{
    LONG count = 0;
    Check(collection->get_Count(&count), collection);
    return count;
}

// The item at a 1-based position; null when the store gives none.
template <class Item, class Collection>
CComPtr<Item> ItemAt(Collection* collection, LONG index)
{
    CComVariant position(index);
    CComPtr<Item> item;
    Check(collection->Item(&position, &item), collection);
    return item;
}

}  // namespace EventStoreCalls
