// Creating objects by class: first the built-in classes that platform
// libraries register with this process, then the classes registered in the
// registry (HKEY_CURRENT_USER\Software\Classes before HKEY_CLASSES_ROOT),
// whose CLSID\{...}\InprocServer32 names a module that is loaded and asked
// through its DllGetClassObject. A loaded module stays loaded until
// CoFreeUnusedLibraries finds its DllCanUnloadNow answering S_OK.
#pragma once

#include "platform/com/Bstr.h"
#include "platform/com/Unknown.h"

// Class contexts: accepted and ignored (every class is in-process here).
constexpr DWORD CLSCTX_INPROC_SERVER = 0x1;
constexpr DWORD CLSCTX_INPROC_HANDLER = 0x2;
constexpr DWORD CLSCTX_LOCAL_SERVER = 0x4;
constexpr DWORD CLSCTX_REMOTE_SERVER = 0x10;
constexpr DWORD CLSCTX_INPROC = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER;
constexpr DWORD CLSCTX_SERVER = CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;
constexpr DWORD CLSCTX_ALL = CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER | CLSCTX_LOCAL_SERVER | CLSCTX_REMOTE_SERVER;

constexpr DWORD COINIT_MULTITHREADED = 0x0;
constexpr DWORD COINIT_APARTMENTTHREADED = 0x2;

// There are no apartments: these only answer S_OK.
KV_COM_API HRESULT CoInitialize(void* reserved);
KV_COM_API HRESULT CoInitializeEx(void* reserved, DWORD flags);
KV_COM_API void CoUninitialize();

KV_COM_API HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object);
KV_COM_API HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void* serverInfo, REFIID riid, void** object);
// Unloads the loaded class modules whose DllCanUnloadNow answers S_OK.
KV_COM_API void CoFreeUnusedLibraries();

// The class of a ProgID (built-in classes first, then the registry's
// <ProgID>\CLSID); CO_E_CLASSSTRING when there is none.
KV_COM_API HRESULT CLSIDFromProgID(LPCOLESTR progId, CLSID* clsid);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}" or a ProgID.
KV_COM_API HRESULT CLSIDFromString(LPCOLESTR text, CLSID* clsid);
// The registry form with braces, allocated with CoTaskMemAlloc.
KV_COM_API HRESULT StringFromCLSID(REFCLSID clsid, LPOLESTR* text);

KV_COM_API void* CoTaskMemAlloc(SIZE_T size);
KV_COM_API void* CoTaskMemRealloc(void* memory, SIZE_T size);
KV_COM_API void CoTaskMemFree(void* memory);

namespace Com {

// Makes a class of a platform library creatable by CLSID and ProgID (may be
// null) in this process; it takes precedence over the registry.
KV_COM_API void RegisterBuiltInClass(REFCLSID clsid, const char* progId, CreatorFunc creator);
KV_COM_API void UnregisterBuiltInClass(REFCLSID clsid);

// Creates a class of the class module file `modulePath` (ANSI) without
// asking the registry: for a program's own module that lies beside it. The
// module joins the loaded ones (CoFreeUnusedLibraries unloads it alike).
KV_COM_API HRESULT CreateInstanceFromModule(const char* modulePath, REFCLSID clsid, IUnknown* outer, REFIID riid,
                                            void** object);

}  // namespace Com

// What a class module exports (extern "C", default visibility).
using DllGetClassObjectFunc = HRESULT (*)(REFCLSID clsid, REFIID riid, void** object);
using DllCanUnloadNowFunc = HRESULT (*)();
using DllRegisterServerFunc = HRESULT (*)();
