#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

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
    int Socket() const { return m_socket; }

private:
    int m_socket = -1;
    int m_port = 0;
};

// A directory server that answers every bind and then hangs: each
// connection gets a successful bind response to its first request and
// nothing more. Counts the connections it took. Given the extended
// response's tag (0x78), it answers StartTLS instead, and then hangs in the
// handshake.
class BindThenHangServer {
public:
    explicit BindThenHangServer(unsigned char responseTag = 0x61) : m_tag(responseTag), m_thread([this] { Serve(); })
    {
    }
    ~BindThenHangServer()
    {
        m_stop = true;
        m_thread.join();
        for (const int connection : m_connections)
            close(connection);
    }
    int Port() const { return m_listener.Port(); }
    int Connections() const { return m_count; }

private:
    void Serve()
    {
        while (!m_stop) {
            pollfd ready{m_listener.Socket(), POLLIN, 0};
            if (poll(&ready, 1, 50) == 1) {
                const int connection = accept(m_listener.Socket(), nullptr, nullptr);
                if (connection < 0)
                    continue;
                m_connections.push_back(connection);
                ++m_count;
                // The bind request's message id is its 5th byte for the
                // short forms libldap writes; a success answers it.
                unsigned char request[256];
                pollfd in{connection, POLLIN, 0};
                if (poll(&in, 1, 2000) == 1 && read(connection, request, sizeof request) > 5) {
                    const unsigned char response[] = {0x30, 0x0c, 0x02, 0x01, request[4], m_tag, 0x07,
                                                      0x0a, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00};
                    (void)!write(connection, response, sizeof response);
                }
            }
        }
    }

    SilentServer m_listener;
    const unsigned char m_tag;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_count{0};
    std::vector<int> m_connections;
    std::thread m_thread;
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

// A server that hangs in a search is not asked again for the retry delay,
// as one that cannot be reached: a message does not wait out a search and
// then a bind.
TEST(LdapBackendTest, ASearchThatTimedOutStartsTheRetryDelay)
{
    BindThenHangServer server;
    LdapBackend backend(Config("ldap://127.0.0.1:" + std::to_string(server.Port())));
    ASSERT_FALSE(backend.Connect(Provider::Ldap).Failed());
    SearchRequest request;
    request.base = "DC=corp,DC=example";
    std::vector<DirectoryEntry> entries;
    const DirectoryStatus status = backend.Search(Provider::Ldap, request, entries);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_TIMEOUT)) << status.message;

    const DirectoryStatus again = backend.Search(Provider::Ldap, request, entries);
    EXPECT_EQ(again.hr, status.hr);
    EXPECT_NE(again.message.find("Not tried again for 30 s."), std::string::npos) << again.message;
    EXPECT_EQ(server.Connections(), 1);
}

// A server that takes the connection and then says nothing, not even in
// the TLS handshake: the connection gives up after the search time-out, and
// the server is not asked again for the retry delay.
TEST(LdapBackendTest, AServerSilentInTheTlsHandshakeCostsOneTimeOut)
{
    SilentServer silent;
    BindThenHangServer startTlsThenSilent(0x78);
    DirectoryConfig startTls = Config("ldap://127.0.0.1:" + std::to_string(startTlsThenSilent.Port()));
    startTls.startTls = true;
    for (const DirectoryConfig& config : {Config("ldaps://127.0.0.1:" + std::to_string(silent.Port())), startTls}) {
        SCOPED_TRACE(config.ldapUri);
        LdapBackend backend(config);
        const auto start = std::chrono::steady_clock::now();
        const DirectoryStatus status = backend.Connect(Provider::Ldap);
        const auto spent = std::chrono::steady_clock::now() - start;
        EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_TIMEOUT)) << status.message;
        EXPECT_LT(spent, std::chrono::seconds(4));
        std::vector<DirectoryEntry> entries;
        const DirectoryStatus again = backend.Search(Provider::Ldap, SearchRequest{}, entries);
        EXPECT_NE(again.message.find("Not tried again for 30 s."), std::string::npos) << again.message;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
    }
    EXPECT_EQ(startTlsThenSilent.Connections(), 1);
}

// Takes the connections waiting at `server` (made since the last call):
// how often a client tried it.
int TakeWaitingConnections(const SilentServer& server)
{
    int taken = 0;
    for (pollfd waiting{server.Socket(), POLLIN, 0}; poll(&waiting, 1, 0) == 1; ++taken)
        close(accept(server.Socket(), nullptr, nullptr));
    return taken;
}

// The first server of LdapUri hangs: the second answers, and until the
// retry delay is over the first is passed over at once.
TEST(LdapBackendTest, WhenTheFirstServerHangsTheNextAnswers)
{
    SilentServer hung;
    BindThenHangServer answering;
    for (const char* scheme : {"ldap://", "ldaps://"}) {
        SCOPED_TRACE(scheme);
        LdapBackend backend(Config(scheme + std::string("127.0.0.1:") + std::to_string(hung.Port()) +
                                   " ldap://127.0.0.1:" + std::to_string(answering.Port())));
        const auto start = std::chrono::steady_clock::now();
        DirectoryStatus status = backend.Connect(Provider::Ldap);
        EXPECT_FALSE(status.Failed()) << status.message;
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(4));
        TakeWaitingConnections(hung);
        status = backend.Connect(Provider::Ldap);
        EXPECT_FALSE(status.Failed()) << status.message;
        EXPECT_EQ(TakeWaitingConnections(hung), 0) << "the hung server was asked again";
    }
    EXPECT_EQ(answering.Connections(), 2);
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
