/*
 * Sets up the application identifier's registry script and its APPID replacement, which
 * registering or unregistering then applies.
 */
#include "admin/CKvOrdzAdminModule.h"

#include "platform/win32/Guid.h"

CKvOrdzAdminModule::CKvOrdzAdminModule() : CComModule(KV_THIS_MODULE, {})
{
    AddRegistryScript(Com::AppIdScript("KvOrdzAdmin", "KvOrdzAdmin"));
    AddReplacement("APPID", Platform::GuidToString(APPID_KvOrdzAdmin));
}

HRESULT CKvOrdzAdminModule::UpdateRegistryAppId(bool doRegister, bool perUser) const
{
    return doRegister ? RegisterServer(perUser) : UnregisterServer(perUser);
}
