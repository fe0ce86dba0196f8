/*
 * Implements the "LDAP:" and "GC:" namespace objects. Bind connects the location's backend and
 * fetches the provider's search root before any object exists, so an unreachable server fails the
 * bind with its error reported. The object answers only its class and path. Enumerating it yields
 * one object for the stored root, created without reading the directory.
 */
#include "platform/adsi/AdsNamespace.h"

#include "platform/adsi/AdsEnumerator.h"
#include "platform/adsi/AdsError.h"
#include "platform/adsi/AdsObject.h"

namespace Adsi {

HRESULT CAdsNamespaceImpl::Bind(const AdsLocation& location, REFIID riid, void** object)
{
    if (!object)
        return E_POINTER;
    *object = nullptr;
    DirectoryStatus status = location.backend->Connect(location.provider);
    std::string root;
    if (!status.Failed())
        status = location.backend->GetSearchRoot(location.provider, root);
    if (status.Failed())
        return ReportFailure(status, riid);
    CComObject<CAdsNamespaceImpl>* created = nullptr;
    HRESULT hr = CComObject<CAdsNamespaceImpl>::CreateInstance(&created);
    if (FAILED(hr))
        return hr;
    created->m_location = location;
    created->m_root = std::move(root);
    // The extra reference keeps the object alive across QueryInterface; if that fails, the
    // matching Release destroys it and object stays null.
    created->AddRef();
    hr = created->QueryInterface(riid, object);
    created->Release();
    return hr;
}

HRESULT CAdsNamespaceImpl::get_Class(BSTR* value)
{
    if (!value)
        return E_POINTER;
    *value = SysAllocString(u"Namespace");
    return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAdsNamespaceImpl::get_ADsPath(BSTR* value)
{
    if (!value)
        return E_POINTER;
    *value = SysAllocString(m_location.provider == Provider::GlobalCatalog ? u"GC:" : u"LDAP:");
    return *value ? S_OK : E_OUTOFMEMORY;
}

HRESULT CAdsNamespaceImpl::Get(BSTR, VARIANT* value)
{
    // The out VARIANT is emptied even though no property is ever returned.
    if (value)
        VariantInit(value);
    return E_ADS_PROPERTY_NOT_SUPPORTED;
}

HRESULT CAdsNamespaceImpl::get__NewEnum(IUnknown** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    CComPtr<IDispatch> root;
    const HRESULT hr = CAdsObjectImpl::Create(m_location, m_root, IID_IDispatch, reinterpret_cast<void**>(&root));
    if (FAILED(hr))
        return hr;
    return CAdsEnumeratorImpl::CreateOver({root}, enumerator);
}

}  // namespace Adsi
