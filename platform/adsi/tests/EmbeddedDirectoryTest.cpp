// A process on the embedded directory never loads the directory client
// library (nor the SASL and TLS libraries it brings): this program links the
// directory layer alone.
#include <gtest/gtest.h>
#include <link.h>

#include <string>

#include "platform/adsi/DirectoryBackends.h"
#include "platform/adsi/tests/DirectoryContract.h"

namespace Adsi {
namespace {

// Whether a loaded object's file name holds `name`.
bool IsLoaded(const std::string& name)
{
    struct Search {
        const std::string& name;
        bool found = false;
    } search{name};
    dl_iterate_phdr(
        [](struct dl_phdr_info* info, size_t, void* data) {
            auto* search = static_cast<Search*>(data);
            if (info->dlpi_name && std::string_view(info->dlpi_name).find(search->name) != std::string_view::npos)
                search->found = true;
            return 0;
        },
        &search);
    return search.found;
}

TEST(EmbeddedDirectoryTest, SearchesWithoutLoadingTheClientLibrary)
{
    DirectoryConfig config;
    config.ldifFile = TestDirectory::File();
    const std::shared_ptr<IDirectoryBackend> backend = CreateDirectoryBackend(config);
    SearchRequest request;
    request.filter = "(objectClass=*)";
    std::vector<DirectoryEntry> entries;
    ASSERT_FALSE(backend->Search(Provider::Ldap, request, entries).Failed());
    EXPECT_FALSE(entries.empty());
    for (const char* library : {"libldap", "libsasl2", "libgnutls", "KvAdsLdap"})
        EXPECT_FALSE(IsLoaded(library)) << library;
}

}  // namespace
}  // namespace Adsi
