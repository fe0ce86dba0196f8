// The directory's entry points: binding objects by ADsPath, enumerating
// containers, and the memory that directory calls hand out.
//
// Objects are bound against the configured directory (DirectoryConfig.h):
// the identity comes from the configuration, never from the caller, and a
// server or domain named in a path must be one the configuration names.
#pragma once

#include "platform/adsi/AdsError.h"
#include "platform/adsi/Iads.h"

// Binds the object a path names and asks it for `riid`. Paths: see AdsPath.h.
// Failures: E_ADS_BAD_PATHNAME, HRESULT_FROM_WIN32(ERROR_DS_NO_SUCH_OBJECT),
// HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN), E_NOINTERFACE (a user asked for
// IADsGroup), ...
KV_COM_API HRESULT ADsGetObject(LPCWSTR path, REFIID riid, void** object);
// The same; a user name or password is refused (E_ADS_BAD_PARAMETER): the
// configuration names the identity. The flags are accepted.
KV_COM_API HRESULT ADsOpenObject(LPCWSTR path, LPCWSTR userName, LPCWSTR password, DWORD flags, REFIID riid,
                                 void** object);

KV_COM_API HRESULT ADsBuildEnumerator(IADsContainer* container, IEnumVARIANT** enumerator);
KV_COM_API HRESULT ADsEnumerateNext(IEnumVARIANT* enumerator, ULONG count, VARIANT* items, ULONG* fetched);
KV_COM_API HRESULT ADsFreeEnumerator(IEnumVARIANT* enumerator);

// Zero-filled; null when out of memory.
KV_COM_API LPVOID AllocADsMem(DWORD size);
// Frees what a directory call handed out (a column name, an attribute block
// with everything in it). Null is allowed.
KV_COM_API BOOL FreeADsMem(LPVOID memory);
KV_COM_API LPWSTR AllocADsStr(LPCWSTR text);
KV_COM_API BOOL FreeADsStr(LPWSTR text);
