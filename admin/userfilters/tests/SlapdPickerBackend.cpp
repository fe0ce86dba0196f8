// The pickers' test directory in this program: the slapd fixture serving
// the same entries, reached over LDAP with the configured (anonymous)
// identity.
#include <gtest/gtest.h>

#include "admin/userfilters/tests/PickerTestSupport.h"
#include "platform/adsi/DirectoryBackends.h"
#include "platform/adsi/tests/SlapdPorts.h"

namespace UserFiltersTest {

std::shared_ptr<Adsi::IDirectoryBackend> MakePickerTestBackend()
{
    std::map<std::string, std::string> ports = Adsi::ReadSlapdPorts(KV_SLAPD_STATE_DIR);
    EXPECT_FALSE(ports["LDAP_PORT"].empty()) << "slapd fixture not running";
    Adsi::DirectoryConfig config;
    config.useLdap = true;
    config.ldapUri = "ldap://127.0.0.1:" + ports["LDAP_PORT"];
    config.gcUri = "ldap://127.0.0.1:" + ports["GC_PORT"];
    config.baseDn = "DC=corp,DC=example";
    return Adsi::CreateDirectoryBackend(config);
}

INSTANTIATE_TEST_SUITE_P(Slapd, PickerContractTest, testing::Values("slapd"));

}  // namespace UserFiltersTest
