// The installation's shared retry delays: changed by several processes at
// once, and written once for what a pass over the servers learnt.
#include <gtest/gtest.h>

#include <ldap.h>
#include <netinet/in.h>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/adsi/LdapServerList.h"
#include "platform/adsi/SharedRetryDelays.h"
#include "platform/win32/WinError.h"

namespace {

using namespace Adsi;

class StateFolder {
public:
    StateFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvadsi-shared.XXXXXX").string();
        m_path = ::mkdtemp(pattern.data());
    }
    ~StateFolder() { std::filesystem::remove_all(m_path); }
    std::string File() const { return m_path + "/directory-servers.state"; }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

std::string ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(SharedRetryDelaysTest, ProcessesChangingTheFileAtOnceLoseNothing)
{
    constexpr int kServers = 150;
    const StateFolder folder;
    std::vector<pid_t> children;
    for (const char* who : {"first", "second"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // Each server's failure written at the end of a pass of its own.
            SharedRetryDelays shared(folder.File());
            const DirectoryStatus down = DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN), "down");
            for (int i = 0; i < kServers; ++i) {
                shared.Note("ldap://" + std::string(who) + std::to_string(i) + ".example", "-", down, 600);
                shared.Flush();
            }
            _exit(0);
        }
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = -1;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string kept = ReadAll(folder.File());
    int lost = 0;
    for (const char* who : {"first", "second"})
        for (int i = 0; i < kServers; ++i)
            lost += kept.find("ldap://" + std::string(who) + std::to_string(i) + ".example\t") == std::string::npos;
    EXPECT_EQ(lost, 0);
}

// How many times a file was renamed into place as `name` since the last call.
class Replacements {
public:
    Replacements(const std::string& folder, std::string name)
        : m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)), m_name(std::move(name))
    {
        // With the names moved away in between: the kernel merges a
        // renaming into the same name with the one before when both are unread.
        inotify_add_watch(m_fd, folder.c_str(), IN_MOVED_FROM | IN_MOVED_TO);
    }
    ~Replacements() { close(m_fd); }
    int Count()
    {
        int count = 0;
        alignas(inotify_event) char buffer[64 * 1024];
        for (ssize_t got; (got = read(m_fd, buffer, sizeof buffer)) > 0;)
            for (char* at = buffer; at < buffer + got;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                count += (event->mask & IN_MOVED_TO) && event->len > 0 && m_name == event->name;
                at += sizeof(inotify_event) + event->len;
            }
        return count;
    }

private:
    int m_fd;
    std::string m_name;
};

TEST(SharedRetryDelaysTest, APassOverManyServersThatRefuseWritesTheFileOnce)
{
    const StateFolder folder;
    // A port bound on every address and not listening: each loopback address refuses it.
    const int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(getsockname(bound, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const std::string port = std::to_string(ntohs(address.sin_port));
    std::string uris;
    constexpr int kServers = 300;
    for (int i = 0; i < kServers; ++i)
        uris += "ldap://127.0." + std::to_string(1 + i / 250) + "." + std::to_string(1 + i % 250) + ":" + port + " ";
    DirectoryConfig config;
    config.useLdap = true;
    config.networkTimeoutSeconds = 1;
    config.searchTimeoutSeconds = 1;
    config.retryDelaySeconds = 3600;  // however long the pass takes
    config.retryStateFile = folder.File();

    Replacements written(folder.Path(), "directory-servers.state");
    LdapServerList servers(uris, config, "LdapUri");
    EXPECT_EQ(servers.Run([](LDAP*) { return LDAP_SUCCESS; }).hr, HRESULT_FROM_WIN32(ERROR_DS_SERVER_DOWN));
    EXPECT_EQ(written.Count(), 1);
    // The newest notes are kept under the file's cap.
    EXPECT_NE(ReadAll(folder.File()).find("ldap://127.0.2.50:" + port + "\t"), std::string::npos);

    // The next pass learns nothing new: nothing is written.
    servers.Run([](LDAP*) { return LDAP_SUCCESS; });
    EXPECT_EQ(written.Count(), 0);

    // Each server asked on its own, as the installation's check does, under a hold.
    config.retryStateFile = folder.Path() + "/directory-servers.state";
    std::filesystem::remove(config.retryStateFile);
    {
        const SharedRetryDelays::Hold hold;
        for (int i = 0; i < 20; ++i)
            LdapServerList("ldap://127.0.3." + std::to_string(1 + i) + ":" + port, config, "LdapUri")
                .Run([](LDAP*) { return LDAP_SUCCESS; });
        EXPECT_EQ(written.Count(), 0);
    }
    EXPECT_EQ(written.Count(), 1);
    EXPECT_NE(ReadAll(folder.File()).find("ldap://127.0.3.20:" + port + "\t"), std::string::npos);
    close(bound);
}

}  // namespace
