/*
 * An IEnumVARIANT that hands out IDispatch objects, either from a ready list or by binding stored
 * names through CAdsObjectImpl::Bind as each one is fetched. Both CreateOver forms go through
 * MakeEnumerator, which creates and fills the object and gives the caller one reference. m_next is
 * the single cursor over whichever list is in use, and Next, Skip, Reset and Clone take the object
 * lock before touching it.
 */
#include "platform/adsi/AdsEnumerator.h"

#include "platform/adsi/AdsFaults.h"
#include "platform/adsi/AdsObject.h"

namespace Adsi {
namespace {

// A new enumerator, filled by `fill`, handed out with one reference.
template <class Fill>
HRESULT MakeEnumerator(IUnknown** enumerator, Fill fill)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    CComObject<CAdsEnumeratorImpl>* created = nullptr;
    const HRESULT hr = CComObject<CAdsEnumeratorImpl>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    fill(*created);
    created->AddRef();
    *enumerator = static_cast<IEnumVARIANT*>(created);
    return S_OK;
}

}  // namespace

HRESULT CAdsEnumeratorImpl::CreateOver(std::vector<CComPtr<IDispatch>> objects, IUnknown** enumerator)
{
    return MakeEnumerator(enumerator, [&](CAdsEnumeratorImpl& created) { created.m_objects = std::move(objects); });
}

HRESULT CAdsEnumeratorImpl::CreateOver(const AdsLocation& location, std::vector<std::string> names,
                                       IUnknown** enumerator)
{
    return MakeEnumerator(enumerator, [&](CAdsEnumeratorImpl& created) {
        created.m_location = location;
        created.m_names = std::move(names);
    });
}

HRESULT CAdsEnumeratorImpl::Fetch(IDispatch** object)
{
    *object = nullptr;
    // The ready list is used whenever it is non-empty; with no names either, the call answers
    // S_FALSE at once.
    if (!m_objects.empty() || m_names.empty()) {
        if (m_next >= m_objects.size())
            return S_FALSE;
        return m_objects[m_next++].CopyTo(object);
    }
    while (m_next < m_names.size()) {
        const HRESULT hr = CAdsObjectImpl::Bind(m_location, m_names[m_next++], IID_IDispatch,
                                                reinterpret_cast<void**>(object));
        // A name whose object no longer exists is passed over. Any other result, success or
        // failure, ends the fetch with the cursor already past that name.
        if (hr != HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT))
            return hr;
    }
    return S_FALSE;
}

HRESULT CAdsEnumeratorImpl::Next(ULONG count, VARIANT* items, ULONG* fetched)
{
    if (fetched)
        *fetched = 0;
    // A batch of more than one needs `fetched` to report how many arrived. Every slot is
    // initialised before the fault check, so an early failure leaves them all empty.
    if (!items || (count > 1 && !fetched))
        return E_POINTER;
    for (ULONG i = 0; i < count; ++i)
        VariantInit(&items[i]);
    if (const HRESULT fault = InjectedFault(AdsCall::EnumeratorNext))
        return fault;
    ObjectLock lock(this);
    ULONG got = 0;
    while (got < count) {
        IDispatch* object = nullptr;
        const HRESULT hr = Fetch(&object);
        if (FAILED(hr)) {
            // On a failed fetch, the objects already placed are released and nothing is returned,
            // although the cursor has moved past them.
            for (ULONG i = 0; i < got; ++i)
                VariantClear(&items[i]);
            return hr;
        }
        if (hr == S_FALSE)
            break;
        items[got].vt = VT_DISPATCH;
        items[got].pdispVal = object;
        ++got;
    }
    if (fetched)
        *fetched = got;
    // A short batch, such as 3 of 5 at the end, gives S_FALSE with *fetched set to 3.
    return got == count ? S_OK : S_FALSE;
}

HRESULT CAdsEnumeratorImpl::Skip(ULONG count)
{
    ObjectLock lock(this);
    // Skip counts names, not bound objects, so a name that Fetch would pass over still counts as
    // one step. With 4 names, m_next at 3 and a count of 2, left is 1, so m_next becomes 4 and the
    // call returns S_FALSE.
    const size_t total = m_objects.empty() ? m_names.size() : m_objects.size();
    const size_t left = total - std::min(m_next, total);
    m_next += std::min<size_t>(count, left);
    return count <= left ? S_OK : S_FALSE;
}

HRESULT CAdsEnumeratorImpl::Reset()
{
    ObjectLock lock(this);
    m_next = 0;
    return S_OK;
}

HRESULT CAdsEnumeratorImpl::Clone(IEnumVARIANT** copy)
{
    if (!copy)
        return E_POINTER;
    *copy = nullptr;
    ObjectLock lock(this);
    IUnknown* created = nullptr;
    // The clone receives a copy of the list or the names and the same cursor, so the two
    // enumerators then advance independently.
    const HRESULT hr = m_objects.empty() ? CreateOver(m_location, m_names, &created) : CreateOver(m_objects, &created);
    if (FAILED(hr))
        return hr;
    auto* enumerator = static_cast<CAdsEnumeratorImpl*>(static_cast<IEnumVARIANT*>(created));
    enumerator->m_next = m_next;
    *copy = enumerator;
    return S_OK;
}

}  // namespace Adsi
