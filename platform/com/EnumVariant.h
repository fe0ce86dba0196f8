// IEnumVARIANT: walks a collection, handing out its items as VARIANTs.
#pragma once

#include "platform/com/Unknown.h"
#include "platform/com/Variant.h"

struct KV_COM_API IEnumVARIANT : IUnknown {
    // Up to `count` items into `items` (each initialised by the callee);
    // S_FALSE when fewer were left.
    virtual HRESULT Next(ULONG count, VARIANT* items, ULONG* fetched) = 0;
    virtual HRESULT Skip(ULONG count) = 0;
    virtual HRESULT Reset() = 0;
    virtual HRESULT Clone(IEnumVARIANT** copy) = 0;

protected:
    ~IEnumVARIANT() = default;
};
KV_DECLARE_IID(IEnumVARIANT, "{00020404-0000-0000-C000-000000000046}")
