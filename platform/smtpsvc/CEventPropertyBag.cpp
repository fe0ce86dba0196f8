/*
 * Keeps a binding's source properties as an in-memory list in insertion order, with names matched
 * ignoring case. Create moves in the values read from the store. Add accepts only five VARIANT
 * types. Item, Remove and Add find their entry through the same lookup. GetValues returns a copy
 * taken under the lock, for the binding's Save.
 */
#include "platform/smtpsvc/CEventPropertyBag.h"

namespace SmtpSvc {
namespace {

bool IsStorable(VARTYPE type)
{
    // Add accepts only these types; any other, such as VT_R8 or VT_DATE, is rejected.
    return type == VT_I2 || type == VT_I4 || type == VT_UI4 || type == VT_BOOL || type == VT_BSTR;
}

}  // namespace

HRESULT CEventPropertyBag::Create(std::vector<SeoStore::NamedValue> values, IEventPropertyBag** out,
                                  CEventPropertyBag** object)
{
    CEventPropertyBag* created = nullptr;
    const HRESULT hr = CreateEventObject<CEventPropertyBag>(out, &created);
    if (SUCCEEDED(hr))
        created->m_values = std::move(values);
    // On failure *object is set to nullptr, since created stays null.
    if (object)
        *object = created;
    return hr;
}

std::vector<SeoStore::NamedValue> CEventPropertyBag::GetValues()
{
    ObjectLock lock(this);
    // A copy is returned, so the caller can use it after the lock is released.
    return m_values;
}

std::vector<SeoStore::NamedValue>::iterator CEventPropertyBag::Find(const std::string& name)
{
    // This is a linear scan, and the first entry whose name matches is returned.
    for (auto it = m_values.begin(); it != m_values.end(); ++it)
        if (Platform::CompareNoCase<char>(it->name, name) == 0)
            return it;
    return m_values.end();
}

HRESULT CEventPropertyBag::Find(const VARIANT* name, std::vector<SeoStore::NamedValue>::iterator& entry)
{
    // name is dereferenced without a check, so the public methods test it for null first.
    if (name->vt != VT_BSTR)
        return EventError(E_INVALIDARG, "A property is named by a text.", IID_IEventPropertyBag);
    entry = Find(FromBstr(name->bstrVal));
    return entry == m_values.end() ? S_FALSE : S_OK;
}

HRESULT CEventPropertyBag::Item(VARIANT* name, VARIANT* value)
{
    if (!name || !value)
        return E_POINTER;
    // The output is initialized before any lookup, so it is VT_EMPTY when S_FALSE or an error is
    // returned.
    VariantInit(value);
    ObjectLock lock(this);
    std::vector<SeoStore::NamedValue>::iterator entry;
    const HRESULT hr = Find(name, entry);
    return hr == S_OK ? VariantCopy(value, &entry->value) : hr;
}

HRESULT CEventPropertyBag::Name(LONG index, BSTR* name)
{
    if (!name)
        return E_POINTER;
    *name = nullptr;
    ObjectLock lock(this);
    // Indexes are 1-based: with 2 entries, 2 gives the name of m_values[1], and 0 or 3 gives
    // S_FALSE.
    if (index < 1 || static_cast<size_t>(index) > m_values.size())
        return S_FALSE;
    return ToBstr(m_values[static_cast<size_t>(index - 1)].name, name);
}

HRESULT CEventPropertyBag::Add(BSTR name, VARIANT* value)
{
    if (!value)
        return E_POINTER;
    const std::string key = FromBstr(name);
    // A null BSTR converts to an empty name and is refused here.
    if (key.empty())
        return EventError(E_INVALIDARG, "A property needs a name.", IID_IEventPropertyBag);
    if (!IsStorable(value->vt))
        return EventError(E_INVALIDARG, "The property \"" + key + "\" has a type that cannot be stored.",
                          IID_IEventPropertyBag);
    ObjectLock lock(this);
    const auto it = Find(key);
    // A name already present in any case keeps its first spelling and position, and only its value
    // is replaced.
    if (it != m_values.end())
        return it->value.Copy(value);
    // New names go at the end, so the indexes Name uses for earlier entries stay the same.
    m_values.push_back({key, CComVariant(*value)});
    return S_OK;
}

HRESULT CEventPropertyBag::Remove(VARIANT* name)
{
    if (!name)
        return E_POINTER;
    ObjectLock lock(this);
    std::vector<SeoStore::NamedValue>::iterator entry;
    const HRESULT hr = Find(name, entry);
    // Erasing shifts every later entry down one index.
    if (hr == S_OK)
        m_values.erase(entry);
    return hr;
}

HRESULT CEventPropertyBag::get_Count(LONG* count)
{
    if (!count)
        return E_POINTER;
    ObjectLock lock(this);
    *count = static_cast<LONG>(m_values.size());
    return S_OK;
}

}  // namespace SmtpSvc
