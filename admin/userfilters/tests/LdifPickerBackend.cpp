// The pickers' test directory in this program: the LDIF file.
#include "admin/userfilters/tests/PickerTestSupport.h"
#include "platform/adsi/DirectoryBackends.h"

namespace UserFiltersTest {

std::shared_ptr<Adsi::IDirectoryBackend> MakePickerTestBackend()
{
    Adsi::DirectoryConfig config;
    config.ldifFile = AdminTest::kData + "/directory.ldif";
    config.baseDn = "DC=corp,DC=example";
    return Adsi::CreateDirectoryBackend(config);
}

INSTANTIATE_TEST_SUITE_P(Ldif, PickerContractTest, testing::Values("ldif"));

}  // namespace UserFiltersTest
