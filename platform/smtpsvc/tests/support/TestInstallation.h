// An installation folder for a test: a temporary folder holding the build's
// KvSmtpSvc and shared libraries (hard links where possible), where the
// program runs with its own registry, pickup and output folders.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace SmtpSvcTest {

// Who "serve" becomes in a test run as root; it gets the folders and the
// registry group the README gives the service user.
inline constexpr char kServeTestUser[] = "nobody";

struct RunResult {
    int exitCode = -1;
    std::string out;
    std::string err;
};

// An unprivileged user and group that no account has, as a service user
// for the tests that run as root.
struct Identity {
    uid_t uid;
    gid_t gid;
};
inline constexpr Identity kServiceUser{64998, 64999};

// Runs the KvSmtpSvc of an installation folder with `args` in that folder,
// `input` on its standard input. A test run as root runs "serve" as the user
// kServeTestUser (the service does not stay root), unless `args` name one.
RunResult RunKvSmtpSvc(const std::string& folder, const std::vector<std::string>& args,
                       const std::string& input = std::string());
// The same in two steps: the running program's process id, then its result.
pid_t StartKvSmtpSvc(const std::string& folder, const std::vector<std::string>& args,
                     const std::string& input = std::string());
RunResult FinishKvSmtpSvc(const std::string& folder, pid_t process);
// StartKvSmtpSvc with the terminal at the path `terminal` as its controlling
// terminal, standard output and error.
pid_t StartKvSmtpSvcOnTerminal(const std::string& folder, const std::vector<std::string>& args,
                               const std::string& input, const std::string& terminal);
// The port a "serve" started in `folder` with --listen=127.0.0.1:0 says it
// got, once it says so (0 if it never does within two minutes).
int ServedPort(const std::string& folder);
// A program of the folder (`name`) started with `args` as they stand (no
// user added for "serve"), its output in PREFIX-stdout and PREFIX-stderr there.
pid_t StartInstalledProgram(const std::string& folder, const std::string& name, const std::vector<std::string>& args,
                            const std::string& outputPrefix = ".test");
// Another program of the folder (`name`), the same way.
RunResult RunInstalledProgram(const std::string& folder, const std::string& name,
                              const std::vector<std::string>& args, const std::string& input = std::string());
// The same as `identity` (its group the only one); needs root.
RunResult RunInstalledProgramAs(const Identity& identity, const std::string& folder, const std::string& name,
                                const std::vector<std::string>& args, const std::string& input = std::string());
// Whether `identity` may open `path` for reading (asked in a child process
// that became it; needs root).
bool CanReadAs(const Identity& identity, const std::string& path);

// Runs `step` in a child process that became `identity` (needs root): what
// that user may do, done by that user. False when it returned false or the
// child could not become the user.
bool DoAs(const Identity& identity, const std::function<bool()>& step);
// FinishKvSmtpSvc for a run that must end by itself: one still running
// after `limit` is killed and fails the test.
RunResult FinishKvSmtpSvcWithin(const std::string& folder, pid_t process, std::chrono::seconds limit);

class TestInstallation {
public:
    // `below`: the installation lies in these folders (made 0755) of the
    // temporary folder, as "Почта/inst".
    explicit TestInstallation(const std::string& below = std::string());
    ~TestInstallation();
    TestInstallation(const TestInstallation&) = delete;
    TestInstallation& operator=(const TestInstallation&) = delete;

    const std::string& Folder() const { return m_folder; }
    std::string Path(const std::string& name) const { return m_folder + "/" + name; }

    // Puts a copy of `source` into the folder as `name`: written under a
    // temporary name and renamed, as an installer replaces a module in use.
    void Install(const std::string& source, const std::string& name) const;

    using Result = RunResult;
    Result Run(const std::vector<std::string>& args, const std::string& input = std::string()) const
    {
        return RunKvSmtpSvc(m_folder, args, input);
    }

private:
    std::string m_root;
    std::string m_folder;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
// The names in a folder, sorted; none when it does not exist. The pickup
// folder's notes (of reported problems, deferred files and messages in
// process) are left out.
std::vector<std::string> ListFolder(const std::string& folder);
// The one file in a folder, read whole; fails the test unless there is exactly one.
std::string ReadOnlyFile(const std::string& folder);

}  // namespace SmtpSvcTest
