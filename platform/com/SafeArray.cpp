/*
 * One-dimensional safe arrays of bytes and of VARIANTs, kept on the C heap. Creation allocates the
 * header and a zeroed element block and initializes each VARIANT. Destroy refuses while cLocks is
 * not zero, and it clears each VARIANT before freeing. AccessData and UnaccessData raise and lower
 * that count, so every AccessData needs its UnaccessData before the array can be destroyed. Copy
 * builds a new array with the same type and bounds, copying bytes with memcpy and VARIANTs with
 * VariantCopy.
 */
#include "platform/com/SafeArray.h"

#include <cstdlib>
#include <cstring>

#include "platform/com/Variant.h"

namespace {

// Returned by Destroy on a locked array and by the bound queries for any dimension other than 1.
constexpr HRESULT DISP_E_ARRAYISLOCKED = KV_HRESULT(0x8002000Du);
constexpr HRESULT DISP_E_BADINDEX = KV_HRESULT(0x8002000Bu);

}  // namespace

SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements)
{
    if (vt != VT_UI1 && vt != VT_VARIANT)
        return nullptr;
    auto* array = static_cast<SAFEARRAY*>(std::calloc(1, sizeof(SAFEARRAY)));
    if (!array)
        return nullptr;
    array->cDims = 1;
    array->vt = vt;
    array->cbElements = vt == VT_UI1 ? 1 : sizeof(VARIANT);
    array->rgsabound[0] = {elements, lowerBound};
    // At least one element is allocated, so an empty array still gets a non-null pvData; otherwise
    // a null result from calloc(0) would be taken for out of memory.
    array->pvData = std::calloc(elements ? elements : 1, array->cbElements);
    if (!array->pvData) {
        std::free(array);
        return nullptr;
    }
    if (vt == VT_VARIANT)
        for (ULONG i = 0; i < elements; ++i)
            VariantInit(static_cast<VARIANT*>(array->pvData) + i);
    return array;
}

HRESULT SafeArrayDestroy(SAFEARRAY* array)
{
    if (!array)
        return S_OK;
    // A locked array is left untouched and nothing is freed.
    if (array->cLocks)
        return DISP_E_ARRAYISLOCKED;
    if (array->vt == VT_VARIANT)
        for (ULONG i = 0; i < array->rgsabound[0].cElements; ++i)
            VariantClear(static_cast<VARIANT*>(array->pvData) + i);
    std::free(array->pvData);
    std::free(array);
    return S_OK;
}

HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy)
{
    if (!source || !copy)
        return E_INVALIDARG;
    *copy = SafeArrayCreateVector(source->vt, source->rgsabound[0].lLbound, source->rgsabound[0].cElements);
    if (!*copy)
        return E_OUTOFMEMORY;
    if (source->vt == VT_UI1) {
        std::memcpy((*copy)->pvData, source->pvData, source->rgsabound[0].cElements);
        return S_OK;
    }
    for (ULONG i = 0; i < source->rgsabound[0].cElements; ++i) {
        const HRESULT hr = VariantCopy(static_cast<VARIANT*>((*copy)->pvData) + i,
                                       static_cast<const VARIANT*>(source->pvData) + i);
        // The partial copy is destroyed, which clears the elements already copied, and the output
        // is reset to null.
        if (FAILED(hr)) {
            SafeArrayDestroy(*copy);
            *copy = nullptr;
            return hr;
        }
    }
    return S_OK;
}

UINT SafeArrayGetDim(SAFEARRAY* array)
{
    return array ? array->cDims : 0;
}

HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt)
{
    if (!array || !vt)
        return E_INVALIDARG;
    *vt = array->vt;
    return S_OK;
}

HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound;
    return S_OK;
}

HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound)
{
    if (!array || !bound)
        return E_INVALIDARG;
    if (dimension != 1)
        return DISP_E_BADINDEX;
    *bound = array->rgsabound[0].lLbound + static_cast<LONG>(array->rgsabound[0].cElements) - 1;
    return S_OK;
}

HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data)
{
    if (!array || !data)
        return E_INVALIDARG;
    ++array->cLocks;
    *data = array->pvData;
    return S_OK;
}

HRESULT SafeArrayUnaccessData(SAFEARRAY* array)
{
    if (!array)
        return E_INVALIDARG;
    // An Unaccess without a matching Access is rejected, so the count never wraps below zero.
    if (array->cLocks == 0)
        return E_UNEXPECTED;
    --array->cLocks;
    return S_OK;
}
