#include "platform/smtpsvc/PidFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>

#include "platform/smtpsvc/CommandHelp.h"

namespace SmtpSvc {
namespace {

constexpr mode_t kPidFileMode = 0600;
// How long "stop" waits for the service to end: as long as the systemd unit
// does (the messages being handled are answered first).
constexpr int kStopWait = 600;
constexpr int kLongestStopWait = 999999;

bool ParseSeconds(const std::string& text, int& seconds)
{
    if (text.empty() || text.size() > 6 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    seconds = std::stoi(text);
    return seconds <= kLongestStopWait;
}

// The process that holds a write lock on `fd`; 0 when none does, -1 when
// that cannot be asked.
pid_t LockHolder(int fd)
{
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    if (fcntl(fd, F_GETLK, &lock) != 0)
        return -1;
    return lock.l_type == F_UNLCK ? 0 : lock.l_pid;
}

bool SameFile(const struct stat& a, const struct stat& b)
{
    return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `name` in `folder` is still the file open as `fd`.
bool StillNamed(const Platform::InstallFolder& folder, const std::string& name, int fd)
{
    struct stat open {};
    struct stat named {};
    return fstat(fd, &open) == 0 && fstatat(folder.Fd(), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) == 0 &&
           SameFile(open, named);
}

std::string ExecutablePath(const std::string& link)
{
    char target[4096];
    const ssize_t size = readlink(link.c_str(), target, sizeof target);
    return size > 0 && static_cast<size_t>(size) < sizeof target ? std::string(target, static_cast<size_t>(size))
                                                                  : std::string();
}

// Whether `pid` runs this program as "serve": the same file, or the one that
// had this program's path until an upgrade renamed a new one over it.
bool IsThisServe(pid_t pid)
{
    struct stat self {};
    struct stat other {};
    const std::string proc = "/proc/" + std::to_string(pid);
    const bool same = stat("/proc/self/exe", &self) == 0 && stat((proc + "/exe").c_str(), &other) == 0 &&
                      SameFile(self, other);
    const std::string ours = ExecutablePath("/proc/self/exe");
    if (!same && (ours.empty() || ExecutablePath(proc + "/exe") != ours + " (deleted)"))
        return false;
    std::ifstream file(proc + "/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t first = line.find('\0');
    return first != std::string::npos && line.compare(first + 1, 6, std::string("serve\0", 6)) == 0;
}

// Whether `pid` is stopped (SIGSTOP, or a terminal's stop): it cannot end
// before it is let go on.
bool IsStopped(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t name = line.rfind(')');
    return name != std::string::npos && line.size() > name + 2 && (line[name + 2] == 'T' || line[name + 2] == 't');
}

Platform::UniqueFd ReopenReadOnly(int fd)
{
    return Platform::UniqueFd(open(("/proc/self/fd/" + std::to_string(fd)).c_str(), O_RDONLY | O_CLOEXEC));
}

// Writes this process's id into the file open as `fd` (read-only) through a
// descriptor of a child process: closing a descriptor of our own would let
// our lock on the file go.
bool WriteProcessId(int fd, std::string& error)
{
    const std::string text = std::to_string(getpid()) + "\n";
    const std::string reopen = "/proc/self/fd/" + std::to_string(fd);
    const pid_t writer = fork();
    if (writer < 0) {
        error = std::strerror(errno);
        return false;
    }
    if (writer == 0) {
        const int file = open(reopen.c_str(), O_WRONLY | O_CLOEXEC);
        _exit(file >= 0 && ftruncate(file, 0) == 0 &&
                      pwrite(file, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size())
                  ? 0
                  : 1);
    }
    int status = 0;
    while (waitpid(writer, &status, 0) < 0) {
        if (errno != EINTR) {
            error = std::strerror(errno);
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = "the process that writes it failed";
        return false;
    }
    return true;
}

}  // namespace

bool PidFile::Take(const std::string& path, std::string& error, pid_t& running)
{
    running = 0;
    std::string name;
    Platform::InstallFolder folder = Platform::InstallFolder::OfFile(path, name, error);
    if (!folder) {
        error = "the folder of the process id file cannot be used: " + error;
        return false;
    }
    // Root's own file, 0600: the service user may replace it in its folder,
    // but neither write into it nor lock it.
    const Platform::Making making{kPidFileMode, Platform::MadeFor::Process};
    for (int attempt = 0; attempt < 4; ++attempt) {
        Platform::UniqueFd file = folder.OpenOrCreateFile(name, O_RDWR, making, error);
        if (!file) {
            error = "the process id file cannot be used: " + error;
            return false;
        }
        // Only this user's own file: another one's (the folder owner's) may
        // hold any number while no process holds it.
        struct stat st {};
        if (fstat(file.Get(), &st) != 0 || st.st_uid != geteuid()) {
            error = "the process id file \"" + path + "\" belongs to another user; remove it, or name another file";
            return false;
        }
        // The lock is a read lock on a read-only descriptor: the service
        // keeps no way of writing into root's file once it is another user.
        Platform::UniqueFd held = ReopenReadOnly(file.Get());
        if (!held || fchmod(file.Get(), kPidFileMode) != 0) {
            error = "the process id file \"" + path + "\" cannot be opened again: " + std::strerror(errno);
            return false;
        }
        file.Reset();
        struct flock lock {};
        lock.l_type = F_RDLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(held.Get(), F_SETLK, &lock) != 0 && errno != EAGAIN && errno != EACCES) {
            error = "the process id file \"" + path + "\" cannot be locked: " + std::strerror(errno);
            return false;
        }
        // Held by another process too (or write-locked, by a service of an
        // earlier version): that one runs. Two started at once both leave.
        running = LockHolder(held.Get());
        if (running != 0) {
            error = "another KvSmtpSvc serve (process " + std::to_string(running) + ") runs with the process id file \"" +
                    path + "\"; it is left as it is (KvSmtpSvc stop --pid-file=" + path + " stops that one)";
            return false;
        }
        if (!StillNamed(folder, name, held.Get()))
            continue;  // replaced meanwhile: the file at the name is the one to hold
        if (!WriteProcessId(held.Get(), error)) {
            error = "the process id file \"" + path + "\" cannot be written: " + error;
            return false;
        }
        m_folder = std::move(folder);
        m_file = std::move(held);
        m_name = name;
        m_path = path;
        return true;
    }
    error = "the process id file \"" + path + "\" is replaced again and again, and is not used";
    return false;
}

bool PidFile::StillOurs() const
{
    return !m_file || StillNamed(m_folder, m_name, m_file.Get());
}

bool PidFile::Remove(std::string& error)
{
    if (!m_file)
        return true;
    bool removed = true;
    // Only while the name is still this file: another service may hold a new one there.
    if (StillNamed(m_folder, m_name, m_file.Get()) && unlinkat(m_folder.Fd(), m_name.c_str(), 0) != 0 &&
        errno != ENOENT) {
        error = "the process id file \"" + m_path + "\" cannot be removed: " + std::strerror(errno) +
                " (keep it in a folder the service's user may write; no process holds it now)";
        removed = false;
    }
    m_file.Reset();  // the lock goes with it
    m_folder = Platform::InstallFolder();
    return removed;
}

PidFile::~PidFile()
{
    std::string error;
    Remove(error);
}

pid_t PidFileHolder(const std::string& path, std::string& error)
{
    std::string name;
    const Platform::InstallFolder folder = Platform::InstallFolder::OfFile(path, name, error);
    if (!folder)
        return -1;
    const Platform::UniqueFd file = folder.OpenFile(name, O_RDONLY, error);
    if (!file)
        return errno == ENOENT ? 0 : -1;
    const pid_t holder = LockHolder(file.Get());
    if (holder < 0)
        error = "the lock of \"" + path + "\" cannot be asked for: " + std::strerror(errno);
    return holder;
}

int RunStop(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    std::string path;
    int waitSeconds = kStopWait;
    for (const std::string& arg : args) {
        if (arg.rfind("--pid-file=", 0) == 0 && path.empty()) {
            path = arg.substr(11);
            if (path.empty())
                return UsageError(err, "stop", "--pid-file names no file");
        } else if (arg.rfind("--pid-file=", 0) == 0) {
            return UsageError(err, "stop", "the option --pid-file is given twice");
        } else if (arg.rfind("--wait=", 0) == 0) {
            if (!ParseSeconds(arg.substr(7), waitSeconds))
                return UsageError(err, "stop", "--wait takes a whole number of seconds from 0 to " +
                                                   std::to_string(kLongestStopWait) + ", not \"" + arg.substr(7) +
                                                   "\"");
        } else {
            return UsageError(err, "stop", "unexpected argument \"" + arg + "\"");
        }
    }
    if (path.empty())
        return UsageError(err, "stop", "no --pid-file=PATH given");
    std::string error;
    const pid_t holder = PidFileHolder(path, error);
    if (holder < 0) {
        err << "KvSmtpSvc stop: " << error << "\n";
        return EX_NOINPUT;
    }
    if (holder == 0) {
        err << "KvSmtpSvc stop: no KvSmtpSvc serve runs with \"" << path
            << "\" (no process holds it; a number in it is not used)\n";
        return EX_UNAVAILABLE;
    }
    if (!IsThisServe(holder)) {
        err << "KvSmtpSvc stop: process " << holder << " holds \"" << path
            << "\" but is no \"KvSmtpSvc serve\" of this installation; it is not stopped\n";
        return EX_NOPERM;
    }
    // Through a descriptor of the process, asked for again once it is open,
    // so that the signal cannot reach another process that got the number.
    const Platform::UniqueFd process(static_cast<int>(syscall(SYS_pidfd_open, holder, 0)));
    if (!process || PidFileHolder(path, error) != holder) {
        err << "KvSmtpSvc stop: process " << holder << " has ended meanwhile\n";
        return EX_OK;
    }
    if (syscall(SYS_pidfd_send_signal, process.Get(), SIGTERM, nullptr, 0) != 0) {
        err << "KvSmtpSvc stop: process " << holder << " cannot be stopped: " << std::strerror(errno) << "\n";
        return EX_NOPERM;
    }
    out << "KvSmtpSvc stop: stopping KvSmtpSvc serve (process " << holder << ")\n" << std::flush;
    pollfd ended{process.Get(), POLLIN, 0};
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(waitSeconds);
    for (;;) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        const int polled = poll(&ended, 1, static_cast<int>(std::max<int64_t>(left.count(), 0)));
        if (polled > 0)
            break;
        if (polled == 0 || errno != EINTR) {
            err << "KvSmtpSvc stop: process " << holder << " has not ended within " << waitSeconds << " seconds"
                << (IsStopped(holder) ? " (it is stopped: kill -CONT " + std::to_string(holder) + " lets it go on)" : "")
                << "; it still runs\n";
            return kStopTimedOut;
        }
    }
    out << "KvSmtpSvc stop: process " << holder << " has ended\n";
    return EX_OK;
}

}  // namespace SmtpSvc
