// "KvSmtpSvc check" on the sample installation, as the service user sees
// it: a sound installation passes; each broken one fails and names what is
// wrong.
#include <fcntl.h>
#include <grp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/win32/Module.h"
#include "rules/CSettingsRules.h"
#include "sink/tests/support/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using SinkTest::SampleInstallation;
using SmtpSvcTest::kServiceUser;

// The folders the service writes to; the cases below hand them to the service user, take them
// back, or replace them with links.
const char* const kWrittenFolders[] = {"Pickup", "Logs", "Temp", "Archive", "Statistics"};

// The installation as the README sets it up: the service user writes the
// data folders and reads registry.reg and settings.dat through its group.
void HandToTheServiceUser(const SampleInstallation& installation)
{
    // Lets every user search and read the installation folder, so the service user can reach the
    // files in it.
    ASSERT_EQ(chmod(installation.Folder().c_str(), 0755), 0);
    for (const char* name : kWrittenFolders) {
        fs::create_directories(installation.Path(name));
        // Each folder is made if missing and given to the service user and its group.
        ASSERT_EQ(chown(installation.Path(name).c_str(), kServiceUser.uid, kServiceUser.gid), 0);
    }
    // These two stay root's but get the service user's group, so the service user reads them only
    // through the group permission bits; one case takes the group away.
    for (const char* name : {"registry.reg", "settings.dat"})
        ASSERT_EQ(chown(installation.Path(name).c_str(), 0, kServiceUser.gid), 0);
}

SmtpSvcTest::RunResult CheckAsServiceUser(const SampleInstallation& installation)
{
    // Runs "check" with the installed program as the service user inside the installation folder;
    // the result holds the exit code and both outputs.
    return SmtpSvcTest::RunInstalledProgramAs(kServiceUser, installation.Folder(), "KvSmtpSvc", {"check"});
}

// "serve" started as the service user: its exit code once it ended, or -1
// when it still served after its start (it is stopped then); standard
// error in `err`.
int ServeAsServiceUser(const SampleInstallation& installation, std::string& err)
{
    const std::string errFile = installation.Path(".serve-stderr");
    const std::string outFile = installation.Path(".serve-stdout");
    const std::string program = installation.Path("KvSmtpSvc");
    // The child truncates the file only once it runs, so without this the first poll could read an
    // old "serving on" and take it for this run's.
    std::filesystem::remove(outFile);  // not the words of an earlier run
    const pid_t child = fork();
    // In the child, the groups and group id are changed before the user id, because changing them
    // needs root, which setuid gives up. A setup failure exits 126 and a failed exec 127.
    if (child == 0) {
        const int errFd = open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int outFd = open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (errFd < 0 || outFd < 0 || dup2(outFd, 1) < 0 || dup2(errFd, 2) < 0 ||
            chdir(installation.Folder().c_str()) != 0 || setgroups(1, &kServiceUser.gid) != 0 ||
            setgid(kServiceUser.gid) != 0 || setuid(kServiceUser.uid) != 0)
            _exit(126);
        // Port 0 lets the system pick a free port to listen on.
        execl(program.c_str(), program.c_str(), "serve", "--listen=127.0.0.1:0", "--next-hop=127.0.0.1:1",
              static_cast<char*>(nullptr));
        _exit(127);
    }
    int status = 0;
    // The child is polled every 50 ms for up to 30 seconds. While it runs, either its "serving on"
    // output or the deadline stops it with SIGTERM, and the result is -1.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until ||
            SmtpSvcTest::ReadFile(outFile).find("serving on") != std::string::npos) {
            kill(child, SIGTERM);
            waitpid(child, &status, 0);
            err = SmtpSvcTest::ReadFile(errFile);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    err = SmtpSvcTest::ReadFile(errFile);
    // A child ended by a signal gives 128 plus the signal number, as shells report it; SIGSEGV
    // (11) gives 139.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Today's name of a log or statistics file ("2026.12.14").
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    char text[16];
    // The local date formatted this way must match the name the program uses for today's files, or
    // the planted files below would go unchecked.
    std::strftime(text, sizeof text, "%Y.%m.%d", std::localtime(&now));
    return text;
}

void SetDirectoryValues(const SampleInstallation& installation,
                        std::initializer_list<std::pair<const char*, const char*>> values)
{
    // Points the machine hive at this installation's registry.reg, so the values below are written
    // into that file.
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, installation.Path("registry.reg"));
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\Directory"), ERROR_SUCCESS);
    for (const auto& [name, value] : values)
        ASSERT_EQ(key.SetStringValue(name, value), ERROR_SUCCESS);
    key.Close();
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
}

TEST(CheckBrokenInstallationTest, ASoundInstallationPassesAndEachBrokenOneIsNamed)
{
    // Root is needed to change owners and to run as the service user; without it the test is
    // skipped.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to check as the service user";
    {
        const SampleInstallation installation;
        HandToTheServiceUser(installation);
        // A sound installation must exit 0, report one of four rules enabled and the embedded
        // directory file, and find no problem.
        const auto sound = CheckAsServiceUser(installation);
        EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;
        EXPECT_NE(sound.out.find("Rules: 1 of 4 enabled"), std::string::npos) << sound.out;
        EXPECT_NE(sound.out.find("Directory: the embedded file " + installation.Path("Data/directory.ldif") +
                                 "; search root DC=example,DC=com"),
                  std::string::npos)
            << sound.out;
        EXPECT_NE(sound.out.find("No problem found."), std::string::npos) << sound.out;
    }

    // Each case breaks one fresh installation its own way and lists the texts the check must
    // print, one per problem reported.
    const struct {
        const char* name;
        std::function<void(const SampleInstallation&)> breakIt;
        std::vector<std::string> problems;
    } cases[] = {
        {"empty settings.dat", [](const SampleInstallation& i) { SmtpSvcTest::WriteFile(i.Path("settings.dat"), ""); },
         {"is empty or cannot be read by this user"}},
        {"settings.dat the service cannot read",
         [](const SampleInstallation& i) { ASSERT_EQ(chmod(i.Path("settings.dat").c_str(), 0600), 0); },
         {"settings.dat' cannot be read by this user"}},
        {"registry.reg the service cannot read",
         [](const SampleInstallation& i) { ASSERT_EQ(chown(i.Path("registry.reg").c_str(), 0, 0), 0); },
         {"registry.reg cannot be read by "}},
        {"no registry.reg", [](const SampleInstallation& i) { fs::remove(i.Path("registry.reg")); },
         {"registry.reg is missing: no sink is registered"}},
        {"the sink not registered",
         [](const SampleInstallation& i) {
             // Unregistering goes through the installation's own program and must succeed, so the
             // check meets a missing binding rather than a failed command.
             ASSERT_EQ(i.Run({"unregister", i.Path("KvOrdzSink.so")}).exitCode, 0);
         },
         {"no sink is bound to the post-categorize event of virtual server 1"}},
        {"a template of the enabled rule missing",
         [](const SampleInstallation& i) { fs::remove(i.Path("Templates/SamplePersonal.html")); },
         {"SamplePersonal.html' of the rule '"}},
        {"today's log and statistics files the service cannot write",
         [](const SampleInstallation& i) {
             // Root writes today's log and statistics files first, so they are root's and the
             // service user cannot append to them: two problems.
             SmtpSvcTest::WriteFile(i.Path("Logs/" + Today() + "_00001.txt"), "made by root\r\n");
             SmtpSvcTest::WriteFile(i.Path("Statistics/" + Today() + ".csv"), "made by root\r\n");
         },
         {"today's log file ", "today's statistics file "}},
        // What a delivery cannot write at today's names, check names too.
        {"a FIFO at today's log file and a dangling link at today's statistics file",
         [](const SampleInstallation& i) {
             // The chmod after mkfifo restores bits the umask may have cleared, so only the file's
             // kind can be at fault; the statistics name gets a link to a path that does not
             // exist.
             ASSERT_EQ(mkfifo(i.Path("Logs/" + Today() + "_00001.txt").c_str(), 0666), 0);
             ASSERT_EQ(chmod(i.Path("Logs/" + Today() + "_00001.txt").c_str(), 0666), 0);
             ASSERT_EQ(symlink("/nonexistent", i.Path("Statistics/" + Today() + ".csv").c_str()), 0);
         },
         {"_00001.txt\" is a FIFO, a socket or a device", ".csv\" is a symbolic link"}},
        // The file a delivery writes is the one checked, not a copy whose
        // name sorts after it.
        {"a FIFO at today's log and statistics files, a writable copy of each beside it",
         [](const SampleInstallation& i) {
             // Each FIFO gets "~" and ".keep" copies, writable by the service user and sorting
             // after it. The check must judge the exact name and still report both FIFOs.
             for (const std::string& name : {"Logs/" + Today() + "_00001.txt", "Statistics/" + Today() + ".csv"}) {
                 ASSERT_EQ(mkfifo(i.Path(name).c_str(), 0666), 0);
                 ASSERT_EQ(chmod(i.Path(name).c_str(), 0666), 0);
                 for (const char* copy : {"~", ".keep"}) {
                     SmtpSvcTest::WriteFile(i.Path(name + copy), "a copy\r\n");
                     ASSERT_EQ(chown(i.Path(name + copy).c_str(), kServiceUser.uid, kServiceUser.gid), 0);
                 }
             }
         },
         {"_00001.txt\" is a FIFO, a socket or a device", ".csv\" is a FIFO, a socket or a device"}},
        {"a socket at today's log file",
         [](const SampleInstallation& i) {
             // A Unix socket is bound at today's log name. The path plus its terminating zero must
             // fit sun_path, and the socket file stays on disk after close.
             const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             const std::string path = i.Path("Logs/" + Today() + "_00001.txt");
             ASSERT_LT(path.size(), sizeof address.sun_path);
             std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
             ASSERT_EQ(bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
             close(fd);
         },
         {"today's log file cannot be written by this user: "}},
        {"server entries whose escapes decode to no name",
         [](const SampleInstallation& i) {
             // Each LdapUri entry escapes to a zero byte and names no server. Each entry is a
             // problem, and so is the directory it leaves unusable: four in all.
             SetDirectoryValues(i, {{"Backend", "ldap"}, {"LdapUri", "ldapi://%00 ldap://[%00]:389 ldaps://[%00]:636"}});
         },
         {"the entry \"ldapi://%00\"", "the entry \"ldap://[%00]:389\"", "the entry \"ldaps://[%00]:636\"",
          "Directory (the directory servers ldapi://%00, ldap://[%00]:389, ldaps://[%00]:636): cannot be used"}},
        {"server entries the directory client reads as no socket or with a control character",
         [](const SampleInstallation& i) {
             // One escape is cut short, one holds a non-hex digit, and one decodes to a control
             // character in the socket path.
             SetDirectoryValues(i, {{"Backend", "ldap"}, {"LdapUri", "ldapi://%2 ldapi://%g0 ldapi://a?%02/"}});
         },
         {"the entry \"ldapi://%2\" of the registry value LdapUri names no socket",
          "the entry \"ldapi://%g0\" of the registry value LdapUri names no socket",
          "the entry \"ldapi://a?%02/\" of the registry value LdapUri names a socket with a control character",
          "Directory (the directory servers ldapi://%2, ldapi://%g0, ldapi://a?%02/): cannot be used"}},
        {"a search base the directory does not hold",
         [](const SampleInstallation& i) { SetDirectoryValues(i, {{"BaseDn", "DC=wrong,DC=example"}}); },
         {"the search base 'DC=wrong,DC=example' (BaseDn) is not in the directory"}},
        {"no settings.dat", [](const SampleInstallation& i) { fs::remove(i.Path("settings.dat")); },
         {"the sample rules stand in, none of them enabled"}},
        {"no enabled rule",
         [](const SampleInstallation& i) { ASSERT_EQ(i.Settings({"disable", "2"}).exitCode, 0); },
         {"is enabled; no message gets a footer"}},
        {"no directory", [](const SampleInstallation& i) { fs::remove(i.Path("Data/directory.ldif")); },
         {"/Data/directory.ldif): cannot be used: "}},
        {"a misspelt BindMethod",
         [](const SampleInstallation& i) {
             SetDirectoryValues(i, {{"Backend", "ldap"}, {"LdapUri", "ldap://127.0.0.1:1"}, {"BindMethod", "simpel"}});
         },
         {"registry value BindMethod is \"simpel\""}},
        {"a Backend with a blank",
         [](const SampleInstallation& i) { SetDirectoryValues(i, {{"Backend", "ldap "}}); },
         {"Directory (none: a directory setting is wrong): cannot be used: The registry value Backend is \"ldap \""}},
        {"malformed servers and a missing CA file",
         [](const SampleInstallation& i) {
             // One server has the wrong scheme, one lacks "://", and the CA file does not exist:
             // three setting problems, plus the directory they make unusable.
             SetDirectoryValues(i, {{"Backend", "ldap"},
                                    {"LdapUri", "http://127.0.0.1:1 ldap//127.0.0.1:1"},
                                    {"TlsCaFile", "/nonexistent/ca.pem"}});
         },
         {"Directory settings: the entry \"http://127.0.0.1:1\" of the registry value LdapUri",
          "Directory settings: the entry \"ldap//127.0.0.1:1\"",
          "Directory settings: the file \"/nonexistent/ca.pem\" of the registry value TlsCaFile",
          "Directory (the directory servers http://127.0.0.1:1, ldap//127.0.0.1:1): cannot be used"}},
        {"a folder at the directory servers' state file",
         [](const SampleInstallation& i) {
             SetDirectoryValues(i, {{"Backend", "ldap"}, {"LdapUri", "ldap://127.0.0.1:1"}});
             // A folder stands where the directory servers' state file belongs in Temp.
             ASSERT_EQ(mkdir(i.Path("Temp/directory-servers.state").c_str(), 0755), 0);
         },
         {"directory-servers.state\" is a folder, not a file", "Directory (the directory servers ldap://127.0.0.1:1)"}},
        {"a link at the directory servers' state file",
         [](const SampleInstallation& i) {
             SetDirectoryValues(i, {{"Backend", "ldap"}, {"LdapUri", "ldap://127.0.0.1:1"}});
             // The state file is a link to a system file; it must be reported, not followed.
             ASSERT_EQ(symlink("/etc/passwd", i.Path("Temp/directory-servers.state").c_str()), 0);
         },
         {"directory-servers.state\" is a symbolic link, which is not followed",
          "Directory (the directory servers ldap://127.0.0.1:1)"}},
        {"a processing library the service cannot read",
         [](const SampleInstallation& i) {
             i.Install(i.Path("KvOrdzProc.so"), "KvOrdzProc.so");  // its own file, not the build's
             // Owner-only permissions on this root-owned copy keep the service user from opening
             // it.
             ASSERT_EQ(chmod(i.Path("KvOrdzProc.so").c_str(), 0600), 0);
         },
         {"KvOrdzProc.so cannot be loaded by this user (cannot open shared object file: Permission denied)"}},
        {"a processing library that is none",
         [](const SampleInstallation& i) {
             // A text file takes the library's place, and loading it fails with "file too short".
             SmtpSvcTest::WriteFile(i.Path(".bad.so"), "no library");
             i.Install(i.Path(".bad.so"), "KvOrdzProc.so");
         },
         {"KvOrdzProc.so cannot be loaded by this user (file too short)"}},
        // Every message's note would fail, and a crash be repeated.
        {"a folder of notes in Pickup that is root's",
         [](const SampleInstallation& i) { ASSERT_EQ(mkdir(i.Path("Pickup/.processing").c_str(), 0755), 0); },
         {"no message can be noted as being processed, so a crash while processing one would be repeated"}},
        {"folders the service cannot write",
         [](const SampleInstallation& i) {
             // All five folders go back to root, one problem each.
             for (const char* name : kWrittenFolders)
                 ASSERT_EQ(chown(i.Path(name).c_str(), 0, 0), 0);
         },
         {"the folder Pickup (", "the folder Logs (", "the folder Temp (", "the folder Archive (",
          "the folder Statistics ("}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh installation per case keeps one case's break from reaching the next.
        const SampleInstallation installation;
        HandToTheServiceUser(installation);
        c.breakIt(installation);
        const auto result = CheckAsServiceUser(installation);
        EXPECT_EQ(result.exitCode, EX_CONFIG) << result.out << result.err;
        // The count line must match the case's list: "1 problem found." for one, "2 problems
        // found." for two.
        EXPECT_NE(result.out.find(std::to_string(c.problems.size()) + (c.problems.size() == 1 ? " problem" : " problems") +
                                  " found."),
                  std::string::npos)
            << result.out;
        for (const std::string& problem : c.problems)
            EXPECT_NE(result.out.find(problem), std::string::npos) << result.out;
        // No problem text may end a sentence with "." directly before ";".
        EXPECT_EQ(result.out.find(".;"), std::string::npos) << result.out;
    }
}

// "serve" finds what "check" finds: its user cannot read the registry, so
// it does not start; the sound installation it serves.
TEST(CheckBrokenInstallationTest, ServeDoesNotStartWhereItsUserCannotReadTheRegistry)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to serve as the service user";
    const SampleInstallation installation;
    HandToTheServiceUser(installation);
    std::string err;
    // A sound installation serves; -1 means it was still running when stopped.
    EXPECT_EQ(ServeAsServiceUser(installation, err), -1) << err;

    // With root as owner and group, the service user loses its read through the group.
    ASSERT_EQ(chown(installation.Path("registry.reg").c_str(), 0, 0), 0);
    EXPECT_EQ(ServeAsServiceUser(installation, err), EX_CONFIG) << err;
    EXPECT_NE(err.find("Problem: the registry file " + installation.Path("registry.reg") + " cannot be read by "),
              std::string::npos)
        << err;

    // With the file gone, the reason names it as missing instead of unreadable, and serve still
    // exits with EX_CONFIG.
    fs::remove(installation.Path("registry.reg"));
    EXPECT_EQ(ServeAsServiceUser(installation, err), EX_CONFIG) << err;
    EXPECT_NE(err.find("Problem: the registry file " + installation.Path("registry.reg") + " is missing"),
              std::string::npos)
        << err;
}

// Nor where its user cannot load the processing library: every message
// would go out without its footer.
TEST(CheckBrokenInstallationTest, ServeDoesNotStartWhereItsUserCannotLoadTheProcessingLibrary)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to serve as the service user";
    const SampleInstallation installation;
    HandToTheServiceUser(installation);
    installation.Install(installation.Path("KvOrdzProc.so"), "KvOrdzProc.so");
    // The root-owned copy is made unreadable to the service user, so serve must refuse to start.
    ASSERT_EQ(chmod(installation.Path("KvOrdzProc.so").c_str(), 0600), 0);
    std::string err;
    EXPECT_EQ(ServeAsServiceUser(installation, err), EX_CONFIG) << err;
    EXPECT_NE(err.find("Problem: the processing library " + installation.Path("KvOrdzProc.so") +
                       " cannot be loaded by this user (cannot open shared object file: Permission denied)"),
              std::string::npos)
        << err;
}

// A misspelt directory value costs footers, not all mail: "serve" names it
// at its start and serves.
TEST(CheckBrokenInstallationTest, ServeNamesAMisspeltDirectoryValueAndStarts)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to serve as the service user";
    const SampleInstallation installation;
    HandToTheServiceUser(installation);
    SetDirectoryValues(installation, {{"Backend", "ldap"}, {"LdapUri", "ldap://127.0.0.1:1"}, {"BindMethod", "simpel"}});
    std::string err;
    // A misspelt value still lets it serve (-1), with the warning on standard error.
    EXPECT_EQ(ServeAsServiceUser(installation, err), -1) << err;
    EXPECT_NE(err.find("Warning: Directory settings: the registry value BindMethod is \"simpel\""), std::string::npos)
        << err;
}

// Whether a line "Problem: ..." of `out` names the folder `path`.
bool NamesProblemOf(const std::string& out, const std::string& path)
{
    // A line counts only when it starts with "Problem: " and the path is followed by a quote or
    // ")", so ".../Pickup" does not match a line about ".../Pickup/.processing".
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind("Problem: ", 0) == 0 &&
            (line.find(path + "\"") != std::string::npos || line.find(path + ")") != std::string::npos))
            return true;
    return false;
}

// What stands at the name of a folder the service makes where it is missing,
// and no delivery can make: a problem for root's check (which stays root
// where there is no pickup folder, as root's deliver does) and for the
// service user's. Root's deliver says it cannot make such a pickup folder.
TEST(CheckBrokenInstallationTest, AFolderADeliveryCannotMakeIsAProblem)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    // Each form leaves at the folder's name something that is not a folder and that no delivery
    // could make one of: dangling links, a link to a file, and a loop.
    const struct {
        const char* what;
        std::function<void(const std::string& at, const std::string& outside)> plant;
    } forms[] = {
        {"a link to a folder that is gone", [](const std::string& at, const std::string& outside) {
             ASSERT_EQ(symlink((outside + "/gone").c_str(), at.c_str()), 0);
         }},
        {"a link into a folder that is gone", [](const std::string& at, const std::string& outside) {
             ASSERT_EQ(symlink((outside + "/gone/below").c_str(), at.c_str()), 0);
         }},
        {"a link to a file", [](const std::string& at, const std::string& outside) {
             SmtpSvcTest::WriteFile(outside + "/file", "");
             ASSERT_EQ(symlink((outside + "/file").c_str(), at.c_str()), 0);
         }},
        {"a link loop", [](const std::string& at, const std::string&) {
             // The two links point at each other, so resolving either never ends.
             ASSERT_EQ(symlink((at + ".other").c_str(), at.c_str()), 0);
             ASSERT_EQ(symlink(at.c_str(), (at + ".other").c_str()), 0);
         }},
        {"a link to a link to a folder that is gone", [](const std::string& at, const std::string& outside) {
             ASSERT_EQ(symlink((outside + "/gone").c_str(), (outside + "/link").c_str()), 0);
             ASSERT_EQ(symlink((outside + "/link").c_str(), at.c_str()), 0);
         }},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        const SampleInstallation installation;
        for (const char* name : kWrittenFolders) {
            // Each name gets an outside folder of its own, so the "gone" targets can be checked
            // afterwards.
            const std::string outside = installation.Path(".outside-" + std::string(name));
            ASSERT_TRUE(fs::create_directory(outside));
            // The folder is removed whole before the form is planted at its name.
            fs::remove_all(installation.Path(name));
            form.plant(installation.Path(name), outside);
        }
        // Root checks first; the chmod after it lets the service user reach the folders for its
        // own check.
        const auto root = installation.Run({"check"});
        ASSERT_EQ(chmod(installation.Folder().c_str(), 0755), 0);
        const auto service = CheckAsServiceUser(installation);
        for (const auto* checked : {&root, &service}) {
            EXPECT_EQ(checked->exitCode, EX_CONFIG) << checked->out << checked->err;
            for (const char* name : kWrittenFolders)
                EXPECT_TRUE(NamesProblemOf(checked->out, installation.Path(name))) << name << "\n" << checked->out;
            // Neither check may call these names merely missing, which counts as no problem where
            // the service user may make the folder.
            EXPECT_EQ(checked->out.find(": missing"), std::string::npos) << checked->out;
        }
        // Root's delivery must refuse to make the pickup folder through the link.
        const auto delivered = installation.DeliverSample();
        EXPECT_NE(delivered.err.find("the pickup folder cannot be made or used: \"" + installation.Path("Pickup") +
                                     "\""),
                  std::string::npos)
            << delivered.err;
        // No "gone" folder was made through any link, by either check or the delivery.
        for (const char* name : kWrittenFolders)
            EXPECT_FALSE(fs::exists(installation.Path(".outside-" + std::string(name)) + "/gone")) << name;
    }
}

// Root checks for the service user by becoming it.
TEST(CheckBrokenInstallationTest, RootChecksAsTheUserItIsTold)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const SampleInstallation installation;
    const auto root = installation.Run({"check"});
    // Without --user, root checks as itself and passes.
    EXPECT_EQ(root.exitCode, 0) << root.out << root.err;
    EXPECT_NE(root.out.find("Checked as: root (who may write everywhere"), std::string::npos) << root.out;
    // The folder is opened so nobody can reach what is under it; ownership still keeps nobody from
    // writing Logs.
    ASSERT_EQ(chmod(installation.Folder().c_str(), 0755), 0);
    const auto nobody = installation.Run({"check", "--user=nobody"});
    EXPECT_EQ(nobody.exitCode, EX_CONFIG) << nobody.out << nobody.err;
    EXPECT_NE(nobody.out.find("Checked as: nobody\n"), std::string::npos) << nobody.out;
    EXPECT_NE(nobody.out.find("Problem: the folder Logs (" + installation.Path("Logs") + ") cannot be written by nobody"),
              std::string::npos)
        << nobody.out;
}

}  // namespace

// A folder settings.dat names elsewhere is looked at as a delivery would
// make it: missing where the service user may make it passes; a link to a
// folder that is gone is named for what it is.
TEST(CheckBrokenInstallationTest, AFolderTheSettingsNameElsewhereIsLookedAtAsItWouldBeMade)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to check as the service user";
    const struct {
        const char* name;
        const char* linkTo;  // the folder named is a link to this, or missing
        const char* said;
    } cases[] = {
        {"missing", nullptr, "Folder Statistics (settings.dat): "},
        {"a link to a folder that is gone", "/nonexistent-kv-statistics",
         "is a symbolic link to a folder that is not there"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleInstallation installation;
        // The folder named in settings.dat lies inside one the service user owns, so that user
        // could make it there.
        const std::string elsewhere = installation.Path("elsewhere");
        ASSERT_TRUE(fs::create_directory(elsewhere));
        ASSERT_EQ(chown(elsewhere.c_str(), kServiceUser.uid, kServiceUser.gid), 0);
        const std::string statistics = elsewhere + "/statistics";
        if (c.linkTo) {
            // Only the second case plants a link; in the first, nothing is at the path.
            ASSERT_EQ(symlink(c.linkTo, statistics.c_str()), 0);
        }
        // While the module folder points at the installation, the settings are loaded and saved
        // there; the scope ends before the reset.
        Platform::SetModuleFolderForTests(installation.Folder());
        {
            CSettingsRules settings(nullptr);
            settings.Load();
            settings.GetToolsSettings().SetStatisticsFolder(statistics.c_str());
            EXPECT_TRUE(settings.Save());
        }
        Platform::SetModuleFolderForTests("");
        // The handover comes after saving, so the ownership it sets applies to the settings.dat as
        // saved.
        HandToTheServiceUser(installation);

        const auto result = CheckAsServiceUser(installation);
        EXPECT_NE(result.out.find(c.said), std::string::npos) << result.out;
        // The missing folder passes with exit 0 and is reported as made when first needed; the
        // link to a gone folder is a problem.
        EXPECT_EQ(result.exitCode, c.linkTo ? EX_CONFIG : 0) << result.out << result.err;
        if (!c.linkTo) {
            EXPECT_NE(result.out.find(statistics + ", missing, made when first needed"), std::string::npos)
                << result.out;
        }
    }
}
