// The export of KvAdsLdap.so.
#include "platform/adsi/LdapBackend.h"
#include "platform/adsi/LdapBackendModule.h"

extern "C" __attribute__((visibility("default"))) Adsi::IDirectoryBackend* KvCreateLdapBackend(
    const Adsi::DirectoryConfig* config)
{
    try {
        return config ? new Adsi::LdapBackend(*config) : nullptr;
    } catch (...) {
        return nullptr;
    }
}
