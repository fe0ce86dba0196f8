/*
 * Runs connection tests and the shared DirectoryContract suite against a running slapd fixture
 * whose ports are read from its state folder. MakeSlapdBackend builds an LdapBackend on the plain
 * LDAP port, with the global catalog on GC_PORT or, when not wanted, on the port listed as
 * CLOSED_PORT. The tests cover reconnecting after the server drops an idle connection, simple
 * binds over TLS checked against the fixture's CA, how certificate failures are reported, and
 * failures held in a shared state file until the setting behind them is mended.
 */
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <unistd.h>

#include "platform/adsi/LdapBackend.h"
#include "platform/adsi/tests/DirectoryContract.h"
#include "platform/adsi/tests/SlapdPorts.h"

namespace Adsi {
namespace {

// The ports are read again on each call, so every test sees the fixture's current ports.
std::map<std::string, std::string> SlapdPorts() { return ReadSlapdPorts(KV_SLAPD_STATE_DIR); }

std::shared_ptr<IDirectoryBackend> MakeSlapdBackend(bool globalCatalog)
{
    std::map<std::string, std::string> ports = SlapdPorts();
    // EXPECT rather than ASSERT because the function returns a value; with no port, a backend is
    // still built and its calls fail.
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
    // 2.5 s is longer than the server's one-second idle limit, so the kept connection is dead when
    // the search runs.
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
    // The process id in the folder name keeps runs running at the same time apart.
    const std::string folder = std::filesystem::temp_directory_path() / ("kvadsi-bind-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string passwordFile = folder + "/bind.secret";
    std::ofstream(passwordFile) << "test-secret\n";
    // The password file is made readable and writable by its owner only.
    std::filesystem::permissions(passwordFile, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    DirectoryConfig config;
    config.useLdap = true;
    config.bindMethod = BindMethod::Simple;
    config.bindDn = "CN=svc-mail,OU=Service,DC=corp,DC=example";
    config.passwordFile = passwordFile;
    config.tlsCaFile = KV_SLAPD_STATE_DIR "/tls/ca.pem";
    config.networkTimeoutSeconds = 2;
    config.searchTimeoutSeconds = 3;
    // A zero retry delay means a failed connect does not hold back the backends built after it in
    // this test.
    config.retryDelaySeconds = 0;

    config.ldapUri = "ldaps://127.0.0.1:" + ports["LDAPS_PORT"];
    LdapBackend overLdaps(config);
    std::string root;
    DirectoryStatus status = overLdaps.GetSearchRoot(Provider::Ldap, root);
    EXPECT_FALSE(status.Failed()) << status.message;
    // The search root found over LDAPS must lie in the corp.example domain.
    EXPECT_EQ(DomainOfDn(root), "corp.example");

    config.ldapUri = "ldap://127.0.0.1:" + ports["LDAP_PORT"];
    config.startTls = true;
    LdapBackend overStartTls(config);
    status = overStartTls.Connect(Provider::Ldap);
    EXPECT_FALSE(status.Failed()) << status.message;

    // The same settings with a wrong password must fail as a logon failure, not as a server that
    // is down.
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
    // The library's generic messages must not take the place of the certificate reason.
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
    // A refused connection to CLOSED_PORT must not be reported as a certificate failure.
    EXPECT_EQ(status.message.find("certificate"), std::string::npos) << status.message;
    std::filesystem::remove_all(folder);
}

// A failure noted with one setting does not outlive it: once the setting is
// mended (its value, or the file it names), the next lookup asks the server
// again, in a new process and, for a file mended in place, in the process
// that noted it.
TEST(SlapdConnectionTest, AMendedSettingCountsFromTheNextLookup)
{
    std::map<std::string, std::string> ports = SlapdPorts();
    namespace fs = std::filesystem;
    const std::string folder = fs::temp_directory_path() / ("kvadsi-mended-" + std::to_string(getpid()));
    fs::create_directories(folder);
    const std::string ca = KV_SLAPD_STATE_DIR "/tls/ca.pem";
    // Another CA's certificate: the server's is not signed by it.
    const std::string notTheCa = folder + "/other-ca.pem";
    // openssl must create a self-signed P-256 certificate, valid for two days, in the test folder.
    ASSERT_EQ(std::system(("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes -days 2 "
                           "-subj /CN=Other-CA -keyout '" + folder + "/other-ca.key' -out '" + notTheCa +
                           "' 2>/dev/null").c_str()),
              0);
    const std::string password = folder + "/bind.secret";
    // A copy at a fixed path lets a case change the file's contents while the setting keeps naming
    // the same path.
    const std::string caCopy = folder + "/ca.pem";

    DirectoryConfig sound;
    sound.useLdap = true;
    sound.ldapUri = "ldaps://127.0.0.1:" + ports["LDAPS_PORT"];
    sound.tlsCaFile = ca;
    sound.bindMethod = BindMethod::Simple;
    sound.bindDn = "CN=svc-mail,OU=Service,DC=corp,DC=example";
    sound.passwordFile = password;
    sound.networkTimeoutSeconds = 2;
    sound.searchTimeoutSeconds = 3;
    // The hour-long retry delay and the state file in the test folder hold a noted failure for
    // later backends with the same settings.
    sound.retryDelaySeconds = 3600;
    sound.retryStateFile = folder + "/directory-servers.state";

    auto writePassword = [&](const char* text) {
        std::ofstream(password, std::ios::trunc) << text << "\n";
        fs::permissions(password, fs::perms::owner_read | fs::perms::owner_write);
    };
    struct Case {
        const char* name;
        std::function<void(DirectoryConfig&)> breakIt;
        std::function<void(DirectoryConfig&)> mend;
        bool inPlace;  // the setting's value stays: the file it names is mended
        const char* failure;
    };
    const Case cases[] = {
        {"TlsCaFile names the wrong file", [&](DirectoryConfig& c) { c.tlsCaFile = notTheCa; },
         [&](DirectoryConfig& c) { c.tlsCaFile = ca; }, false, "the server's certificate is not trusted"},
        {"the file of TlsCaFile is the wrong one",
         [&](DirectoryConfig& c) {
             fs::copy_file(notTheCa, caCopy, fs::copy_options::overwrite_existing);
             c.tlsCaFile = caCopy;
         },
         [&](DirectoryConfig&) { fs::copy_file(ca, caCopy, fs::copy_options::overwrite_existing); }, true,
         "the server's certificate is not trusted"},
        {"the password is wrong", [&](DirectoryConfig&) { writePassword("wrong"); },
         [&](DirectoryConfig&) { writePassword("test-secret"); }, true, "Invalid credentials"},
        {"BindDn is wrong", [&](DirectoryConfig& c) { c.bindDn = "CN=nobody,OU=Service,DC=corp,DC=example"; },
         [&](DirectoryConfig& c) { c.bindDn = "CN=svc-mail,OU=Service,DC=corp,DC=example"; }, false,
         "Invalid credentials"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts without a state file and with the right password, so nothing carries
        // over from the case before.
        fs::remove(sound.retryStateFile);
        writePassword("test-secret");
        DirectoryConfig config = sound;
        c.breakIt(config);
        LdapBackend broken(config);
        DirectoryStatus status = broken.Connect(Provider::Ldap);
        ASSERT_TRUE(status.Failed());
        EXPECT_NE(status.message.find(c.failure), std::string::npos) << status.message;
        // While the setting stays, the next process takes the failure over.
        status = LdapBackend(config).Connect(Provider::Ldap);
        // A second backend with unchanged settings reports the held failure and the delay instead
        // of asking the server.
        EXPECT_NE(status.message.find("Not tried again for 3600 s."), std::string::npos) << status.message;

        c.mend(config);
        // After the mend, a new backend connects, so changing the setting or the named file ends
        // the hold.
        status = LdapBackend(config).Connect(Provider::Ldap);
        EXPECT_FALSE(status.Failed()) << status.message;
        // When a file is mended in place, the backend that noted the failure must also connect on
        // its next call.
        if (c.inPlace) {
            status = broken.Connect(Provider::Ldap);
            EXPECT_FALSE(status.Failed()) << status.message;
        }
    }
    fs::remove_all(folder);
}

// Runs the shared contract suite against the live server through MakeSlapdBackend.
INSTANTIATE_TEST_SUITE_P(Slapd, DirectoryContract, ::testing::Values(ContractBackend{"Slapd", MakeSlapdBackend}),
                         [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace Adsi
