/*
 * Implements the VARIANT helpers and the CComVariant owner built on them. VariantClear frees the
 * string, interface reference or SAFEARRAY that a value owns, then resets the value. VariantCopy
 * clears the target and then duplicates whatever the source owns. The CComVariant moves copy a
 * value's bits and reset the giver, so each resource keeps a single owner. Both helpers refuse any
 * tag that IsKnownType does not list, before changing anything.
 */
#include "platform/com/Variant.h"

#include <cstring>

#include "platform/com/Dispatch.h"

namespace {

// Lists the only tags the helpers accept. VT_ARRAY counts only when combined with VT_UI1 or
// VT_VARIANT: 0x2000|17 passes, but VT_ARRAY with any other element type is rejected.
bool IsKnownType(VARTYPE type)
{
    switch (type) {
    case VT_EMPTY:
    case VT_NULL:
    case VT_I2:
    case VT_I4:
    case VT_BSTR:
    case VT_DISPATCH:
    case VT_ERROR:
    case VT_BOOL:
    case VT_UNKNOWN:
    case VT_UI1:
    case VT_UI4:
    case VT_ARRAY | VT_UI1:
    case VT_ARRAY | VT_VARIANT:
        return true;
    default:
        return false;
    }
}

}  // namespace

void VariantInit(VARIANT* value)
{
    if (!value)
        return;
    // Zeroes the whole union, so a later clear of this VT_EMPTY value finds no stale pointer.
    std::memset(static_cast<void*>(value), 0, sizeof(VARIANT));
    value->vt = VT_EMPTY;
}

HRESULT VariantClear(VARIANT* value)
{
    if (!value)
        return E_INVALIDARG;
    // Checked before anything is freed, so an unknown tag leaves the value untouched.
    if (!IsKnownType(value->vt))
        return E_INVALIDARG;
    if (value->vt == VT_BSTR)
        SysFreeString(value->bstrVal);
    else if (value->vt == VT_UNKNOWN && value->punkVal)
        value->punkVal->Release();
    else if (value->vt == VT_DISPATCH && value->pdispVal)
        value->pdispVal->Release();
    else if ((value->vt & VT_ARRAY) && value->parray) {
        // A failing destroy returns before VariantInit, so the value still holds its array.
        const HRESULT hr = SafeArrayDestroy(value->parray);
        if (FAILED(hr))
            return hr;
    }
    VariantInit(value);
    return S_OK;
}

HRESULT VariantCopy(VARIANT* target, const VARIANT* source)
{
    // The source tag is checked before the target is cleared, so a rejected copy leaves the target
    // as it was.
    if (!target || !source || !IsKnownType(source->vt))
        return E_INVALIDARG;
    // Self-copy returns early, because clearing first would free the very string or reference
    // about to be copied.
    if (target == source)
        return S_OK;
    const HRESULT cleared = VariantClear(target);
    if (FAILED(cleared))
        return cleared;
    // The bitwise copy brings over the tag and any scalar. Until the branches below replace or
    // re-reference it, the pointer is shared with the source.
    std::memcpy(static_cast<void*>(target), source, sizeof(VARIANT));
    if (source->vt == VT_BSTR && source->bstrVal) {
        target->bstrVal = SysAllocStringLen(source->bstrVal, SysStringLen(source->bstrVal));
        // On failure the target is reset rather than left pointing at the source's string, which
        // it does not own.
        if (!target->bstrVal) {
            VariantInit(target);
            return E_OUTOFMEMORY;
        }
    } else if (source->vt == VT_UNKNOWN && source->punkVal) {
        source->punkVal->AddRef();
    } else if (source->vt == VT_DISPATCH && source->pdispVal) {
        source->pdispVal->AddRef();
    } else if ((source->vt & VT_ARRAY) && source->parray) {
        // SafeArrayCopy overwrites the shared array pointer with a new copy. On failure the target
        // is emptied for the same reason as in the string case.
        const HRESULT hr = SafeArrayCopy(source->parray, &target->parray);
        if (FAILED(hr)) {
            VariantInit(target);
            return hr;
        }
    }
    return S_OK;
}

CComVariant::CComVariant(const VARIANT& other)
{
    // Initialised first, so the clear inside VariantCopy sees VT_EMPTY rather than uninitialised
    // memory.
    VariantInit(this);
    VariantCopy(this, &other);
}

CComVariant::CComVariant(CComVariant&& other) noexcept
{
    std::memcpy(static_cast<void*>(static_cast<VARIANT*>(this)), static_cast<VARIANT*>(&other), sizeof(VARIANT));
    // Resetting the source keeps its destructor from freeing what now belongs to this object.
    VariantInit(&other);
}

CComVariant::CComVariant(LONG value)
{
    VariantInit(this);
    vt = VT_I4;
    lVal = value;
}

CComVariant::CComVariant(ULONG value)
{
    VariantInit(this);
    vt = VT_UI4;
    ulVal = value;
}

CComVariant::CComVariant(bool value)
{
    VariantInit(this);
    vt = VT_BOOL;
    boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
}

CComVariant::CComVariant(const OLECHAR* text)
{
    VariantInit(this);
    vt = VT_BSTR;
    // For null text SysAllocString gives null, which yields a VT_BSTR holding a null string.
    bstrVal = SysAllocString(text);
}

CComVariant::CComVariant(const char* ansiText)
{
    VariantInit(this);
    vt = VT_BSTR;
    bstrVal = CComBSTR(ansiText).Detach();
}

CComVariant::CComVariant(IUnknown* object)
{
    VariantInit(this);
    vt = VT_UNKNOWN;
    punkVal = object;
    if (object)
        object->AddRef();
}

CComVariant::CComVariant(IDispatch* object)
{
    VariantInit(this);
    vt = VT_DISPATCH;
    pdispVal = object;
    if (object)
        object->AddRef();
}

CComVariant& CComVariant::operator=(const CComVariant& other)
{
    if (this != &other)
        VariantCopy(this, &other);
    return *this;
}

CComVariant& CComVariant::operator=(CComVariant&& other) noexcept
{
    if (this != &other) {
        // The old value is released before it is overwritten, and `other` is reset afterwards so
        // the moved value has one owner.
        VariantClear(this);
        std::memcpy(static_cast<void*>(static_cast<VARIANT*>(this)), static_cast<VARIANT*>(&other), sizeof(VARIANT));
        VariantInit(&other);
    }
    return *this;
}

HRESULT CComVariant::Detach(VARIANT* target)
{
    if (!target)
        return E_POINTER;
    // The target is cleared first so what it held is freed rather than overwritten; if that fails,
    // nothing moves.
    const HRESULT cleared = VariantClear(target);
    if (FAILED(cleared))
        return cleared;
    std::memcpy(static_cast<void*>(target), static_cast<VARIANT*>(this), sizeof(VARIANT));
    VariantInit(this);
    return S_OK;
}

HRESULT CComVariant::Attach(VARIANT* source)
{
    if (!source)
        return E_INVALIDARG;
    // This object's own value is freed before it is replaced. A failing clear returns with
    // `source` still holding its value.
    const HRESULT cleared = Clear();
    if (FAILED(cleared))
        return cleared;
    std::memcpy(static_cast<void*>(static_cast<VARIANT*>(this)), source, sizeof(VARIANT));
    VariantInit(source);
    return S_OK;
}
