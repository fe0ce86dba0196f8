/*
 * Binds an ADsPath with ADsGetObject, passes failures through, and moves the returned IADs into
 * the caller's CComPtr.
 */
#include "rules/ad/OpenADsObject.h"

#include "platform/adsi/AdsApi.h"

HRESULT OpenADsObject(const char16_t* path, CComPtr<IADs>& object)
{
    IADs* opened = nullptr;
    const HRESULT hr = ADsGetObject(path, IID_IADs, reinterpret_cast<void**>(&opened));
    if (FAILED(hr))
        return hr;
    if (!opened)
        return E_FAIL;
    object.Attach(opened);
    return hr;
}
