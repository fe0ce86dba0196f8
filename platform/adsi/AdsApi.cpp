/*
 * Implements the exported directory entry points on top of the configured backend. A path is
 * parsed into a location (backend, provider, server) and then bound in one of four ways: as a
 * namespace, by SID, by distinguished name, or at the provider's search root. ADsOpenObject
 * refuses credentials and otherwise defers to ADsGetObject. The enumerator helpers wrap a
 * container's _NewEnum and forward Next and Release, with test faults checked at build and at
 * free.
 */
#include "platform/adsi/AdsApi.h"

#include "platform/adsi/AdsFaults.h"
#include "platform/adsi/AdsNamespace.h"
#include "platform/adsi/AdsObject.h"
#include "platform/adsi/AdsPath.h"
#include "platform/adsi/DirectoryBackends.h"

HRESULT ADsGetObject(LPCWSTR path, REFIID riid, void** object)
{
    // The output is cleared before any other check, so every failure path leaves the caller
    // holding null.
    if (!object)
        return E_POINTER;
    *object = nullptr;
    if (!path)
        return E_ADS_BAD_PATHNAME;
    Adsi::AdsPath parsed;
    HRESULT hr = Adsi::ParseAdsPath(path, parsed);
    if (FAILED(hr))
        return hr;
    Adsi::AdsLocation location{Adsi::GetDirectoryBackend(), parsed.provider, parsed.server};
    if (parsed.isNamespace)
        return Adsi::CAdsNamespaceImpl::Bind(location, riid, object);
    // Only servers the configuration names are ever contacted.
    if (!parsed.server.empty() && !location.backend->IsKnownServer(parsed.provider, parsed.server))
        return E_ADS_BAD_PATHNAME;
    if (!parsed.sid.empty())
        return Adsi::CAdsObjectImpl::BindBySid(location, parsed.sid, riid, object);
    // With no DN in the path, the backend's search root for the provider is bound instead; a
    // backend failure is recorded in the thread's error object for riid.
    if (parsed.dn.empty()) {
        std::string root;
        const Adsi::DirectoryStatus status = location.backend->GetSearchRoot(parsed.provider, root);
        if (status.Failed())
            return Adsi::ReportFailure(status, riid);
        return Adsi::CAdsObjectImpl::Bind(location, root, riid, object);
    }
    return Adsi::CAdsObjectImpl::Bind(location, parsed.dn, riid, object);
}

HRESULT ADsOpenObject(LPCWSTR path, LPCWSTR userName, LPCWSTR password, DWORD /*flags*/, REFIID riid, void** object)
{
    if (object)
        *object = nullptr;
    // Null and empty strings both count as absent; any non-empty user name or password fails,
    // however good the path is.
    if ((userName && *userName) || (password && *password))
        return E_ADS_BAD_PARAMETER;
    return ADsGetObject(path, riid, object);
}

HRESULT ADsBuildEnumerator(IADsContainer* container, IEnumVARIANT** enumerator)
{
    if (!enumerator)
        return E_POINTER;
    *enumerator = nullptr;
    if (!container)
        return E_ADS_BAD_PARAMETER;
    if (const HRESULT fault = Adsi::InjectedFault(Adsi::AdsCall::BuildEnumerator))
        return fault;
    IUnknown* unknown = nullptr;
    HRESULT hr = container->get__NewEnum(&unknown);
    if (FAILED(hr))
        return hr;
    if (!unknown)
        return E_FAIL;
    // QueryInterface gives *enumerator its own reference, and the IUnknown from _NewEnum is
    // released either way, so the caller ends up with only that one reference.
    hr = unknown->QueryInterface(IID_IEnumVARIANT, reinterpret_cast<void**>(enumerator));
    unknown->Release();
    return hr;
}

HRESULT ADsEnumerateNext(IEnumVARIANT* enumerator, ULONG count, VARIANT* items, ULONG* fetched)
{
    if (!enumerator)
        return E_ADS_BAD_PARAMETER;
    return enumerator->Next(count, items, fetched);
}

HRESULT ADsFreeEnumerator(IEnumVARIANT* enumerator)
{
    if (!enumerator)
        return E_ADS_BAD_PARAMETER;
    enumerator->Release();
    // The enumerator is released before any injected fault is returned, so a fault set by a test
    // never leaks it.
    return Adsi::InjectedFault(Adsi::AdsCall::FreeEnumerator);
}
