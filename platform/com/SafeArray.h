// One-dimensional safe arrays of bytes (VT_UI1) and of VARIANTs
// (VT_VARIANT): what automation hands out for binary values and lists.
#pragma once

#include "platform/com/Unknown.h"

using VARTYPE = uint16_t;

struct SAFEARRAYBOUND {
    ULONG cElements;
    LONG lLbound;
};

struct SAFEARRAY {
    USHORT cDims;
    USHORT fFeatures;
    VARTYPE vt;  // element type
    ULONG cbElements;
    ULONG cLocks;
    void* pvData;
    SAFEARRAYBOUND rgsabound[1];
};

// Null for an element type other than VT_UI1 and VT_VARIANT, or out of memory.
KV_COM_API SAFEARRAY* SafeArrayCreateVector(VARTYPE vt, LONG lowerBound, ULONG elements);
// Frees the array and what its VARIANT elements own.
KV_COM_API HRESULT SafeArrayDestroy(SAFEARRAY* array);
KV_COM_API HRESULT SafeArrayCopy(SAFEARRAY* source, SAFEARRAY** copy);
KV_COM_API UINT SafeArrayGetDim(SAFEARRAY* array);
KV_COM_API HRESULT SafeArrayGetVartype(SAFEARRAY* array, VARTYPE* vt);
KV_COM_API HRESULT SafeArrayGetLBound(SAFEARRAY* array, UINT dimension, LONG* bound);
KV_COM_API HRESULT SafeArrayGetUBound(SAFEARRAY* array, UINT dimension, LONG* bound);
KV_COM_API HRESULT SafeArrayAccessData(SAFEARRAY* array, void** data);
KV_COM_API HRESULT SafeArrayUnaccessData(SAFEARRAY* array);
