#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "platform/adsi/LdapBackend.h"
#include "platform/adsi/tests/DirectoryContract.h"
#include "platform/adsi/tests/SlapdPorts.h"

namespace Adsi {
namespace {

std::map<std::string, std::string> SlapdPorts() { return ReadSlapdPorts(KV_SLAPD_STATE_DIR); }

std::shared_ptr<IDirectoryBackend> MakeSlapdBackend(bool globalCatalog)
{
    std::map<std::string, std::string> ports = SlapdPorts();
    EXPECT_FALSE(ports["LDAP_PORT"].empty()) << "slapd fixture not running";
    DirectoryConfig config;
    config.useLdap = true;
    config.ldapUri = "ldap://127.0.0.1:" + ports["LDAP_PORT"];
    config.gcUri = "ldap://127.0.0.1:" + ports[globalCatalog ? "GC_PORT" : "CLOSED_PORT"];
    config.networkTimeoutSeconds = 2;
    config.searchTimeoutSeconds = 3;
    return std::make_shared<LdapBackend>(config);
}

// The server drops idle connections after a second: the next call finds the
// kept connection dead and connects again, once, without failing.
TEST(SlapdConnectionTest, ReconnectsWhenTheServerDroppedTheConnection)
{
    std::shared_ptr<IDirectoryBackend> backend = MakeSlapdBackend(true);
    ASSERT_FALSE(backend->Connect(Provider::Ldap).Failed());
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    SearchRequest request;
    request.base = "DC=corp,DC=example";
    request.filter = "(mail=john.smith@corp.example)";
    std::vector<DirectoryEntry> entries;
    const DirectoryStatus status = backend->Search(Provider::Ldap, request, entries);
    EXPECT_FALSE(status.Failed()) << status.message;
    EXPECT_EQ(entries.size(), 1u);
}

// A password goes to the server only over TLS, and only to a server whose
// certificate the configured CA signed.
TEST(SlapdConnectionTest, SimpleBindOverCheckedTls)
{
    std::map<std::string, std::string> ports = SlapdPorts();
    const std::string folder = std::filesystem::temp_directory_path() / ("kvadsi-bind-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string passwordFile = folder + "/bind.secret";
    std::ofstream(passwordFile) << "test-secret\n";
    std::filesystem::permissions(passwordFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    DirectoryConfig config;
    config.useLdap = true;
    config.bindMethod = BindMethod::Simple;
    config.bindDn = "CN=svc-mail,OU=Service,DC=corp,DC=example";
    config.passwordFile = passwordFile;
    config.tlsCaFile = KV_SLAPD_STATE_DIR "/tls/ca.pem";
    config.networkTimeoutSeconds = 2;
    config.searchTimeoutSeconds = 3;
    config.retryDelaySeconds = 0;

    config.ldapUri = "ldaps://127.0.0.1:" + ports["LDAPS_PORT"];
    LdapBackend overLdaps(config);
    std::string root;
    DirectoryStatus status = overLdaps.GetSearchRoot(Provider::Ldap, root);
    EXPECT_FALSE(status.Failed()) << status.message;
    EXPECT_EQ(DomainOfDn(root), "corp.example");

    config.ldapUri = "ldap://127.0.0.1:" + ports["LDAP_PORT"];
    config.startTls = true;
    LdapBackend overStartTls(config);
    status = overStartTls.Connect(Provider::Ldap);
    EXPECT_FALSE(status.Failed()) << status.message;

    std::ofstream(passwordFile, std::ios::trunc) << "wrong\n";
    LdapBackend wrongPassword(config);
    EXPECT_EQ(wrongPassword.Connect(Provider::Ldap).hr, HRESULT_FROM_WIN32(ERROR_LOGON_FAILURE));

    // Without the test CA the server's certificate is not trusted.
    std::ofstream(passwordFile, std::ios::trunc) << "test-secret\n";
    config.tlsCaFile.clear();
    config.startTls = false;
    config.ldapUri = "ldaps://127.0.0.1:" + ports["LDAPS_PORT"];
    LdapBackend untrusted(config);
    status = untrusted.Connect(Provider::Ldap);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN)) << status.message;
    // Named as what it is, not as a server that cannot be reached.
    EXPECT_NE(status.message.find("the server's certificate is not trusted"), std::string::npos) << status.message;
    EXPECT_EQ(status.message.find("Can't contact"), std::string::npos) << status.message;
    EXPECT_EQ(status.message.find("unknown error code"), std::string::npos) << status.message;
    config.ldapUri = "ldap://127.0.0.1:" + ports["LDAP_PORT"];
    config.startTls = true;
    LdapBackend untrustedStartTls(config);
    status = untrustedStartTls.Connect(Provider::Ldap);
    EXPECT_NE(status.message.find("the server's certificate is not trusted"), std::string::npos) << status.message;
    // A server that is not there is not a certificate failure.
    config.ldapUri = "ldaps://127.0.0.1:" + ports["CLOSED_PORT"];
    config.startTls = false;
    LdapBackend closed(config);
    status = closed.Connect(Provider::Ldap);
    EXPECT_EQ(status.message.find("certificate"), std::string::npos) << status.message;
    std::filesystem::remove_all(folder);
}

INSTANTIATE_TEST_SUITE_P(Slapd, DirectoryContract, ::testing::Values(ContractBackend{"Slapd", MakeSlapdBackend}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Adsi
