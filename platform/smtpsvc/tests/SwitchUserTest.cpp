// Root's runs that become the service user ("deliver", "check", "serve")
// leave root's working folder behind: the programs they start would hold it
// open to that user through /proc/PID/cwd.
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include "platform/smtpsvc/SwitchUser.h"

namespace {

namespace fs = std::filesystem;

constexpr uid_t kOwner = 64998;  // owns the pickup folder; no account has it
constexpr gid_t kOwnerGroup = 64999;

// Runs `become` in a child that works in `folder`: its exit code is 0 when
// it became another user and then worked in "/".
int WorkingFolderAfter(const std::string& folder, const std::function<bool()>& become)
{
    const pid_t child = fork();
    if (child == 0) {
        if (chdir(folder.c_str()) != 0 || !become() || geteuid() == 0)
            _exit(2);
        char current[PATH_MAX];
        _exit(getcwd(current, sizeof current) && std::string(current) == "/" ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(SwitchUserTest, EveryWayOutOfRootLeavesRootsWorkingFolder)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to become another user";
    std::string pattern = (fs::temp_directory_path() / "kvswitch-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string root = pattern, secret = root + "/secret/work", pickup = root + "/Pickup";
    fs::create_directories(secret);
    ASSERT_EQ(chmod((root + "/secret").c_str(), 0700), 0);
    ASSERT_EQ(mkdir(pickup.c_str(), 0750), 0);
    ASSERT_EQ(chown(pickup.c_str(), kOwner, kOwnerGroup), 0);
    const struct {
        const char* command;
        std::function<bool()> become;
    } cases[] = {
        // deliver, and check without --user: the owner of the pickup folder
        {"deliver",
         [&] {
             std::string became, error;
             return SmtpSvc::BecomeInstallationUser(std::string(), pickup, became, error);
         }},
        {"check --user=nobody",
         [] {
             std::string error;
             return SmtpSvc::SwitchToUser("nobody", error) == SmtpSvc::SwitchResult::Done;
         }},
        {"serve --user=nobody",
         [] {
             std::string error;
             return SmtpSvc::BecomeServiceUser("nobody", error);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(WorkingFolderAfter(secret, c.become), 0);
    }
    fs::remove_all(root);
}

}  // namespace
