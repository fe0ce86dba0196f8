// The directory interfaces: objects bound by ADsPath answer IADs (and
// IADsGroup when they are groups), IDirectorySearch and IDirectoryObject;
// the namespaces "LDAP:" and "GC:" answer IADsContainer; ADSystemInfo tells
// the domain. Dual interfaces keep their IDispatch slots (stubs here).
#pragma once

#include "platform/adsi/AdsTypes.h"
#include "platform/com/Dispatch.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/Variant.h"

struct KV_COM_API IADs : IDispatch {
    // The object's most specific class ("user", "group", "computer", ...).
    virtual HRESULT get_Class(BSTR* value) = 0;
    virtual HRESULT get_ADsPath(BSTR* value) = 0;
    // One attribute: a string as VT_BSTR, an integer as VT_I4, a boolean as
    // VT_BOOL, an octet string as VT_ARRAY | VT_UI1, several values as
    // VT_ARRAY | VT_VARIANT; E_ADS_PROPERTY_NOT_FOUND when it has none.
    virtual HRESULT Get(BSTR name, VARIANT* value) = 0;

protected:
    ~IADs() = default;
};
KV_DECLARE_IID(IADs, "{FD8256D0-FD15-11CE-ABC4-02608C9E7553}")

struct KV_COM_API IADsContainer : IDispatch {
    // An IEnumVARIANT over the children (VT_DISPATCH objects).
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;

protected:
    ~IADsContainer() = default;
};
KV_DECLARE_IID(IADsContainer, "{001677D0-FD16-11CE-ABC4-02608C9E7553}")

struct KV_COM_API IADsMembers : IDispatch {
    virtual HRESULT get_Count(LONG* count) = 0;
    // An IEnumVARIANT over the members (VT_DISPATCH objects answering IADs).
    virtual HRESULT get__NewEnum(IUnknown** enumerator) = 0;

protected:
    ~IADsMembers() = default;
};
KV_DECLARE_IID(IADsMembers, "{451A0030-72EC-11CF-B03B-00AA006E0975}")

struct KV_COM_API IADsGroup : IADs {
    virtual HRESULT Members(IADsMembers** members) = 0;

protected:
    ~IADsGroup() = default;
};
KV_DECLARE_IID(IADsGroup, "{27636B00-410F-11CF-B1FF-02608C9E7553}")

struct KV_COM_API IADsADSystemInfo : IDispatch {
    virtual HRESULT get_DomainDNSName(BSTR* value) = 0;

protected:
    ~IADsADSystemInfo() = default;
};
KV_DECLARE_IID(IADsADSystemInfo, "{5BB11929-AFD1-11D2-9CB9-0000F87A369E}")

// Created with CoCreateInstance (ProgID "ADSystemInfo").
KV_DEFINE_GUID(CLSID_ADSystemInfo, "{50B6327F-AFD1-11D2-9CB9-0000F87A369E}");

struct KV_COM_API IDirectorySearch : IUnknown {
    // Understood: search scope, size limit; time limit, page size, referral
    // chasing, asynchronous and caching are accepted and change nothing.
    // Others are marked ADS_STATUS_INVALID_SEARCHPREF (S_ADS_ERRORSOCCURRED).
    virtual HRESULT SetSearchPreference(PADS_SEARCHPREF_INFO preferences, DWORD count) = 0;
    // Runs the search below this object. names null or count (DWORD)-1: all
    // attributes.
    virtual HRESULT ExecuteSearch(LPWSTR filter, LPWSTR* names, DWORD count, PADS_SEARCH_HANDLE handle) = 0;
    // S_ADS_NOMORE_ROWS after the last row.
    virtual HRESULT GetFirstRow(ADS_SEARCH_HANDLE handle) = 0;
    virtual HRESULT GetNextRow(ADS_SEARCH_HANDLE handle) = 0;
    // The next column of the current row (freed with FreeADsMem);
    // S_ADS_NOMORE_COLUMNS and null after the last.
    virtual HRESULT GetNextColumnName(ADS_SEARCH_HANDLE handle, LPWSTR* name) = 0;
    // E_ADS_COLUMN_NOT_SET when the row has no such column.
    virtual HRESULT GetColumn(ADS_SEARCH_HANDLE handle, LPWSTR name, PADS_SEARCH_COLUMN column) = 0;
    virtual HRESULT FreeColumn(PADS_SEARCH_COLUMN column) = 0;
    virtual HRESULT CloseSearchHandle(ADS_SEARCH_HANDLE handle) = 0;

protected:
    ~IDirectorySearch() = default;
};
KV_DECLARE_IID(IDirectorySearch, "{109BA8EC-92F0-11D0-A790-00C04FD8D5A8}")

struct KV_COM_API IDirectoryObject : IUnknown {
    // The attributes the object has among `names` (count (DWORD)-1: all), in
    // one block freed with FreeADsMem; null and 0 when it has none of them.
    virtual HRESULT GetObjectAttributes(LPWSTR* names, DWORD count, PADS_ATTR_INFO* attributes,
                                        DWORD* returned) = 0;

protected:
    ~IDirectoryObject() = default;
};
KV_DECLARE_IID(IDirectoryObject, "{E798DE2C-22E4-11D0-84FE-00C04FD8D503}")
