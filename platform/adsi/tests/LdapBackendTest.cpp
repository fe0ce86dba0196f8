#include <gtest/gtest.h>

#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <poll.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include "platform/adsi/BindSecret.h"
#include "platform/adsi/LdapBackend.h"
#include "platform/adsi/SharedRetryDelays.h"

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

// A server that answers each connection as `answer` says and keeps it open
// until the end of the test.
class ScriptedServer {
public:
    explicit ScriptedServer(std::function<void(int)> answer)
        : m_answer(std::move(answer)), m_thread([this] { Serve(); })
    {
    }
    ~ScriptedServer()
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
            if (poll(&ready, 1, 50) != 1)
                continue;
            const int connection = accept(m_listener.Socket(), nullptr, nullptr);
            if (connection < 0)
                continue;
            m_connections.push_back(connection);
            ++m_count;
            m_answer(connection);
        }
    }

    SilentServer m_listener;
    std::function<void(int)> m_answer;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_count{0};
    std::vector<int> m_connections;
    std::thread m_thread;
};

// A directory server that answers every bind and then hangs: each
// connection gets a successful bind response to its first request and
// nothing more. Counts the connections it took. Given the extended
// response's tag (0x78), it answers StartTLS instead, and then hangs in the
// handshake.
class BindThenHangServer : public ScriptedServer {
public:
    explicit BindThenHangServer(unsigned char responseTag = 0x61)
        : ScriptedServer([responseTag](int connection) {
              // The bind request's message id is its 5th byte for the short
              // forms libldap writes; a success answers it.
              unsigned char request[256];
              pollfd in{connection, POLLIN, 0};
              if (poll(&in, 1, 2000) == 1 && read(connection, request, sizeof request) > 5) {
                  const unsigned char response[] = {0x30, 0x0c, 0x02, 0x01, request[4], responseTag, 0x07,
                                                    0x0a, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00};
                  (void)!write(connection, response, sizeof response);
              }
          })
    {
    }
};

// The next request on `connection`, or nothing within 5 s.
std::vector<unsigned char> ReadRequest(int connection)
{
    unsigned char request[512];
    pollfd in{connection, POLLIN, 0};
    if (poll(&in, 1, 5000) != 1)
        return {};
    const ssize_t got = read(connection, request, sizeof request);
    return got > 0 ? std::vector<unsigned char>(request, request + got) : std::vector<unsigned char>();
}

void Send(int connection, const std::string& bytes)
{
    (void)!write(connection, bytes.data(), bytes.size());
}

// A successful bind response to the bind request `request` (its message id
// is the 5th byte in the short forms libldap writes).
std::string BindResponse(const std::vector<unsigned char>& request)
{
    const unsigned char response[] = {0x30, 0x0c, 0x02, 0x01, request[4], 0x61, 0x07,
                                      0x0a, 0x01, 0x00, 0x04, 0x00, 0x04, 0x00};
    return std::string(reinterpret_cast<const char*>(response), sizeof response);
}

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

// A search of the sample directory's root, its entries dropped.
DirectoryStatus SearchCorp(LdapBackend& backend)
{
    SearchRequest request;
    request.base = "DC=corp,DC=example";
    std::vector<DirectoryEntry> entries;
    return backend.Search(Provider::Ldap, request, entries);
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
    const DirectoryStatus status = SearchCorp(backend);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_TIMEOUT)) << status.message;

    const DirectoryStatus again = SearchCorp(backend);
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

// A server on the port that speaks another protocol (an SMTP banner, an
// HTTP answer, plain LDAP where TLS was asked) is given up at its first
// bytes, not after the search time-out, and the next server is asked.
TEST(LdapBackendTest, AServerThatDoesNotSpeakLdapIsPassedOverAtOnce)
{
    ScriptedServer smtp([](int connection) { Send(connection, "220 mail.corp.example ESMTP ready\r\n"); });
    ScriptedServer http([](int connection) {
        if (!ReadRequest(connection).empty())
            Send(connection, "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n");
    });
    ScriptedServer plainLdap([](int connection) {
        const std::vector<unsigned char> request = ReadRequest(connection);
        if (request.size() > 5)
            Send(connection, BindResponse(request));
    });
    BindThenHangServer answering;
    struct Case {
        std::string uri;
        const char* seen;
    };
    const Case cases[] = {
        {"ldap://127.0.0.1:" + std::to_string(smtp.Port()), "does not speak LDAP: it answered \"220 mail.corp"},
        {"ldaps://127.0.0.1:" + std::to_string(smtp.Port()), "does not speak TLS: it answered \"220 mail.corp"},
        {"ldap://127.0.0.1:" + std::to_string(http.Port()), "does not speak LDAP: it answered \"HTTP/1.1 400"},
        {"ldaps://127.0.0.1:" + std::to_string(plainLdap.Port()), "does not speak TLS"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        DirectoryConfig config = Config(c.uri);
        config.searchTimeoutSeconds = 60;
        const auto start = std::chrono::steady_clock::now();
        LdapBackend alone(config);
        const DirectoryStatus status = alone.Connect(Provider::Ldap);
        EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_DS_PROTOCOL_ERROR)) << status.message;
        EXPECT_NE(status.message.find(c.seen), std::string::npos) << status.message;

        config.ldapUri += " ldap://127.0.0.1:" + std::to_string(answering.Port());
        LdapBackend withNext(config);
        EXPECT_FALSE(withNext.Connect(Provider::Ldap).Failed());
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(30));
    }
    EXPECT_EQ(answering.Connections(), 4);
}

// An LdapUri entry that is no LDAP URI, and a TLS server whose CA file
// cannot be read, are passed over like servers that are down, and named.
TEST(LdapBackendTest, MalformedEntriesAndUnreadableTlsFilesPassOverToTheNextServer)
{
    BindThenHangServer answering;
    const std::string good = "ldap://127.0.0.1:" + std::to_string(answering.Port());
    DirectoryConfig config = Config("http://127.0.0.1:" + std::to_string(answering.Port()) + " ldap//127.0.0.1 " + good);
    LdapBackend skipping(config);
    EXPECT_FALSE(skipping.Connect(Provider::Ldap).Failed());
    EXPECT_EQ(answering.Connections(), 1);

    config.ldapUri = "http://dc1.corp.example";
    DirectoryStatus status = LdapBackend(config).Connect(Provider::Ldap);
    EXPECT_TRUE(status.Failed());
    EXPECT_NE(status.message.find("The entry 'http://dc1.corp.example' of LdapUri is not an ldap://"),
              std::string::npos)
        << status.message;

    config.ldapUri = "ldaps://127.0.0.1:" + std::to_string(ClosedPort());
    config.tlsCaFile = "/nonexistent/ca.pem";
    status = LdapBackend(config).Connect(Provider::Ldap);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)) << status.message;
    EXPECT_NE(status.message.find("'/nonexistent/ca.pem' of the registry value TlsCaFile cannot be read"),
              std::string::npos)
        << status.message;
    config.ldapUri += " " + good;
    EXPECT_FALSE(LdapBackend(config).Connect(Provider::Ldap).Failed());
    EXPECT_EQ(answering.Connections(), 2);
}

// A server that answers the bind and then stops in the middle of a search
// answer is given up after the search time-out, on a kept connection too.
TEST(LdapBackendTest, AServerThatStallsInTheMiddleOfAnAnswerIsGivenUp)
{
    ScriptedServer stalling([](int connection) {
        const std::vector<unsigned char> bind = ReadRequest(connection);
        if (bind.size() <= 5)
            return;
        Send(connection, BindResponse(bind));
        const std::vector<unsigned char> search = ReadRequest(connection);
        if (search.size() <= 5)
            return;
        // The start of a search result entry, and nothing more.
        const unsigned char part[] = {0x30, 0x40, 0x02, 0x01, search[4], 0x64, 0x3b, 0x04};
        Send(connection, std::string(reinterpret_cast<const char*>(part), sizeof part));
    });
    LdapBackend backend(Config("ldap://127.0.0.1:" + std::to_string(stalling.Port())));
    ASSERT_FALSE(backend.Connect(Provider::Ldap).Failed());
    const DirectoryStatus status = SearchCorp(backend);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_TIMEOUT)) << status.message;
    EXPECT_NE(status.message.find("within 1 s (SearchTimeout)"), std::string::npos) << status.message;
    const DirectoryStatus again = SearchCorp(backend);
    EXPECT_NE(again.message.find("Not tried again for 30 s."), std::string::npos) << again.message;
    EXPECT_EQ(stalling.Connections(), 1);
}

// Runs `work` in a child process, its standard error into `errFile`: the
// child's exit code, or -1 when it had not ended within a minute (it is
// killed then). Fork from one thread alone: the child runs libldap.
int RunInChild(const std::function<int()>& work, const std::string& errFile)
{
    const pid_t child = fork();
    if (child < 0)
        return -1;
    if (child == 0) {
        const int fd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (fd < 0 || dup2(fd, 2) < 0)
            _exit(126);
        _exit(work());
    }
    const int ended = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    pollfd watch{ended, POLLIN, 0};
    const bool done = ended >= 0 && poll(&watch, 1, 60000) == 1;
    if (ended >= 0)
        close(ended);
    if (!done)
        kill(child, SIGKILL);
    int status = 0;
    waitpid(child, &status, 0);
    return done && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A note of the state file for `uri`, as a process with `config` writes it.
std::string NoteLine(const std::string& uri, const DirectoryConfig& config, const std::string& words)
{
    return std::to_string(time(nullptr) + 20) + "\t8007203a\t" + uri + "\t" + ConnectionSettings(uri, config) + "\t" +
           words + "\n";
}


// A server that hung for one process is not waited for by the next one of
// the installation (on the pipe road every message is a process): the
// delay is in the installation's state file, which the installation's
// group may use.
TEST(LdapBackendTest, AServerThatHungInOneProcessIsNotWaitedForInTheNext)
{
    SilentServer hung;  // a socket and no thread: the child below is forked from one thread alone
    std::string folder = (std::filesystem::temp_directory_path() / "kvadsi-retry.XXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    DirectoryConfig config = Config("ldap://127.0.0.1:" + std::to_string(hung.Port()));
    config.retryStateFile = folder + "/directory-servers.state";

    ASSERT_EQ(RunInChild(
                  [&] {
                      LdapBackend backend(config);
                      return backend.Connect(Provider::Ldap).hr == HRESULT_FROM_WIN32(ERROR_TIMEOUT) ? 0 : 1;
                  },
                  "/dev/null"),
              0);
    struct stat made {};
    ASSERT_EQ(stat(config.retryStateFile.c_str(), &made), 0);
    EXPECT_EQ(made.st_mode & 0777, 0660u);

    LdapBackend second(config);
    const DirectoryStatus status = second.Connect(Provider::Ldap);
    EXPECT_EQ(status.hr, HRESULT_FROM_WIN32(ERROR_TIMEOUT)) << status.message;
    // The first process's time-out, whichever step it hit, holds here too.
    EXPECT_NE(status.message.find("Not tried again for 30 s."), std::string::npos) << status.message;

    // With a second server listed, that one is asked at once; once the hung
    // one answers again, its line goes.
    BindThenHangServer answering;
    config.ldapUri += " ldap://127.0.0.1:" + std::to_string(answering.Port());
    EXPECT_FALSE(LdapBackend(config).Connect(Provider::Ldap).Failed());
    EXPECT_EQ(answering.Connections(), 1);
    config.ldapUri = "ldap://127.0.0.1:" + std::to_string(answering.Port());
    config.retryDelaySeconds = 30;
    std::ofstream(config.retryStateFile, std::ios::app) << NoteLine(config.ldapUri, config, "down");
    EXPECT_TRUE(LdapBackend(config).Connect(Provider::Ldap).Failed());
    config.retryDelaySeconds = 10;  // a delay longer than ours does not hold
    EXPECT_FALSE(LdapBackend(config).Connect(Provider::Ldap).Failed());
    std::ifstream state(config.retryStateFile);
    const std::string left((std::istreambuf_iterator<char>(state)), std::istreambuf_iterator<char>());
    EXPECT_EQ(left.find(config.ldapUri), std::string::npos) << left;
    EXPECT_NE(left.find("127.0.0.1:" + std::to_string(hung.Port())), std::string::npos) << left;
    std::filesystem::remove_all(folder);
}

// Only a failure noted in the shared file is waited out: a line that
// claims success or has no time is passed over, not taken as an answer.
TEST(LdapBackendTest, ASharedRetryLineThatIsNoFailureIsPassedOver)
{
    const std::string file = ::testing::TempDir() + "shared-retry-" + std::to_string(getpid()) + ".state";
    const long long later = static_cast<long long>(std::time(nullptr)) + 600;
    std::ofstream(file) << later << "\t00000000\tldap://faked\ts\tanswered\n"
                        << "-1\t80004005\tldap://timeless\ts\tfailed\n"
                        << later << "\t80004005\tldap://down\ts\tfailed\n";
    const SharedRetryDelays delays(file);
    EXPECT_FALSE(delays.Find("ldap://faked", "s"));
    EXPECT_FALSE(delays.Find("ldap://timeless", "s"));
    ASSERT_TRUE(delays.Find("ldap://down", "s"));
    EXPECT_GT(delays.Find("ldap://down", "s")->secondsLeft, 0);
    std::filesystem::remove(file);
}

// Whatever the service user puts at the state file's path in its Temp
// folder, a lookup by root neither follows it, waits on it, reads it nor
// writes through it: nothing outside the installation is made, changed or
// read, and what was passed over is said once.
TEST(LdapBackendTest, RootPassesOverWhatIsPlantedAtTheStateFile)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root, and another user who plants";
    const passwd* nobody = getpwnam("nobody");
    ASSERT_NE(nobody, nullptr);
    const uid_t user = nobody->pw_uid;
    const gid_t group = nobody->pw_gid;
    struct Case {
        const char* name;
        std::function<int(const std::string& state, const std::string& outside)> plant;
        const char* reported;  // empty: the file is used
    };
    const Case cases[] = {
        {"a link to a root-only file",
         [](const std::string& state, const std::string& outside) { return symlink((outside + "/secret").c_str(), state.c_str()); },
         "is a symbolic link"},
        {"a dangling link",
         [](const std::string& state, const std::string& outside) { return symlink((outside + "/made").c_str(), state.c_str()); },
         "is a symbolic link"},
        {"a link to /dev/zero", [](const std::string& state, const std::string&) { return symlink("/dev/zero", state.c_str()); },
         "is a symbolic link"},
        {"a hard link to a root-only file",
         [](const std::string& state, const std::string& outside) { return link((outside + "/secret").c_str(), state.c_str()); },
         "has more than one link"},
        {"a FIFO", [](const std::string& state, const std::string&) { return mkfifo(state.c_str(), 0666); },
         "is not a regular file"},
        {"a folder", [](const std::string& state, const std::string&) { return mkdir(state.c_str(), 0777); },
         "is a folder, not a file"},
        {"a file of the service user's",
         [](const std::string& state, const std::string&) { return close(open(state.c_str(), O_WRONLY | O_CREAT, 0660)); },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string base = (std::filesystem::temp_directory_path() / "kvadsi-planted.XXXXXX").string();
        ASSERT_NE(mkdtemp(base.data()), nullptr);
        ASSERT_EQ(chmod(base.c_str(), 0755), 0);
        const std::string temp = base + "/Temp";
        const std::string outside = base + "/outside";
        ASSERT_EQ(mkdir(temp.c_str(), 0755), 0);
        ASSERT_EQ(chown(temp.c_str(), user, group), 0);
        ASSERT_EQ(mkdir(outside.c_str(), 0700), 0);
        DirectoryConfig config = Config("ldap://127.0.0.1:" + std::to_string(ClosedPort()));
        config.retryStateFile = temp + "/directory-servers.state";
        // Root's file holds what reads as a note: taken, it would answer the lookup.
        const std::string secret = NoteLine(config.ldapUri, config, "read from root's own file");
        std::ofstream(outside + "/secret") << secret;
        ASSERT_EQ(chmod((outside + "/secret").c_str(), 0600), 0);
        ASSERT_EQ(c.plant(config.retryStateFile, outside), 0) << strerror(errno);
        struct stat planted {};
        ASSERT_EQ(lstat(config.retryStateFile.c_str(), &planted), 0);
        if (planted.st_nlink == 1) {
            ASSERT_EQ(lchown(config.retryStateFile.c_str(), user, group), 0);
        }

        const std::string errFile = base + "/stderr";
        EXPECT_EQ(RunInChild(
                      [&] {
                          for (int message = 0; message < 2; ++message) {
                              const DirectoryStatus status = LdapBackend(config).Connect(Provider::Ldap);
                              if (status.message.find("root's own file") != std::string::npos)
                                  return 3;
                          }
                          return 0;
                      },
                      errFile),
                  0)
            << "the lookup waited, or answered from root's file";

        EXPECT_EQ(ReadAll(outside + "/secret"), secret);
        struct stat now {};
        ASSERT_EQ(stat((outside + "/secret").c_str(), &now), 0);
        EXPECT_EQ(now.st_mode & 07777, 0600u);
        EXPECT_EQ(now.st_uid, 0u);
        EXPECT_FALSE(std::filesystem::exists(outside + "/made"));
        ASSERT_EQ(lstat(config.retryStateFile.c_str(), &now), 0);
        const std::string err = ReadAll(errFile);
        if (*c.reported) {
            EXPECT_EQ(now.st_mode & S_IFMT, planted.st_mode & S_IFMT);
            EXPECT_EQ(now.st_ino, planted.st_ino);
            const std::string said = "Warning: Directory: the servers' shared retry state is not used: \"" +
                                     config.retryStateFile + "\" ";
            const size_t at = err.find(said);
            EXPECT_NE(at, std::string::npos) << err;
            if (at != std::string::npos) {
                EXPECT_NE(err.find(c.reported, at), std::string::npos) << err;
                EXPECT_EQ(err.find(said, at + 1), std::string::npos) << "said again:\n" << err;
            }
            EXPECT_NE(SharedRetryDelays::Problem(config.retryStateFile).find(c.reported), std::string::npos);
        } else {
            // The installation's file: the note is in it, the service user's and its group's.
            EXPECT_TRUE(S_ISREG(now.st_mode));
            EXPECT_EQ(now.st_uid, user);
            EXPECT_EQ(now.st_mode & 07777, 0660u);
            EXPECT_NE(ReadAll(config.retryStateFile).find(config.ldapUri), std::string::npos);
            EXPECT_EQ(err.find("shared retry state"), std::string::npos) << err;
            EXPECT_EQ(SharedRetryDelays::Problem(config.retryStateFile), "");
        }
        // Nothing else was left in the folder but the lock, the service user's alone.
        size_t entries = 0;
        for (const auto& entry : std::filesystem::directory_iterator(temp))
            if (entry.path().filename() != "directory-servers.state.lock")
                ++entries;
        EXPECT_EQ(entries, 1u);
        struct stat lock {};
        if (lstat((config.retryStateFile + ".lock").c_str(), &lock) == 0) {
            EXPECT_TRUE(S_ISREG(lock.st_mode));
            EXPECT_EQ(lock.st_uid, user);
            EXPECT_EQ(lock.st_mode & 07777, 0660u);
        }
        std::filesystem::remove_all(base);
    }
}

// A state file past its cap (many servers, a long line) is cut back to it
// when written, the oldest lines first: the newest note stays where the
// next process reads, so a hung server is not waited for again.
TEST(LdapBackendTest, TheStateFileIsKeptUnderItsCapWithTheNewestNoteRead)
{
    SilentServer hung;  // no thread: the children below are forked from one thread alone
    const std::string folder = ::testing::TempDir() + "kvadsi-cap-" + std::to_string(getpid());
    std::filesystem::create_directories(folder);
    DirectoryConfig config = Config("ldap://127.0.0.1:" + std::to_string(hung.Port()));
    config.retryStateFile = folder + "/directory-servers.state";
    std::string servers;
    for (int i = 0; i < 10000; ++i)
        servers += NoteLine("ldap://dc" + std::to_string(i) + ".corp.example", config, "down");
    const struct {
        const char* name;
        std::string text;
    } cases[] = {
        {"10,000 servers", servers},
        {"a long line", std::string(1 << 20, 'x') + "\n"},
        {"a long line without its end", std::string(1 << 20, 'x')},
        {"just under the cap", servers.substr(servers.find('\n', servers.size() - SharedRetryDelays::kMaxFileSize + 20) + 1)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(config.retryStateFile, std::ios::trunc) << c.text;
        TakeWaitingConnections(hung);
        EXPECT_EQ(RunInChild([&] { return LdapBackend(config).Connect(Provider::Ldap).Failed() ? 0 : 1; }, "/dev/null"),
                  0);
        EXPECT_EQ(TakeWaitingConnections(hung), 1);
        const std::string kept = ReadAll(config.retryStateFile);
        EXPECT_LE(kept.size(), SharedRetryDelays::kMaxFileSize);
        EXPECT_EQ(RunInChild([&] { return LdapBackend(config).Connect(Provider::Ldap).Failed() ? 0 : 1; }, "/dev/null"),
                  0);
        EXPECT_EQ(TakeWaitingConnections(hung), 0) << "the hung server was asked again";
        // The newest of the other lines stay, whole.
        if (c.text.starts_with("1")) {
            EXPECT_NE(kept.find("ldap://dc9999.corp.example"), std::string::npos);
            EXPECT_EQ(kept.find(c.text.substr(0, c.text.find('\n'))), std::string::npos);
        }
        EXPECT_EQ(kept.find("xxx"), std::string::npos);
    }
    std::filesystem::remove_all(folder);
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
