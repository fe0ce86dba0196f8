// A collection of the event-binding store: the subkeys of one key, each an
// item named by its identifier, in the registry's order.
#pragma once

#include <string>
#include <vector>

#include "platform/smtpsvc/CEventItemT.h"
#include "platform/win32/Guid.h"

namespace SmtpSvc {

// `ItemClass::Create(path, id, item)` opens (or, for a new id, starts) one item.
template <class CollectionInterface, class ItemInterface, class ItemClass>
class CEventCollectionT : public CComObjectRootEx<CComMultiThreadModel>,
                          public CollectionInterface,
                          public CEventErrorInfo {
public:
    KV_COM_INTERFACES(CollectionInterface, ISupportErrorInfo)

    static HRESULT Create(std::string path, CollectionInterface** out)
    {
        CEventCollectionT* object = nullptr;
        const HRESULT hr = CreateEventObject<CEventCollectionT>(out, &object);
        // The path is set only on success; on failure the caller gets the failing HRESULT with
        // *out cleared.
        if (SUCCEEDED(hr))
            object->m_path = std::move(path);
        return hr;
    }

    HRESULT get_Count(LONG* count) override
    {
        if (!count)
            return E_POINTER;
        std::vector<std::string> names;
        // The store is listed on every call, so the count follows keys added or removed by other
        // objects.
        const LONG status = SeoStore::ListKeys(m_path, names);
        if (status != ERROR_SUCCESS)
            return EventStoreError(status, m_path, Iid());
        *count = static_cast<LONG>(names.size());
        return S_OK;
    }

    HRESULT Item(VARIANT* index, ItemInterface** item) override
    {
        if (!index || !item)
            return E_POINTER;
        *item = nullptr;
        std::string name;
        const HRESULT hr = Find(*index, name);
        // S_FALSE from Find, meaning no such item, is passed on with *item left null.
        if (hr != S_OK)
            return hr;
        return ItemClass::Create(SeoStore::Join(m_path, name), name, item);
    }

    HRESULT Add(BSTR id, ItemInterface** item) override
    {
        if (!item)
            return E_POINTER;
        *item = nullptr;
        std::string name;
        // A null BSTR has length 0 too, so both null and empty ids get a fresh GUID as the name.
        if (SysStringLen(id) == 0) {
            GUID guid;
            const HRESULT hr = CoCreateGuid(&guid);
            if (FAILED(hr))
                return hr;
            name = Platform::GuidToString(guid);
        } else if (!SeoStore::NormalizeId(std::u16string_view(id, SysStringLen(id)), name)) {
            return EventError(E_INVALIDARG, "\"" + FromBstr(id) + "\" is not an identifier.", Iid());
        }
        // An id that is already stored opens that item; a new one starts an item that exists in
        // the store only after its Save.
        return ItemClass::Create(SeoStore::Join(m_path, name), name, item);
    }

    HRESULT Remove(VARIANT* index) override
    {
        if (!index)
            return E_POINTER;
        std::string name;
        const HRESULT hr = Find(*index, name);
        if (hr != S_OK)
            return hr;
        // The item's key goes first, and only on success is its parent pruned.
        const LONG status = SeoStore::DeleteKey(SeoStore::Join(m_path, name));
        if (status != ERROR_SUCCESS)
            return EventStoreError(status, m_path, Iid());
        // A collection left empty goes with its last item.
        SeoStore::PruneEmptyKeys(m_path);
        return S_OK;
    }

private:
    // Every error of the collection is tagged with the collection's own interface.
    static const IID& Iid() { return __uuidof(CollectionInterface); }

    // The stored name of the item an index or identifier names; S_FALSE when
    // there is none.
    HRESULT Find(const VARIANT& index, std::string& name)
    {
        std::vector<std::string> names;
        const LONG status = SeoStore::ListKeys(m_path, names);
        if (status != ERROR_SUCCESS)
            return EventStoreError(status, m_path, Iid());
        // Numbers are 1-based positions in the listed order: with 3 keys, 1 picks names[0], 3
        // picks names[2], and 0 or 4 give S_FALSE.
        if (index.vt == VT_I4 || index.vt == VT_I2) {
            const LONG position = index.vt == VT_I4 ? index.lVal : index.iVal;
            if (position < 1 || static_cast<size_t>(position) > names.size())
                return S_FALSE;
            name = names[static_cast<size_t>(position - 1)];
            return S_OK;
        }
        // Any other type, such as a double, is rejected instead of being converted.
        if (index.vt != VT_BSTR)
            return EventError(E_INVALIDARG, "An item is named by a number or an identifier.", Iid());
        std::string id;
        // A null BSTR is read as empty text; a text that does not normalize is reported as not
        // found, not as an error.
        if (!SeoStore::NormalizeId(std::u16string_view(index.bstrVal ? index.bstrVal : u"", SysStringLen(index.bstrVal)),
                                   id))
            return S_FALSE;
        // Matching ignores case, and name receives the stored spelling, so the joined path names
        // the key as it is stored.
        for (const std::string& stored : names)
            if (Platform::CompareNoCase<char>(stored, id) == 0) {
                name = stored;
                return S_OK;
            }
        return S_FALSE;
    }

    std::string m_path;
};

}  // namespace SmtpSvc
