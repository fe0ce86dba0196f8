#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/adsi/BindSecret.h"
#include "platform/adsi/LdapBackend.h"

namespace Adsi {
namespace {

// A loopback port that accepts connections into its backlog and never
// answers: a directory server that hangs.
class SilentServer {
public:
    SilentServer()
    {
        m_socket = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(m_socket, 8);
        socklen_t length = sizeof address;
        getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
    }
    ~SilentServer() { close(m_socket); }
    int Port() const { return m_port; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A loopback port nothing listens on.
int ClosedPort()
{
    SilentServer server;
    return server.Port();
}

DirectoryConfig Config(const std::string& uri)
{
    DirectoryConfig config;
    config.useLdap = true;
    config.ldapUri = uri;
    config.networkTimeoutSeconds = 1;
    config.searchTimeoutSeconds = 1;
    return config;
}

TEST(LdapBackendTest, DeadOrSilentServersFailInsteadOfWaiting)
{
    LdapBackend refused(Config("ldap://127.0.0.1:" + std::to_string(ClosedPort())));
    DirectoryStatus status = refused.Connect(Provider::Ldap);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN)) << status.message;

    SilentServer silent;
    LdapBackend hanging(Config("ldap://127.0.0.1:" + std::to_string(silent.Port())));
    status = hanging.Connect(Provider::Ldap);
    EXPECT_TRUE(status.Failed());
    // Until the retry delay is over, the server is not tried again.
    std::vector<DirectoryEntry> entries;
    const DirectoryStatus again = hanging.Search(Provider::Ldap, SearchRequest{}, entries);
    EXPECT_EQ(again.hr, status.hr);
    EXPECT_NE(again.message.find("Not tried again for 30 s."), std::string::npos) << again.message;

    status = refused.Connect(Provider::GlobalCatalog);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_NO_SUCH_DOMAIN));
    LdapBackend wrongScheme(Config("http://127.0.0.1/"));
    EXPECT_TRUE(wrongScheme.Connect(Provider::Ldap).Failed());
}

TEST(LdapBackendTest, PasswordGoesOverTlsOnly)
{
    DirectoryConfig config = Config("ldap://127.0.0.1:" + std::to_string(ClosedPort()));
    config.bindMethod = BindMethod::Simple;
    config.bindDn = "CN=svc,DC=corp,DC=example";
    config.passwordFile = "/nonexistent";
    LdapBackend backend(config);
    const DirectoryStatus status = backend.Connect(Provider::Ldap);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_DS_CONFIDENTIALITY_REQUIRED)) << status.message;
}

TEST(LdapBackendTest, PasswordFileMustBeTheOwnersAlone)
{
    const std::string folder = std::filesystem::temp_directory_path() / ("kvadsi-secret-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string file = folder + "/bind.secret";
    std::ofstream(file) << "s3cret\n";

    BindSecret secret;
    chmod(file.c_str(), 0644);
    DirectoryStatus status = secret.Read(file);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    EXPECT_NE(status.message.find("read or written by others"), std::string::npos);
    EXPECT_EQ(status.message.find("s3cret"), std::string::npos);

    chmod(file.c_str(), 0600);
    ASSERT_FALSE(secret.Read(file).Failed());
    EXPECT_EQ(secret.Text(), "s3cret");

    std::filesystem::create_symlink(file, folder + "/link");
    EXPECT_TRUE(secret.Read(folder + "/link").Failed());
    std::ofstream(file, std::ios::trunc) << "\n";
    EXPECT_TRUE(secret.Read(file).Failed());
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace Adsi
