/*
 * Exposes a memory archive as a minimal COM object that the directory cache can write into.
 */
#include "rules/ad/CSimpleByteArrayImpl.h"

namespace AD {

CSimpleByteArrayImpl::CSimpleByteArrayImpl() = default;
CSimpleByteArrayImpl::~CSimpleByteArrayImpl() = default;

HRESULT CSimpleByteArrayImpl::QueryInterface(REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    // Only IUnknown and ISimpleByteArray are served; both return the same pointer with one added
    // reference.
    if (riid == IID_IUnknown || riid == IID_ISimpleByteArray) {
        *object = static_cast<ISimpleByteArray*>(this);
        AddRef();
        return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
}

HRESULT CSimpleByteArrayImpl::Append(const BYTE* data, int size)
{
    // A zero or negative size appends nothing and succeeds, even when data is null.
    if (size <= 0)
        return S_OK;
    if (!data)
        return E_POINTER;
    return Write(data, static_cast<DWORD>(size)) ? S_OK : E_OUTOFMEMORY;
}

}  // namespace AD
