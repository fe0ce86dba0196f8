// Root's commands in an installation whose folders the service user owns, as
// the README installs it: what that user plants there (a link, a hard link,
// a FIFO, a folder) never makes root write, create or read a file outside
// the installation, never makes it wait, and costs at most what it broke.
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>

#include "platform/smtpsvc/PidFile.h"
#include "platform/win32/Module.h"
#include "rules/CSettingsRules.h"
#include "rules/CToolsFileSettings.h"
#include "sink/tests/support/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using SinkTest::SampleInstallation;
using SmtpSvcTest::RunResult;

const char* const kWrittenFolders[] = {"Pickup", "Logs", "Temp", "Archive", "Statistics", "Output"};

struct ServiceUser {
    uid_t uid;
    gid_t gid;
};

ServiceUser TheServiceUser()
{
    const struct passwd* user = getpwnam(SmtpSvcTest::kServeTestUser);
    return user ? ServiceUser{user->pw_uid, user->pw_gid} : ServiceUser{65534, 65534};
}

std::string Today(const char* format)
{
    const std::time_t now = std::time(nullptr);
    char text[16];
    std::strftime(text, sizeof text, format, std::localtime(&now));
    return text;
}

// Runs `action` in a child that became the service user; its result.
bool AsServiceUser(const std::function<bool()>& action)
{
    const ServiceUser user = TheServiceUser();
    const pid_t child = fork();
    if (child == 0) {
        if (setgroups(1, &user.gid) != 0 || setgid(user.gid) != 0 || setuid(user.uid) != 0)
            _exit(2);
        _exit(action() ? 0 : 1);
    }
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Waits for `child` to end; one that does not end within two minutes
// (waiting on a FIFO) is killed and fails the test.
void WaitBounded(pid_t child, const std::string& what)
{
    const int handle = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    pollfd ended{handle, POLLIN, 0};
    if (handle < 0 || poll(&ended, 1, 120000) != 1) {
        kill(child, SIGKILL);
        ADD_FAILURE() << what << " still ran after two minutes: it waits on something";
    }
    if (handle >= 0)
        close(handle);
}

// A program of the installation, as root, waited for as WaitBounded does.
RunResult RunBounded(const SampleInstallation& installation, const std::vector<std::string>& args)
{
    const pid_t child = SmtpSvcTest::StartKvSmtpSvc(installation.Folder(), args);
    WaitBounded(child, args.front());
    return SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), child);
}


// `KvSmtpSvc ARGS...` of the installation as they stand (a serve names its
// user itself: the installation is handed over already), its output apart
// from a running service's; waited for as RunBounded waits.
RunResult RunAside(const SampleInstallation& installation, const std::vector<std::string>& args)
{
    const pid_t child = SmtpSvcTest::StartInstalledProgram(installation.Folder(), "KvSmtpSvc", args, ".aside");
    WaitBounded(child, args.front());
    RunResult result;
    int status = 0;
    if (waitpid(child, &status, 0) == child && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    result.out = SmtpSvcTest::ReadFile(installation.Path(".aside-stdout"));
    result.err = SmtpSvcTest::ReadFile(installation.Path(".aside-stderr"));
    return result;
}

bool IsRunning(pid_t process)
{
    int status = 0;
    return waitpid(process, &status, WNOHANG) == 0;
}

// The README's serve as root, with the pid file `pidFile`.
std::vector<std::string> ServeWith(const std::string& pidFile)
{
    return {"serve", "--listen=127.0.0.1:0", "--next-hop=127.0.0.1:1",
            std::string("--user=") + SmtpSvcTest::kServeTestUser, "--pid-file=" + pidFile};
}

// `serve` started, once it listens.
pid_t StartService(const SampleInstallation& installation, const std::vector<std::string>& serve)
{
    fs::remove(installation.Path(".test-stdout"));
    const pid_t service = SmtpSvcTest::StartInstalledProgram(installation.Folder(), "KvSmtpSvc", serve);
    EXPECT_GT(SmtpSvcTest::ServedPort(installation.Folder()), 0);
    return service;
}

class RootInInstallationTest : public testing::Test {
protected:
    void SetUp() override
    {
        if (geteuid() != 0)
            GTEST_SKIP() << "needs root and a service user";
        std::string pattern = (fs::temp_directory_path() / "kvoutside-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        m_outside = pattern;
        ASSERT_EQ(chmod(m_outside.c_str(), 0755), 0);
        SmtpSvcTest::WriteFile(m_outside + "/secret", "root's secret");
        ASSERT_EQ(chmod((m_outside + "/secret").c_str(), 0600), 0);
        // One the service user may link to where the kernel protects hard links.
        SmtpSvcTest::WriteFile(m_outside + "/open", "root's open file");
        ASSERT_EQ(chmod((m_outside + "/open").c_str(), 0666), 0);
        ASSERT_EQ(mkdir((m_outside + "/folder").c_str(), 0700), 0);
    }
    void TearDown() override
    {
        std::error_code error;
        if (!m_outside.empty())
            fs::remove_all(m_outside, error);
    }

    // The README's installation: the service user owns the written folders,
    // registry.reg and settings.dat are readable through its group, and the
    // outgoing messages are archived.
    void HandOver(const SampleInstallation& installation)
    {
        const ServiceUser user = TheServiceUser();
        ASSERT_EQ(chmod(installation.Folder().c_str(), 0755), 0);
        Platform::SetModuleFolderForTests(installation.Folder());
        {
            CSettingsRules settings(nullptr);
            settings.Load();
            settings.GetToolsSettings().SetArchiveOutgoing(1);
            settings.GetToolsSettings().SetArchiveFolder(installation.Path("Archive").c_str());
            EXPECT_TRUE(settings.Save());
        }
        Platform::SetModuleFolderForTests("");
        for (const char* name : kWrittenFolders) {
            fs::create_directories(installation.Path(name));
            ASSERT_EQ(chown(installation.Path(name).c_str(), user.uid, user.gid), 0);
        }
        fs::create_directories(installation.Path("Archive/Outgoing"));
        ASSERT_EQ(chown(installation.Path("Archive/Outgoing").c_str(), user.uid, user.gid), 0);
        for (const char* name : {"registry.reg", "settings.dat"})
            ASSERT_EQ(chown(installation.Path(name).c_str(), 0, user.gid), 0);
    }

    std::vector<std::string> Deliver(const SampleInstallation& installation) const
    {
        std::vector<std::string> args{"deliver"};
        for (const std::string& option : SinkTest::SampleSenderOptions())
            args.push_back(option);
        args.insert(args.end(), {"--recipient=bob@example.org", "--output=" + installation.Path("Output"),
                                 KV_SOURCE_DIR "/scripts/sample/message.eml"});
        return args;
    }

    // Nothing outside the installation was made, changed or taken.
    void ExpectOutsideUntouched() const
    {
        EXPECT_EQ(SmtpSvcTest::ReadFile(m_outside + "/secret"), "root's secret");
        EXPECT_EQ(SmtpSvcTest::ReadFile(m_outside + "/open"), "root's open file");
        for (const char* name : {"secret", "open", "folder"}) {
            struct stat st {};
            ASSERT_EQ(lstat((m_outside + "/" + name).c_str(), &st), 0) << name;
            EXPECT_EQ(st.st_uid, 0u) << name;
            EXPECT_EQ(st.st_gid, 0u) << name;
        }
        struct stat st {};
        ASSERT_EQ(stat((m_outside + "/secret").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0600u);
        ASSERT_EQ(stat((m_outside + "/folder").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0700u);
        EXPECT_FALSE(fs::exists(m_outside + "/made"));
        EXPECT_TRUE(fs::is_empty(m_outside + "/folder"));
        EXPECT_EQ(std::distance(fs::directory_iterator(m_outside), fs::directory_iterator()), 3);
    }

    std::string m_outside;
};

enum class Plant { LinkToFile, LinkToFolder, Dangling, HardLink, Fifo, Folder, File };

const char* NameOf(Plant plant)
{
    switch (plant) {
    case Plant::LinkToFile: return "a link to root's file";
    case Plant::LinkToFolder: return "a link to root's folder";
    case Plant::Dangling: return "a dangling link";
    case Plant::HardLink: return "a hard link";
    case Plant::Fifo: return "a FIFO";
    case Plant::Folder: return "a folder";
    case Plant::File: return "a file";
    }
    return "";
}

TEST_F(RootInInstallationTest, WhatTheServiceUserPlantsNeverLeadsRootOutsideOrMakesItWait)
{
    const std::string logFile = "Logs/" + Today("%Y.%m.%d") + "_00001.txt";
    const std::string dayFolder = "Archive/Outgoing/" + Today("%Y-%m-%d");
    const struct {
        std::string path;
        bool folder;  // the service makes a folder there
        std::vector<std::string> alsoPlanted;  // a file at these, to force a report
        bool inLog;  // the loss is reported in the log, else on standard error (and the system log)
        std::string reported;
    } paths[] = {
        {logFile, false, {}, false, "The log file '"},
        {"Statistics/" + Today("%Y.%m.%d") + ".csv", false, {}, false, "The message's row is lost."},
        // Without its note every problem is let into the system log.
        {"Pickup/.reported-problems", false, {"Pickup/.processing"}, false, "cannot be noted as being processed"},
        {"Pickup/.processing", true, {}, false, "cannot be noted as being processed"},
        {dayFolder, true, {}, true, "Failed to archive the message."},
    };
    for (const auto& path : paths) {
        for (const Plant plant : {Plant::LinkToFile, Plant::LinkToFolder, Plant::Dangling, Plant::HardLink, Plant::Fifo,
                                  Plant::Folder, Plant::File}) {
            if (plant == (path.folder ? Plant::Folder : Plant::File))
                continue;  // what the service makes there itself
            SCOPED_TRACE(path.path + ": " + NameOf(plant));
            const SampleInstallation installation;
            HandOver(installation);
            const std::string at = installation.Path(path.path);
            const std::string outside = m_outside;
            const bool planted = AsServiceUser([&] {
                for (const std::string& also : path.alsoPlanted)
                    if (::close(::open(installation.Path(also).c_str(), O_WRONLY | O_CREAT, 0600)) != 0)
                        return false;
                switch (plant) {
                case Plant::LinkToFile: return symlink((outside + "/secret").c_str(), at.c_str()) == 0;
                case Plant::LinkToFolder: return symlink((outside + "/folder").c_str(), at.c_str()) == 0;
                case Plant::Dangling: return symlink((outside + "/made").c_str(), at.c_str()) == 0;
                case Plant::HardLink: return link((outside + "/open").c_str(), at.c_str()) == 0;
                case Plant::Fifo: return mkfifo(at.c_str(), 0666) == 0;
                case Plant::Folder: return mkdir(at.c_str(), 0777) == 0;
                case Plant::File: return ::close(::open(at.c_str(), O_WRONLY | O_CREAT, 0666)) == 0;
                }
                return false;
            });
            if (!planted && plant == Plant::HardLink)
                continue;  // the kernel refuses it: nothing to try
            ASSERT_TRUE(planted);

            const RunResult delivered = RunBounded(installation, Deliver(installation));
            // The message is never lost: it went out, footer or not.
            EXPECT_EQ(delivered.exitCode, 0) << delivered.err;
            EXPECT_EQ(SmtpSvcTest::ListFolder(installation.Path("Output")).size(), 1u);
            const std::string said =
                path.inLog ? SmtpSvcTest::ReadFile(installation.Path(logFile)) : delivered.err;
            EXPECT_NE(said.find(path.reported), std::string::npos) << said;
            ExpectOutsideUntouched();
            const RunResult checked = RunBounded(installation, {"check"});
            EXPECT_NE(checked.out.find("Checked as the owner of the pickup folder"), std::string::npos) << checked.out;
            ExpectOutsideUntouched();
            // And what stood there is still what was planted.
            struct stat st {};
            EXPECT_EQ(lstat(at.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, plant == Plant::HardLink ? 0 : TheServiceUser().uid);
        }
    }
}

// What a delivery program reports of itself: the descriptors open in it,
// whether it has a controlling terminal, what its standard output and error
// are, and the names in its environment as it was started.
constexpr char kSelfReport[] = R"(
import os, sys
sys.stdin.buffer.read()
def is_open(fd):
    try:
        os.fstat(fd)
        return True
    except OSError:
        return False
try:
    os.close(os.open('/dev/tty', os.O_RDWR))
    terminal = 'yes'
except OSError:
    terminal = 'no'
names = sorted(v.split(b'=')[0].decode() for v in open('/proc/self/environ', 'rb').read().split(b'\0') if v)
print('fds', ','.join(str(fd) for fd in range(1024) if is_open(fd)))
print('terminal', terminal)
print('output', ','.join(os.readlink('/proc/self/fd/%d' % fd).split(':')[0] for fd in (1, 2)))
print('environment', ','.join(names))
print('said on standard error', file=sys.stderr)
)";

// Root's deliver, run from a terminal with its output in root's own files,
// another descriptor open and a variable of root's: the delivery program,
// a process of the service user, gets none of it, only what a mail server
// hands its commands.
TEST_F(RootInInstallationTest, TheDeliveryProgramGetsNothingOfRootsTerminalDescriptorsOrEnvironment)
{
    const SampleInstallation installation;
    HandOver(installation);
    std::vector<std::string> args = Deliver(installation);
    args.erase(std::remove_if(args.begin(), args.end(),
                              [](const std::string& arg) { return arg.rfind("--output=", 0) == 0; }),
               args.end());
    args.insert(args.end(), {"--", "/usr/bin/python3", "-I", "-c", kSelfReport});
    args.insert(args.begin(), installation.Path("KvSmtpSvc"));
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    const std::string out = m_outside + "/out", err = m_outside + "/err";

    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    ASSERT_EQ(grantpt(terminal), 0);
    ASSERT_EQ(unlockpt(terminal), 0);
    const std::string terminalName = ptsname(terminal);
    const pid_t root = fork();
    if (root == 0) {
        const int side = setsid() < 0 ? -1 : open(terminalName.c_str(), O_RDWR);
        const int output = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int errors = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int secret = open((m_outside + "/secret").c_str(), O_RDONLY);
        if (side < 0 || ioctl(side, TIOCSCTTY, 0) != 0 || output < 0 || errors < 0 || dup2(side, 0) < 0 ||
            dup2(output, 1) < 0 || dup2(errors, 2) < 0 || dup2(secret, 9) < 0 || chdir(installation.Folder().c_str()) != 0 ||
            clearenv() != 0 || setenv("ROOTS_SECRET", "1", 1) != 0 ||
            setenv("MAIL_CONFIG", "/etc/postfix", 1) != 0 || setenv("TZ", "Europe/Warsaw", 1) != 0 ||
            setenv("LANG", "pl_PL.UTF-8", 1) != 0)
            _exit(126);
        execv(argv[0], argv.data());
        _exit(127);
    }
    WaitBounded(root, "deliver");
    int status = 0;
    ASSERT_EQ(waitpid(root, &status, 0), root);
    close(terminal);
    const std::string said = SmtpSvcTest::ReadFile(out);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << said << SmtpSvcTest::ReadFile(err);
    EXPECT_NE(said.find("fds 0,1,2\n"), std::string::npos) << said;
    EXPECT_NE(said.find("terminal no\n"), std::string::npos) << said;
    EXPECT_NE(said.find("output pipe,pipe\n"), std::string::npos) << said;
    EXPECT_NE(said.find("environment HOME,LANG,LOGNAME,MAIL_CONFIG,PATH,TZ,USER\n"), std::string::npos) << said;
    EXPECT_NE(SmtpSvcTest::ReadFile(err).find("said on standard error\n"), std::string::npos);
}

// Whom root's deliver becomes follows from who may write Pickup: root stays
// root only in a folder of its own alone, and becomes nobody with root's
// group.
TEST_F(RootInInstallationTest, RootDeliversAsAUserOfAnotherGroupOrStaysRootOnlyInAPickupOfItsOwn)
{
    const ServiceUser service = TheServiceUser();
    const SmtpSvcTest::Identity stranger = SmtpSvcTest::kServiceUser;  // an id without an account
    const struct {
        const char* what;
        uid_t owner;
        gid_t group;
        mode_t mode;
        bool delivered;
        std::string said;  // the refusal
        uid_t deliveredBy;
        gid_t deliveredWith;
    } cases[] = {
        {"root's alone", 0, 0, 0755, true, "", 0, 0},
        {"root's, its group may write", 0, service.gid, 0775, false, "others may write it (mode 0775)", 0, 0},
        {"root's, open to all", 0, 0, 01777, false, "others may write it (mode 1777)", 0, 0},
        {"the service user's", service.uid, service.gid, 0755, true, "", service.uid, service.gid},
        {"of an id without an account and root's group", stranger.uid, 0, 0755, false, "group is root's", 0, 0},
        {"of an id without an account", stranger.uid, stranger.gid, 0755, true, "", stranger.uid, stranger.gid},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(each.what);
        const SampleInstallation installation;
        HandOver(installation);
        for (const char* name : {"Logs", "Statistics", "Archive", "Archive/Outgoing", "Temp", "Output"})
            ASSERT_EQ(chmod(installation.Path(name).c_str(), 0777), 0);
        ASSERT_EQ(chown(installation.Path("Pickup").c_str(), each.owner, each.group), 0);
        ASSERT_EQ(chmod(installation.Path("Pickup").c_str(), each.mode), 0);

        const RunResult delivered = RunBounded(installation, Deliver(installation));
        const std::vector<std::string> written = SmtpSvcTest::ListFolder(installation.Path("Output"));
        if (!each.delivered) {
            EXPECT_EQ(delivered.exitCode, EX_TEMPFAIL) << delivered.err;
            EXPECT_NE(delivered.err.find(each.said), std::string::npos) << delivered.err;
            EXPECT_TRUE(written.empty());
            continue;
        }
        EXPECT_EQ(delivered.exitCode, 0) << delivered.err;
        ASSERT_EQ(written.size(), 1u);
        struct stat st {};
        ASSERT_EQ(stat(installation.Path("Output/" + written.front()).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, each.deliveredBy);
        EXPECT_EQ(st.st_gid, each.deliveredWith);
    }
}

// The pid file is root's, in the service user's folder: none of what that
// user plants there is followed, waited on or used; the service does not
// start and says why.
TEST_F(RootInInstallationTest, APlantedPidFileKeepsTheServiceFromStartingAndLeadsNowhere)
{
    for (const Plant plant : {Plant::LinkToFile, Plant::Dangling, Plant::HardLink, Plant::Fifo, Plant::Folder,
                              Plant::File}) {
        SCOPED_TRACE(NameOf(plant));
        const SampleInstallation installation;
        HandOver(installation);
        const std::string at = installation.Path("Temp/serve.pid");
        const std::string outside = m_outside;
        const bool planted = AsServiceUser([&] {
            switch (plant) {
            case Plant::LinkToFile: return symlink((outside + "/secret").c_str(), at.c_str()) == 0;
            case Plant::Dangling: return symlink((outside + "/made").c_str(), at.c_str()) == 0;
            case Plant::HardLink: return link((outside + "/open").c_str(), at.c_str()) == 0;
            case Plant::Fifo: return mkfifo(at.c_str(), 0666) == 0;
            case Plant::Folder: return mkdir(at.c_str(), 0777) == 0;
            case Plant::File: return SmtpSvcTest::WriteFile(at, "1\n"), fs::exists(at);
            default: return false;
            }
        });
        if (!planted && plant == Plant::HardLink)
            continue;
        ASSERT_TRUE(planted);
        const RunResult served =
            RunAside(installation, {"serve", "--listen=127.0.0.1:0", "--next-hop=127.0.0.1:1",
                                    std::string("--user=") + SmtpSvcTest::kServeTestUser, "--pid-file=" + at});
        EXPECT_EQ(served.exitCode, EX_CANTCREAT) << served.err;
        EXPECT_NE(served.err.find(at), std::string::npos) << served.err;
        ExpectOutsideUntouched();
    }
}


// The README's stop step: the kernel names the process that holds the pid
// file, so a number written into it, a file put in its place, a second
// start or a crash never lead the step to another process.
TEST_F(RootInInstallationTest, TheStopStepStopsOnlyTheServiceAndThePidFileNamesItOrNothing)
{
    const SampleInstallation installation;
    HandOver(installation);
    const std::string pidFile = installation.Path("Temp/serve.pid");
    const std::vector<std::string> serve = ServeWith(pidFile);
    const std::vector<std::string> stop{"stop", "--pid-file=" + pidFile};
    const pid_t victim = fork();
    if (victim == 0) {
        pause();
        _exit(0);
    }
    const auto start = [&] { return StartService(installation, serve); };

    // A number written into the held file is not used.
    const pid_t first = start();
    EXPECT_EQ(SmtpSvcTest::ReadFile(pidFile), std::to_string(first) + "\n");
    // A second start finds it and leaves its file alone.
    const RunResult second = RunAside(installation, serve);
    EXPECT_EQ(second.exitCode, EX_UNAVAILABLE) << second.err;
    EXPECT_NE(second.err.find("another KvSmtpSvc serve (process " + std::to_string(first) + ")"), std::string::npos)
        << second.err;
    EXPECT_EQ(SmtpSvcTest::ReadFile(pidFile), std::to_string(first) + "\n");
    SmtpSvcTest::WriteFile(pidFile, std::to_string(victim) + "\n");
    RunResult stopped = RunAside(installation, stop);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_EQ(SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), first).exitCode, 0);
    EXPECT_TRUE(IsRunning(victim));
    EXPECT_FALSE(fs::exists(pidFile));

    // A file nobody holds names nothing; the next start takes it over.
    SmtpSvcTest::WriteFile(pidFile, std::to_string(victim) + "\n");
    stopped = RunAside(installation, stop);
    EXPECT_EQ(stopped.exitCode, EX_UNAVAILABLE) << stopped.err;
    EXPECT_TRUE(IsRunning(victim));
    const pid_t third = start();
    EXPECT_EQ(SmtpSvcTest::ReadFile(pidFile), std::to_string(third) + "\n");

    // The service user's own file in its place names nothing either.
    ASSERT_TRUE(AsServiceUser([&] {
        fs::remove(pidFile);
        SmtpSvcTest::WriteFile(pidFile, std::to_string(victim) + "\n");
        return fs::exists(pidFile);
    }));
    stopped = RunAside(installation, stop);
    EXPECT_EQ(stopped.exitCode, EX_UNAVAILABLE) << stopped.err;
    EXPECT_TRUE(IsRunning(victim));
    // The service sees its file gone and ends, so that no second one runs
    // with it unseen.
    const RunResult replaced = SmtpSvcTest::FinishKvSmtpSvcWithin(installation.Folder(), third, std::chrono::minutes(2));
    EXPECT_EQ(replaced.exitCode, EX_UNAVAILABLE) << replaced.err;
    EXPECT_NE(replaced.err.find("was removed or replaced"), std::string::npos) << replaced.err;
    EXPECT_EQ(SmtpSvcTest::ReadFile(pidFile), std::to_string(victim) + "\n") << "not the service's file to remove";

    // After a crash the file stays, held by nobody.
    fs::remove(pidFile);
    const pid_t crashed = start();
    ASSERT_EQ(kill(crashed, SIGKILL), 0);
    SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), crashed);
    EXPECT_EQ(SmtpSvcTest::ReadFile(pidFile), std::to_string(crashed) + "\n");
    stopped = RunAside(installation, stop);
    EXPECT_EQ(stopped.exitCode, EX_UNAVAILABLE) << stopped.err;
    EXPECT_NE(stopped.err.find("no KvSmtpSvc serve runs with"), std::string::npos) << stopped.err;
    const pid_t last = start();
    stopped = RunAside(installation, stop);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_EQ(SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), last).exitCode, 0);
    EXPECT_TRUE(IsRunning(victim));
    kill(victim, SIGKILL);
    waitpid(victim, nullptr, 0);
}

// The service holds its pid file read-only; "stop" finds it after an
// upgrade renamed a new program over the running one, waits no longer than
// it is told for one that cannot end, and a service whose file is taken away
// ends instead of running beside a second one.
TEST_F(RootInInstallationTest, StopFindsTheServiceAfterAnUpgradeAndWaitsNoLongerThanItsBound)
{
    const SampleInstallation installation;
    HandOver(installation);
    const std::string pidFile = installation.Path("Temp/serve.pid");
    const std::vector<std::string> serve = ServeWith(pidFile);
    const auto start = [&] { return StartService(installation, serve); };

    const pid_t upgraded = start();
    size_t held = 0;
    for (const fs::directory_entry& fd : fs::directory_iterator("/proc/" + std::to_string(upgraded) + "/fd")) {
        std::error_code error;
        if (fs::read_symlink(fd.path(), error) != pidFile)
            continue;
        ++held;
        std::istringstream info(SmtpSvcTest::ReadFile("/proc/" + std::to_string(upgraded) + "/fdinfo/" +
                                                      fd.path().filename().string()));
        std::string field;
        int flags = -1;
        while (info >> field)
            if (field == "flags:")
                info >> std::oct >> flags;
        EXPECT_EQ(flags & O_ACCMODE, O_RDONLY) << "descriptor " << fd.path().filename();
    }
    EXPECT_EQ(held, 1u);
    struct stat st {};
    ASSERT_EQ(stat(pidFile.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    installation.Install(KV_BIN_DIR "/KvSmtpSvc", "KvSmtpSvc");
    RunResult stopped = RunAside(installation, {"stop", "--pid-file=" + pidFile});
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_EQ(SmtpSvcTest::FinishKvSmtpSvcWithin(installation.Folder(), upgraded, std::chrono::minutes(2)).exitCode, 0);

    // Stopped by the service user: the stop signal waits, and so would stop.
    const pid_t paused = start();
    ASSERT_EQ(kill(paused, SIGSTOP), 0);
    stopped = RunAside(installation, {"stop", "--pid-file=" + pidFile, "--wait=1"});
    EXPECT_EQ(stopped.exitCode, SmtpSvc::kStopTimedOut) << stopped.err;
    EXPECT_NE(stopped.err.find("has not ended within 1 seconds (it is stopped"), std::string::npos) << stopped.err;
    EXPECT_EQ(stopped.out.find("has ended"), std::string::npos) << stopped.out;
    ASSERT_EQ(kill(paused, SIGCONT), 0);
    EXPECT_EQ(SmtpSvcTest::FinishKvSmtpSvcWithin(installation.Folder(), paused, std::chrono::minutes(2)).exitCode, 0);

    // Its file removed, the service ends, and the next one starts afresh.
    const pid_t orphaned = start();
    ASSERT_TRUE(AsServiceUser([&] { return unlink(pidFile.c_str()) == 0; }));
    const RunResult ended = SmtpSvcTest::FinishKvSmtpSvcWithin(installation.Folder(), orphaned, std::chrono::minutes(2));
    EXPECT_EQ(ended.exitCode, EX_UNAVAILABLE) << ended.err;
    EXPECT_NE(ended.err.find("was removed or replaced"), std::string::npos) << ended.err;
    const pid_t next = start();
    EXPECT_EQ(SmtpSvcTest::ReadFile(pidFile), std::to_string(next) + "\n");
    // SIGHUP stops it as SIGTERM does.
    ASSERT_EQ(kill(next, SIGHUP), 0);
    const RunResult hungUp = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), next);
    EXPECT_EQ(hungUp.exitCode, 0) << hungUp.err;
    EXPECT_NE(hungUp.out.find("KvSmtpSvc: stopping"), std::string::npos) << hungUp.out;
    EXPECT_FALSE(fs::exists(pidFile));
}

// What root's deliver made, the service goes on using: the archive's day
// folder, the log and the retry note.
TEST_F(RootInInstallationTest, AfterARootDeliveryTheServiceUserArchivesLogsAndReadsItsRetryNote)
{
    const SampleInstallation installation;
    HandOver(installation);
    const ServiceUser user = TheServiceUser();
    ASSERT_TRUE(AsServiceUser([&] {
        SmtpSvcTest::WriteFile(installation.Path("Pickup/waiting.eml"),
                               "x-sender: <anna@example.com>\r\nx-receiver: <bob@example.org>\r\n\r\n" +
                                   SinkTest::SampleMessage());
        return true;
    }));
    std::vector<std::string> refused = Deliver(installation);
    refused.erase(std::remove_if(refused.begin(), refused.end(),
                                 [](const std::string& arg) { return arg.rfind("--output=", 0) == 0; }),
                  refused.end());
    refused.insert(refused.end(), {"--", "/bin/sh", "-c", "cat >/dev/null; exit 75"});
    const RunResult root = RunBounded(installation, refused);
    EXPECT_EQ(root.exitCode, EX_TEMPFAIL) << root.err;
    EXPECT_NE(root.err.find("pickup file waiting.eml is tried again in 60 seconds"), std::string::npos) << root.err;

    const RunResult service = SmtpSvcTest::RunInstalledProgramAs({user.uid, user.gid}, installation.Folder(),
                                                                 "KvSmtpSvc", Deliver(installation));
    EXPECT_EQ(service.exitCode, 0) << service.err;
    EXPECT_EQ(service.err.find(".deferred"), std::string::npos) << service.err;
    const std::string day = installation.Path("Archive/Outgoing/" + Today("%Y-%m-%d"));
    EXPECT_EQ(SmtpSvcTest::ListFolder(day).size(), 3u) << "root's message, the pickup file and the service's message";
    for (const std::string& made : {day, installation.Path("Pickup/.deferred"), installation.Path("Pickup/.processing"),
                                    installation.Path("Logs/" + Today("%Y.%m.%d") + "_00001.txt")}) {
        struct stat st {};
        ASSERT_EQ(stat(made.c_str(), &st), 0) << made;
        EXPECT_EQ(st.st_uid, user.uid) << made;
    }
    const std::string log = SmtpSvcTest::ReadFile(installation.Path("Logs/" + Today("%Y.%m.%d") + "_00001.txt"));
    EXPECT_EQ(log.find("Access is denied"), std::string::npos) << log;
}

// An administrator may keep Logs, Statistics and Pickup elsewhere (under
// /var, say) and leave a link of root's in the installation folder, which
// only root may write: root's deliver and check follow it, and the service
// writes its log, its statistics row and its processing notes there.
TEST_F(RootInInstallationTest, ServiceFoldersThatAreRootsLinksToFoldersElsewhereAreUsed)
{
    const SampleInstallation installation;
    HandOver(installation);
    std::string pattern = (fs::temp_directory_path() / "kvvar-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string elsewhere = pattern;
    ASSERT_EQ(chmod(elsewhere.c_str(), 0755), 0);
    for (const char* name : {"Logs", "Statistics", "Pickup"}) {
        fs::rename(installation.Path(name), elsewhere + "/" + name);
        ASSERT_EQ(symlink((elsewhere + "/" + name).c_str(), installation.Path(name).c_str()), 0);
    }
    const RunResult delivered = RunBounded(installation, Deliver(installation));
    EXPECT_EQ(delivered.exitCode, 0) << delivered.err;
    EXPECT_EQ(delivered.err.find("cannot"), std::string::npos) << delivered.err;
    EXPECT_TRUE(fs::exists(elsewhere + "/Logs/" + Today("%Y.%m.%d") + "_00001.txt"));
    EXPECT_FALSE(SmtpSvcTest::ListFolder(elsewhere + "/Statistics").empty());
    EXPECT_TRUE(fs::is_directory(elsewhere + "/Pickup/.processing"));
    const RunResult checked = RunBounded(installation, {"check"});
    EXPECT_NE(checked.out.find("Folder Logs: writable"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("Folder Pickup: writable"), std::string::npos) << checked.out;
    EXPECT_NE(checked.out.find("Folder Statistics: writable"), std::string::npos) << checked.out;
    std::error_code error;
    fs::remove_all(elsewhere, error);
}

}  // namespace
