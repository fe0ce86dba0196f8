/*
 * Runs the shared DirectoryContract suite against an LdifBackend reading the test directory file,
 * passing each case's global catalog flag through to its options.
 */
#include "platform/adsi/LdifBackend.h"
#include "platform/adsi/tests/DirectoryContract.h"

namespace Adsi {
namespace {

std::shared_ptr<IDirectoryBackend> MakeLdifBackend(bool globalCatalog)
{
    LdifBackendOptions options;
    options.file = TestDirectory::File();
    options.globalCatalog = globalCatalog;
    return std::make_shared<LdifBackend>(options);
}

INSTANTIATE_TEST_SUITE_P(Ldif, DirectoryContract, ::testing::Values(ContractBackend{"Ldif", MakeLdifBackend}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Adsi
