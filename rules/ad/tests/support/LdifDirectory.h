// Puts the test directory (tests/data/directory.ldif) in place of the
// configured one for the life of the object.
#pragma once

#include <memory>

#include "platform/adsi/AdsFaults.h"
#include "platform/adsi/DirectoryBackends.h"
#include "platform/adsi/LdifBackend.h"

namespace AdTest {

inline constexpr const char* kBaseDn = "DC=corp,DC=example";

class LdifDirectory {
public:
    // Without a global catalog, searches and opens fall back to LDAP.
    explicit LdifDirectory(bool globalCatalog = true)
    {
        Adsi::LdifBackendOptions options;
        options.file = KV_TEST_SOURCE_DIR "/data/directory.ldif";
        options.baseDn = kBaseDn;
        options.domainDnsName = "corp.example";
        options.globalCatalog = globalCatalog;
        Adsi::SetDirectoryBackendForTests(std::make_shared<Adsi::LdifBackend>(options));
    }
    ~LdifDirectory()
    {
        Adsi::ClearFaultsForTests();
        Adsi::SetDirectoryBackendForTests(nullptr);
    }
    LdifDirectory(const LdifDirectory&) = delete;
    LdifDirectory& operator=(const LdifDirectory&) = delete;
};

}  // namespace AdTest
