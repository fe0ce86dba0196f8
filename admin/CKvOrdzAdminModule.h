// The program's module object as a COM local server: it serves no class, so
// registering it writes only its application identifier (AppID\{id} named
// "KvOrdzAdmin", and AppID\KvOrdzAdmin pointing at the id) below the
// classes root, or the current user's classes for the per-user forms.
#pragma once

#include "platform/com/ComModule.h"

KV_DEFINE_GUID(APPID_KvOrdzAdmin, "{7BFB07FE-90C4-4A5A-94B6-205575902FC5}");

class KV_COM_LOCAL CKvOrdzAdminModule : public CComModule {
public:
    CKvOrdzAdminModule();

    // Writes (true) or removes the entries; removing keeps the AppID key.
    HRESULT UpdateRegistryAppId(bool doRegister, bool perUser = false) const;
};
