// VARIANT: a typed value as automation passes it. Only the types this system
// uses are known: empty, null, 16/32-bit integers, error codes, booleans
// (VARIANT_BOOL: -1 true, 0 false), BSTR and interface pointers.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/SafeArray.h"
#include "platform/com/Unknown.h"

struct IDispatch;

using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

enum VARENUM : VARTYPE {
    VT_EMPTY = 0,
    VT_NULL = 1,
    VT_I2 = 2,
    VT_I4 = 3,
    VT_BSTR = 8,
    VT_DISPATCH = 9,
    VT_ERROR = 10,
    VT_BOOL = 11,
    VT_VARIANT = 12,
    VT_UNKNOWN = 13,
    VT_UI1 = 17,
    VT_UI4 = 19,
    VT_ARRAY = 0x2000,  // with VT_UI1 or VT_VARIANT: a SAFEARRAY of them
};

struct VARIANT {
    VARTYPE vt;
    WORD wReserved1;
    WORD wReserved2;
    WORD wReserved3;
    union {
        LONG lVal;
        ULONG ulVal;
        SHORT iVal;
        BYTE bVal;
        SCODE scode;
        VARIANT_BOOL boolVal;
        BSTR bstrVal;
        IUnknown* punkVal;
        IDispatch* pdispVal;
        SAFEARRAY* parray;
    };
};
using VARIANTARG = VARIANT;

#define V_VT(v) ((v)->vt)
#define V_I4(v) ((v)->lVal)
#define V_UI4(v) ((v)->ulVal)
#define V_BOOL(v) ((v)->boolVal)
#define V_BSTR(v) ((v)->bstrVal)
#define V_UNKNOWN(v) ((v)->punkVal)
#define V_DISPATCH(v) ((v)->pdispVal)
#define V_ARRAY(v) ((v)->parray)

KV_COM_API void VariantInit(VARIANT* value);
// Frees what the value owns (string, interface reference) and empties it;
// E_INVALIDARG for a type not known here (the value is left as it is).
KV_COM_API HRESULT VariantClear(VARIANT* value);
// Clears `target`, then copies `source` into it (a new string, a new reference).
KV_COM_API HRESULT VariantCopy(VARIANT* target, const VARIANT* source);

// Owns one VARIANT.
class KV_COM_API CComVariant : public VARIANT {
public:
    CComVariant() { VariantInit(this); }
    CComVariant(const VARIANT& other);
    CComVariant(const CComVariant& other) : CComVariant(static_cast<const VARIANT&>(other)) {}
    CComVariant(CComVariant&& other) noexcept;
    CComVariant(LONG value);
    CComVariant(ULONG value);
    CComVariant(bool value);
    CComVariant(const OLECHAR* text);
    explicit CComVariant(const char* ansiText);
    CComVariant(IUnknown* object);
    CComVariant(IDispatch* object);
    ~CComVariant() { VariantClear(this); }

    CComVariant& operator=(const CComVariant& other);
    CComVariant& operator=(CComVariant&& other) noexcept;

    HRESULT Clear() { return VariantClear(this); }
    HRESULT Copy(const VARIANT* source) { return VariantCopy(this, source); }
    // Hands the value over to `target` (which is cleared first); this one is empty after.
    HRESULT Detach(VARIANT* target);
    // Takes over `source`'s value; `source` is empty after.
    HRESULT Attach(VARIANT* source);
};
