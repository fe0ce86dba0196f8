/*
 * Builds a throw-away installation folder for tests and starts the installed programs inside it.
 * Every program writes its output to files there, which the Finish functions read.
 * TestInstallation hard-links or copies the built binaries into a new temporary folder. The Start
 * functions fork a child that points its standard streams at files in the folder, changes into the
 * folder, optionally drops to another identity, and execs the program. FinishKvSmtpSvc and
 * FinishKvSmtpSvcWithin reap the child and read ".test-stdout" and ".test-stderr". CanReadAs and
 * DoAs use the same fork-and-drop pattern to try one action as another user.
 */
#include "platform/smtpsvc/tests/support/TestInstallation.h"

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace SmtpSvcTest {
namespace fs = std::filesystem;

namespace {

// "serve" run as kServeTestUser gets what the README gives the service user:
// its folders are the user's, and the registry is readable through its group.
void PrepareForServeUser(const std::string& folder)
{
    // The serve test user must exist on the machine; without it the run cannot go on.
    const struct passwd* user = getpwnam(kServeTestUser);
    if (!user)
        throw std::runtime_error("no serve test user");
    // Each of these folders is created first if missing, then handed over together with everything
    // already in it.
    for (const char* name : {"Logs", "Statistics", "Archive", "Temp", "Pickup"}) {
        const fs::path sub = fs::path(folder) / name;
        fs::create_directories(sub);
        if (chown(sub.c_str(), user->pw_uid, user->pw_gid) != 0)
            throw std::runtime_error("cannot give " + sub.string() + " to the serve test user");
        // lchown changes a symbolic link itself rather than what it points to.
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(sub))
            if (lchown(entry.path().c_str(), user->pw_uid, user->pw_gid) != 0)
                throw std::runtime_error("cannot give " + entry.path().string() + " to the serve test user");
    }
    const std::string registry = folder + "/registry.reg";
    // An owner of -1 leaves the owner unchanged, so only the group moves to the serve user's
    // group. Together with the 0640 mode set when the installation is made, that gives the user
    // read access and no more.
    if (fs::exists(registry) && chown(registry.c_str(), static_cast<uid_t>(-1), user->pw_gid) != 0)
        throw std::runtime_error("cannot give the registry's group to the serve test user");
}

// "serve" as root needs a user to become; the tests name one unless they say otherwise.
std::vector<std::string> WithServeUser(std::vector<std::string> args)
{
    const bool named = std::any_of(args.begin(), args.end(), [](const std::string& arg) {
        // This is a prefix test, so "--user", "--user=x" and any other argument starting with
        // "--user" all count as naming a user.
        return arg.rfind("--user", 0) == 0;
    });
    if (geteuid() == 0 && !args.empty() && args.front() == "serve" && !named)
        args.push_back(std::string("--user=") + kServeTestUser);
    return args;
}

bool RunsAsServeUser(const std::vector<std::string>& args)
{
    // True only when "serve" runs as root with exactly the test user. A test naming a different
    // user therefore gets no folder preparation.
    return geteuid() == 0 && !args.empty() && args.front() == "serve" &&
           std::any_of(args.begin(), args.end(), [](const std::string& arg) {
               return arg == std::string("--user=") + kServeTestUser;
           });
}

bool IsInstalledFile(const fs::path& file)
{
    const std::string name = file.filename().string();
    // Example: "libmail.so" matches, while "libmail.so.1" and a bare ".so" do not; the length
    // check rules out the bare ".so".
    return name == "KvSmtpSvc" || (name.size() > 3 && name.compare(name.size() - 3, 3, ".so") == 0);
}

}  // namespace

TestInstallation::TestInstallation(const std::string& below)
{
    std::string pattern = (fs::temp_directory_path() / "kvsmtpsvc-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("no temporary folder");
    // m_root is the temporary folder the destructor removes. m_folder becomes the deepest folder
    // in `below`, or stays equal to m_root when `below` is empty.
    m_root = m_folder = pattern;
    chmod(m_folder.c_str(), 0755);  // the serve test user reaches it, as an installation folder
    // A path iterates component by component, so "Почта/inst" creates "Почта" and then
    // "Почта/inst" under it.
    for (const fs::path& part : fs::path(below)) {
        m_folder += "/" + part.string();
        fs::create_directory(m_folder);
        chmod(m_folder.c_str(), 0755);
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(KV_BIN_DIR)) {
        if (!entry.is_regular_file() || !IsInstalledFile(entry.path()))
            continue;
        const fs::path target = fs::path(m_folder) / entry.path().filename();
        std::error_code error;
        // A hard link fails across filesystems, for example, and the file is then copied instead.
        fs::create_hard_link(entry.path(), target, error);
        if (error)
            fs::copy_file(entry.path(), target);
    }
    // As "register" leaves it, without a binding: "serve" needs the file.
    WriteFile(m_folder + "/registry.reg", "REGEDIT4\n");
    // Group-readable, so the group change in PrepareForServeUser is enough for the serve user to
    // read it.
    chmod((m_folder + "/registry.reg").c_str(), 0640);
}

TestInstallation::~TestInstallation()
{
    std::error_code error;
    fs::remove_all(m_root, error);
}

void TestInstallation::Install(const std::string& source, const std::string& name) const
{
    // The temporary name starts with "." and lies in the same folder, so the rename stays within
    // one filesystem. It puts a new file in place of the old one instead of rewriting it, so a
    // process that already opened the old module keeps its content.
    const fs::path temporary = fs::path(m_folder) / ("." + name + ".new");
    fs::copy_file(source, temporary, fs::copy_options::overwrite_existing);
    fs::rename(temporary, fs::path(m_folder) / name);
}

namespace {

// In a child process: becomes `identity`; false when that fails.
bool BecomeIdentity(const Identity& identity)
{
    // The order matters: supplementary groups and the gid can only be changed while still root,
    // and once setuid drops root they can no longer be changed.
    return setgroups(1, &identity.gid) == 0 && setgid(identity.gid) == 0 && setuid(identity.uid) == 0;
}

// `terminal`: the path of a terminal that becomes the program's controlling
// one, its standard output and error, in a session of its own.
pid_t StartProgram(const std::string& folder, const std::string& name, const std::vector<std::string>& args,
                   const std::string& input, const Identity* identity = nullptr, const std::string& prefix = ".test",
                   const std::string& terminal = std::string())
{
    // The output file names depend on `prefix`. FinishKvSmtpSvc and ServedPort only read the
    // ".test" files, so other prefixes suit programs started alongside and read separately.
    const std::string inputFile = folder + "/" + prefix + "-stdin";
    const std::string outFile = folder + "/" + prefix + "-stdout";
    const std::string errFile = folder + "/" + prefix + "-stderr";
    WriteFile(inputFile, input);
    std::vector<std::string> argv{folder + "/" + name};
    argv.insert(argv.end(), args.begin(), args.end());
    // The pointers refer into `argv`, which still exists in the child when execv runs.
    std::vector<char*> pointers;
    for (std::string& arg : argv)
        pointers.push_back(arg.data());
    pointers.push_back(nullptr);

    // If fork fails it returns -1, and FinishKvSmtpSvc does not wait on a process id of 0 or less.
    const pid_t child = fork();
    if (child == 0) {
        const int in = open(inputFile.c_str(), O_RDONLY);
        // setsid leaves the child in a new session with no controlling terminal, so opening the
        // terminal without O_NOCTTY makes it the controlling one.
        const int out = !terminal.empty() ? (setsid() < 0 ? -1 : open(terminal.c_str(), O_RDWR))
                                          : open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // With a terminal, standard error shares the descriptor used for standard output.
        const int err = !terminal.empty() ? out : open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        // All files are opened and the folder entered before the identity changes, so the program
        // keeps its streams even if the new user could not open those files. The chdir makes
        // relative paths in the program resolve in the installation folder.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0 ||
            chdir(folder.c_str()) != 0 || (identity && !BecomeIdentity(*identity)))
            _exit(126);
        execv(pointers[0], pointers.data());
        // Reached only when execv returns, that is, when the program could not be started; it
        // exits with 127.
        _exit(127);
    }
    return child;
}

}  // namespace

RunResult RunKvSmtpSvc(const std::string& folder, const std::vector<std::string>& args, const std::string& input)
{
    return FinishKvSmtpSvc(folder, StartKvSmtpSvc(folder, args, input));
}

pid_t StartKvSmtpSvc(const std::string& folder, const std::vector<std::string>& args, const std::string& input)
{
    // The user is added first, so the check can see it. Preparation happens only when the test
    // user will run "serve".
    const std::vector<std::string> serveArgs = WithServeUser(args);
    if (RunsAsServeUser(serveArgs))
        PrepareForServeUser(folder);
    return StartProgram(folder, "KvSmtpSvc", serveArgs, input);
}

pid_t StartKvSmtpSvcOnTerminal(const std::string& folder, const std::vector<std::string>& args,
                               const std::string& input, const std::string& terminal)
{
    // Unlike StartKvSmtpSvc, this adds no serve user and prepares no folders.
    return StartProgram(folder, "KvSmtpSvc", args, input, nullptr, ".test", terminal);
}

pid_t StartInstalledProgram(const std::string& folder, const std::string& name, const std::vector<std::string>& args,
                            const std::string& outputPrefix)
{
    return StartProgram(folder, name, args, std::string(), nullptr, outputPrefix);
}

int ServedPort(const std::string& folder)
{
    const std::string said = "KvSmtpSvc: serving on 127.0.0.1:";
    // 6000 looks at 20 ms apart is the two-minute limit given in the header.
    for (int look = 0; look < 6000; ++look) {
        const std::string out = ReadFile(folder + "/.test-stdout");
        const size_t at = out.find(said);
        if (at != std::string::npos)
            return std::atoi(out.c_str() + at + said.size());
        poll(nullptr, 0, 20);
    }
    // The message never appeared within the limit.
    return 0;
}

RunResult RunInstalledProgram(const std::string& folder, const std::string& name, const std::vector<std::string>& args,
                              const std::string& input)
{
    // This uses the default ".test" prefix, so FinishKvSmtpSvc finds the output.
    return FinishKvSmtpSvc(folder, StartProgram(folder, name, args, input));
}

RunResult RunInstalledProgramAs(const Identity& identity, const std::string& folder, const std::string& name,
                                const std::vector<std::string>& args, const std::string& input)
{
    return FinishKvSmtpSvc(folder, StartProgram(folder, name, args, input, &identity));
}

bool CanReadAs(const Identity& identity, const std::string& path)
{
    const pid_t child = fork();
    if (child == 0) {
        char byte = 0;
        // Opening happens only after the identity change has worked; otherwise the child reports
        // failure.
        const int fd = BecomeIdentity(identity) ? open(path.c_str(), O_RDONLY) : -1;
        // A read of 0 bytes from an empty file still counts as readable.
        _exit(fd >= 0 && read(fd, &byte, 1) >= 0 ? 0 : 1);
    }
    int status = 0;
    // True only when the child exited normally with 0. A failed fork or a child killed by a signal
    // gives false.
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool DoAs(const Identity& identity, const std::function<bool()>& step)
{
    const pid_t child = fork();
    if (child == 0)
        _exit(BecomeIdentity(identity) && step() ? 0 : 1);
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

RunResult FinishKvSmtpSvcWithin(const std::string& folder, pid_t process, std::chrono::seconds limit)
{
    const auto end = std::chrono::steady_clock::now() + limit;
    int status = 0;
    pid_t ended = 0;
    // Polls without blocking every 20 ms until the child ends or the deadline passes.
    while ((ended = waitpid(process, &status, WNOHANG)) == 0 && std::chrono::steady_clock::now() < end)
        poll(nullptr, 0, 20);
    if (ended == 0) {
        ADD_FAILURE() << "KvSmtpSvc still runs after " << limit.count() << " seconds: it waits on something";
        // SIGKILL cannot be caught, so the blocking wait in FinishKvSmtpSvc that follows does
        // return.
        kill(process, SIGKILL);
    }
    // A child that has already been reaped cannot be waited on again, so -1 makes FinishKvSmtpSvc
    // only read the output. A killed child is passed on so that it gets reaped, and its exit code
    // stays -1.
    RunResult result = FinishKvSmtpSvc(folder, ended == 0 ? process : -1);
    if (ended == process && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    return result;
}

RunResult FinishKvSmtpSvc(const std::string& folder, pid_t process)
{
    RunResult result;
    int status = 0;
    // The exit code is set only for a normal exit. A child ended by a signal, or one that was
    // never started, leaves -1.
    if (process > 0 && waitpid(process, &status, 0) == process && WIFEXITED(status))
        result.exitCode = WEXITSTATUS(status);
    // The files are read only after the wait, so all of the child's output is in them.
    result.out = ReadFile(folder + "/.test-stdout");
    result.err = ReadFile(folder + "/.test-stderr");
    return result;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    // A missing or unreadable file gives an empty string.
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // The parent folders are created first, so a test can write straight into a folder that does
    // not exist yet.
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::vector<std::string> ListFolder(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    // With the error_code overload, a missing folder yields no entries instead of throwing.
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error))
        // The service's own notes, no messages.
        if (entry.path().filename() != ".reported-problems" && entry.path().filename() != ".deferred" &&
            entry.path().filename() != ".deferred.lock" &&
            entry.path().filename() != ".processing")
            names.push_back(entry.path().filename().string());
    // Sorting makes the result independent of the order in which the directory lists its entries.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadOnlyFile(const std::string& folder)
{
    const std::vector<std::string> names = ListFolder(folder);
    EXPECT_EQ(names.size(), 1u) << folder;
    // After the failed expectation this returns an empty string, so a test does not go on with
    // some other file's content.
    return names.size() == 1 ? ReadFile(folder + "/" + names[0]) : std::string();
}

}  // namespace SmtpSvcTest
