// The exports of KvOrdzSink.so, the SMTP service's post-categorize sink.
#include "platform/win32/Module.h"
#include "sink/CKvOrdzSinkModule.h"

namespace {

const CKvOrdzSinkModule g_module(KV_THIS_MODULE);

}  // namespace

extern "C" {

KV_COM_API HRESULT DllCanUnloadNow()
{
    return g_module.DllCanUnloadNow();
}

KV_COM_API HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object)
{
    return g_module.DllGetClassObject(clsid, riid, object);
}

KV_COM_API HRESULT DllRegisterServer()
{
    return g_module.DllRegisterServer();
}

KV_COM_API HRESULT DllUnregisterServer()
{
    return g_module.DllUnregisterServer();
}

}  // extern "C"
