#include "platform/smtpsvc/DeliveryProgram.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <pwd.h>
#include <sys/ioctl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <csignal>
#include <cstring>
#include <string_view>

#include "platform/smtpsvc/ControlEscaper.h"
#include "platform/smtpsvc/TerminalOutputs.h"

namespace SmtpSvc {
namespace {

constexpr char kSystemPath[] = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// Every descriptor from `first` on is closed; async-signal-safe.
void CloseFrom(int first)
{
    if (syscall(SYS_close_range, first, ~0U, 0) == 0)
        return;
    struct rlimit files {};
    const rlim_t last = getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur != RLIM_INFINITY ? files.rlim_cur : 65536;
    for (rlim_t fd = static_cast<rlim_t>(first); fd < last; ++fd)
        close(static_cast<int>(fd));
}

// The child of a delivery: it leads a session of its own (no controlling
// terminal), runs the program in it, and ends with the program's status.
// When this process (the parent) dies first, it kills the whole group: the
// program and whatever the program started (a wrapper script's sendmail).
// Only async-signal-safe calls: this is a copy of a threaded process (so the
// program's process is made with _Fork, which runs no fork handlers).
[[noreturn]] void SuperviseProgram(pid_t parent, const int (&standard)[3], char* const* argv, char* const* envp)
{
    constexpr int kParentGone = SIGUSR1;
    sigset_t waited;
    sigemptyset(&waited);
    sigaddset(&waited, SIGCHLD);
    sigaddset(&waited, kParentGone);
    // Without a group of its own, the kill below would reach the group of
    // the service itself. A parent that died before the request leaves
    // this child to init.
    if (setsid() < 0 || sigprocmask(SIG_BLOCK, &waited, nullptr) != 0 || prctl(PR_SET_PDEATHSIG, kParentGone) != 0 ||
        getppid() != parent)
        _exit(127);
    // Out of the way of 0-2 first: any of them may be one of ours already.
    int moved[3];
    for (int i = 0; i < 3; ++i)
        if ((moved[i] = fcntl(standard[i], F_DUPFD, 3)) < 0)
            _exit(127);
    for (int i = 0; i < 3; ++i)
        if (dup2(moved[i], i) < 0)
            _exit(127);
    CloseFrom(3);
    const pid_t group = getpid();

    const pid_t program = _Fork();
    if (program < 0)
        _exit(127);
    if (program == 0) {
        prctl(PR_SET_PDEATHSIG, 0);
        ::signal(SIGPIPE, SIG_DFL);  // the service ignores it
        sigprocmask(SIG_UNBLOCK, &waited, nullptr);
        execve(argv[0], argv, envp);
        _exit(127);
    }
    for (;;) {
        siginfo_t info;
        const int received = sigwaitinfo(&waited, &info);
        if (received == kParentGone && getppid() != parent) {
            kill(-group, SIGKILL);  // this process too
            _exit(127);
        }
        int status = 0;
        if (received != SIGCHLD || waitpid(program, &status, WNOHANG) != program)
            continue;
        if (WIFEXITED(status))
            _exit(WEXITSTATUS(status));
        // Ended by a signal: end the same way, so the parent tells it alike.
        const int ended = WTERMSIG(status);
        const struct rlimit noCore {0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        ::signal(ended, SIG_DFL);
        sigset_t unblock;
        sigemptyset(&unblock);
        sigaddset(&unblock, ended);
        sigprocmask(SIG_UNBLOCK, &unblock, nullptr);
        kill(getpid(), ended);
        _exit(128 + ended);
    }
}

struct Pipe {
    int read = -1;
    int write = -1;
    ~Pipe()
    {
        for (const int fd : {read, write})
            if (fd >= 0)
                close(fd);
    }
};

// What the program writes on one pipe, passed on to one of our descriptors.
// Ours is never waited on while the program runs: it may be a pipe nobody
// reads ("deliver ... | less" left open), a terminal held with Ctrl-S or a
// socket that stalled, and the program's time limit must hold all the same,
// also while the program writes without a pause. What ours does not take at
// once is kept (up to kMostKept bytes; past them, the program's lines are
// dropped) and passed on as ours takes it, the last of it until the
// program's deadline at most. A regular file takes all at once: it gets
// kMostKept bytes of the program's lines in all, no more. A pipe of ours is
// never filled past kOwnLines bytes of its room: the lines KvSmtpSvc
// writes itself ("delivered ...") must still go in without a wait. Once
// ours cannot take it at all (a reader gone), the rest is read and
// dropped: the program is not held up, and no SIGPIPE ends this process.
// On a terminal its control characters are shown escaped: the program (a
// process of the service user) must not drive root's terminal.
class Relay {
public:
    Relay(int from, int to)
        : m_from(from), m_to(to), m_mayBlock(MayBlock(to)), m_pipe(IsPipe(to)), m_terminal(isatty(to) == 1),
          m_noWaitTerminal(m_terminal && (fcntl(to, F_GETFL) & O_NONBLOCK) != 0),
          m_left(m_mayBlock ? SIZE_MAX : kMostKept)
    {
    }

    bool Open() const { return m_from >= 0; }
    int From() const { return m_from; }
    // Ours, while it has something to take that poll can wait for.
    int Waiting() const { return m_to >= 0 && !m_kept.empty() && !m_heldBack ? m_to : -1; }
    // Whether what is kept waits for room poll cannot tell of (kOwnLines).
    bool HeldBack() const { return m_to >= 0 && !m_kept.empty() && m_heldBack; }

    // Reads what is there, until `until` at most (one read past it), and
    // passes on what ours takes at once; false once the pipe has ended.
    bool Pass(std::chrono::steady_clock::time_point until)
    {
        char buffer[65536];
        for (bool first = true; first || std::chrono::steady_clock::now() < until; first = false) {
            const ssize_t got = read(m_from, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0 && errno == EAGAIN)
                break;
            if (got <= 0) {
                m_from = -1;
                if (m_terminal)
                    Keep(std::string_view(), true);
                break;
            }
            Keep(std::string_view(buffer, static_cast<size_t>(got)), false);
            Flush(std::chrono::steady_clock::now());
        }
        return Open();
    }

    // Passes on what is kept as ours takes it, until `until` at most.
    void Flush(std::chrono::steady_clock::time_point until)
    {
        m_heldBack = false;
        while (m_to >= 0 && !m_kept.empty()) {
            const ssize_t written = WriteSome(until);
            if (written < 0 && errno == EINTR)
                continue;
            if (written < 0 && m_heldBack && std::chrono::steady_clock::now() < until) {
                poll(nullptr, 0, kHeldBackLook);
                continue;
            }
            if (written < 0 && (errno == ETIMEDOUT || errno == EAGAIN))
                return;  // not now: when poll says ours takes it
            if (written < 0) {
                if (errno == EPIPE) {
                    sigset_t pipeSignal;
                    sigemptyset(&pipeSignal);
                    sigaddset(&pipeSignal, SIGPIPE);
                    const timespec now{0, 0};
                    sigtimedwait(&pipeSignal, nullptr, &now);
                }
                m_to = -1;
                m_kept.clear();
                return;
            }
            m_kept.erase(0, static_cast<size_t>(written));
        }
    }

    // How often a relay held back looks again, in milliseconds.
    static constexpr int kHeldBackLook = 100;

private:
    static constexpr size_t kMostKept = 1 << 20;
    static constexpr size_t kOwnLines = 16384;

    // `bytes` kept to be passed on, as a terminal may show them; `last`
    // once the pipe ended.
    void Keep(std::string_view bytes, bool last)
    {
        if (m_to < 0)
            return;
        std::string shown;
        if (m_terminal) {
            m_escaper.Pass(bytes, shown);
            if (last)
                m_escaper.Finish(shown);
            bytes = shown;
        }
        const size_t taken = std::min({bytes.size(), kMostKept - std::min(kMostKept, m_kept.size()), m_left});
        m_kept.append(bytes.data(), taken);
        if (m_left != SIZE_MAX)
            m_left -= taken;
    }

    static bool IsPipe(int fd)
    {
        struct stat st {};
        return fstat(fd, &st) == 0 && S_ISFIFO(st.st_mode);
    }

    // What a pipe of ours may take of the program's lines now: its free
    // room but kOwnLines.
    size_t Room() const
    {
        int queued = 0;
        const int size = m_pipe ? fcntl(m_to, F_GETPIPE_SZ) : -1;
        if (size < 0 || ioctl(m_to, FIONREAD, &queued) != 0 || queued < 0)
            return SIZE_MAX;
        const size_t free = static_cast<size_t>(std::max(size - queued, 0));
        return free > kOwnLines ? free - kOwnLines : 0;
    }

    // Regular files and block devices take what is written without a wait
    // on any reader.
    static bool MayBlock(int fd)
    {
        struct stat st {};
        return fstat(fd, &st) != 0 || !(S_ISREG(st.st_mode) || S_ISBLK(st.st_mode));
    }

    // Whether ours takes bytes before `until`.
    bool Writable(std::chrono::steady_clock::time_point until) const
    {
        for (;;) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
            pollfd output{m_to, POLLOUT, 0};
            const int ready = poll(&output, 1, static_cast<int>(std::clamp<int64_t>(left.count(), 0, INT32_MAX)));
            if (ready > 0)
                return true;  // also an error or a hang-up: the write says which
            if (ready == 0 || errno != EINTR)
                return false;
        }
    }

    // Some of what is kept written, without a wait past `until`; -1 with
    // errno (ETIMEDOUT: not taken by then).
    ssize_t WriteSome(std::chrono::steady_clock::time_point until)
    {
        if (!m_mayBlock)
            return write(m_to, m_kept.data(), m_kept.size());
        if (!Writable(until)) {
            errno = ETIMEDOUT;
            return -1;
        }
        if (m_noWaitTerminal) {
            // Takes what fits; none when what fits is less than a
            // character needs (a line break is two bytes there).
            const ssize_t written = write(m_to, m_kept.data(), m_kept.size());
            m_heldBack = written < 0 && errno == EAGAIN;
            return written;
        }
        // Once poll says a pipe has room, it takes PIPE_BUF bytes at once;
        // RWF_NOWAIT makes sure of it where the kernel honours it (pipes,
        // sockets), also when another writer filled it meanwhile.
        const size_t chunk = std::min({m_kept.size(), static_cast<size_t>(PIPE_BUF), Room()});
        if (chunk == 0) {
            m_heldBack = true;
            errno = EAGAIN;
            return -1;
        }
        if (m_noWait) {
            iovec part{m_kept.data(), chunk};
            const ssize_t written = pwritev2(m_to, &part, 1, -1, RWF_NOWAIT);
            if (written >= 0 || errno != EOPNOTSUPP)
                return written;
            m_noWait = false;
        }
        return write(m_to, m_kept.data(), chunk);
    }

    int m_from;
    int m_to;
    bool m_mayBlock;
    bool m_pipe;
    bool m_noWait = true;
    bool m_heldBack = false;
    bool m_terminal;
    bool m_noWaitTerminal;  // a description of our own: a write there never waits
    size_t m_left;          // what a regular file may still get
    ControlEscaper m_escaper{ControlEscaper::KeepLineBreak | ControlEscaper::KeepTab};
    std::string m_kept;
};

// SIGPIPE held back on this thread while it relays.
class PipeSignalBlocked {
public:
    PipeSignalBlocked()
    {
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &m_before);
    }
    ~PipeSignalBlocked() { pthread_sigmask(SIG_SETMASK, &m_before, nullptr); }
    PipeSignalBlocked(const PipeSignalBlocked&) = delete;
    PipeSignalBlocked& operator=(const PipeSignalBlocked&) = delete;

private:
    sigset_t m_before;
};

// Relays both pipes until `child` ended or `deadline` passed: true when it ended.
bool RelayUntilEnd(pid_t child, std::chrono::steady_clock::time_point deadline, Relay (&relays)[2], int& status,
                   std::string& error, bool& failed)
{
    const int pidfd = static_cast<int>(syscall(SYS_pidfd_open, child, 0));
    bool ended = false;
    for (;;) {
        const pid_t seen = waitpid(child, &status, WNOHANG);
        if (seen == child) {
            ended = true;
            break;
        }
        if (seen < 0 && errno != EINTR) {
            error = ErrnoText("the program's end was not seen");
            failed = true;
            break;
        }
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd watch[5];
        nfds_t count = 0;
        for (const Relay& relay : relays) {
            if (relay.Open())
                watch[count++] = {relay.From(), POLLIN, 0};
            if (relay.Waiting() >= 0)
                watch[count++] = {relay.Waiting(), POLLOUT, 0};
        }
        if (pidfd >= 0)
            watch[count++] = {pidfd, POLLIN, 0};
        // Without a pid file descriptor (an old kernel) the child is looked
        // at every tenth of a second, and so is a pipe of ours held back.
        const bool heldBack = relays[0].HeldBack() || relays[1].HeldBack();
        const int64_t wait = pidfd < 0 || heldBack ? std::min<int64_t>(left.count(), Relay::kHeldBackLook)
                                                   : std::min<int64_t>(left.count(), INT32_MAX);
        if (poll(watch, count, static_cast<int>(wait)) < 0 && errno != EINTR) {
            error = ErrnoText("the program cannot be watched");
            failed = true;
            break;
        }
        for (Relay& relay : relays) {
            if (relay.Open())
                relay.Pass(deadline);
            relay.Flush(std::chrono::steady_clock::now());
        }
    }
    if (pidfd >= 0)
        close(pidfd);
    return ended;
}

}  // namespace

std::vector<std::string> DeliveryProgramEnvironment()
{
    std::string name = std::to_string(geteuid());
    std::string home = "/";
    std::vector<char> buffer(16384);
    struct passwd entry;
    struct passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found) {
        name = found->pw_name;
        if (found->pw_dir && *found->pw_dir)
            home = found->pw_dir;
    }
    std::vector<std::string> environment{kSystemPath, "HOME=" + home, "USER=" + name, "LOGNAME=" + name};
    // What a mail server hands its delivery commands: the time zone, the
    // language and which of its configurations the program should use (the
    // sendmail of a second instance finds its own by MAIL_CONFIG).
    for (const char* passed : {"MAIL_CONFIG", "TZ", "LANG"})
        if (const char* value = getenv(passed))
            environment.push_back(std::string(passed) + "=" + value);
    return environment;
}

ProgramEnd RunDeliveryProgram(const std::vector<std::string>& arguments, int input, std::chrono::seconds timeLimit,
                              int& status, std::string& error)
{
    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a copy of a threaded process.
    std::vector<std::string> argumentCopies = arguments;
    std::vector<std::string> environment = DeliveryProgramEnvironment();
    std::vector<char*> argv, envp;
    for (std::string& argument : argumentCopies)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    for (std::string& variable : environment)
        envp.push_back(variable.data());
    envp.push_back(nullptr);
    Pipe output, errors;
    int ends[2];
    for (Pipe* pipe : {&output, &errors}) {
        if (pipe2(ends, O_CLOEXEC) != 0) {
            error = ErrnoText("no pipe for the program's output");
            return ProgramEnd::Failed;
        }
        pipe->read = ends[0];
        pipe->write = ends[1];
        fcntl(pipe->read, F_SETFL, O_NONBLOCK);
    }
    const int standard[3] = {input, output.write, errors.write};
    const pid_t parent = getpid();

    const pid_t child = fork();
    if (child < 0) {
        error = ErrnoText("no process");
        return ProgramEnd::Failed;
    }
    if (child == 0)
        SuperviseProgram(parent, standard, argv.data(), envp.data());
    for (Pipe* pipe : {&output, &errors}) {
        close(pipe->write);
        pipe->write = -1;
    }

    const PipeSignalBlocked quiet;
    const TerminalOutputs& outputs = TerminalOutputs::Get();
    Relay relays[2] = {Relay(output.read, outputs.For(STDOUT_FILENO)), Relay(errors.read, outputs.For(STDERR_FILENO))};
    bool failed = false;
    const auto deadline = std::chrono::steady_clock::now() + timeLimit;
    const bool ended = RelayUntilEnd(child, deadline, relays, status, error, failed);
    if (!ended) {
        // The child leads its group once it runs at all.
        kill(-child, SIGKILL);
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    // What it wrote before it ended, passed on until its deadline at most;
    // a process it left behind holding the pipes is not waited for.
    for (Relay& relay : relays) {
        if (relay.Open())
            relay.Pass(deadline);
        relay.Flush(deadline);
    }
    if (failed)
        return ProgramEnd::Failed;
    return ended ? ProgramEnd::Ended : ProgramEnd::TimedOut;
}

}  // namespace SmtpSvc
