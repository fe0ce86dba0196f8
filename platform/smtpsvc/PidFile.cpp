#include "platform/smtpsvc/PidFile.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>

namespace SmtpSvc {
namespace {

constexpr char kStopUsage[] = "usage: KvSmtpSvc stop --pid-file=PATH\n";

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

// Whether `pid` runs this program (the same file) as "serve".
bool IsThisServe(pid_t pid)
{
    struct stat self {};
    struct stat other {};
    const std::string proc = "/proc/" + std::to_string(pid);
    if (stat("/proc/self/exe", &self) != 0 || stat((proc + "/exe").c_str(), &other) != 0 || !SameFile(self, other))
        return false;
    std::ifstream file(proc + "/cmdline", std::ios::binary);
    const std::string line((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t first = line.find('\0');
    return first != std::string::npos && line.compare(first + 1, 6, std::string("serve\0", 6)) == 0;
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
    // Root's own file, 0644: the service user may replace it in its folder,
    // but not write into it.
    const Platform::Making making{0644, Platform::MadeFor::Process};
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
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        if (fcntl(file.Get(), F_SETLK, &lock) != 0) {
            if (errno != EAGAIN && errno != EACCES) {
                error = "the process id file \"" + path + "\" cannot be locked: " + std::strerror(errno);
                return false;
            }
            running = LockHolder(file.Get());
            error = "another KvSmtpSvc serve (process " + std::to_string(running) + ") runs with the process id file \"" +
                    path + "\"; it is left as it is (KvSmtpSvc stop --pid-file=" + path + " stops that one)";
            return false;
        }
        if (!StillNamed(folder, name, file.Get()))
            continue;  // replaced meanwhile: the file at the name is the one to hold
        const std::string text = std::to_string(getpid()) + "\n";
        if (ftruncate(file.Get(), 0) != 0 ||
            pwrite(file.Get(), text.data(), text.size(), 0) != static_cast<ssize_t>(text.size())) {
            error = "the process id file \"" + path + "\" cannot be written: " + std::strerror(errno);
            return false;
        }
        m_folder = std::move(folder);
        m_file = std::move(file);
        m_name = name;
        m_path = path;
        return true;
    }
    error = "the process id file \"" + path + "\" is replaced again and again, and is not used";
    return false;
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
    for (const std::string& arg : args) {
        if (arg.rfind("--pid-file=", 0) == 0 && arg.size() > 11 && path.empty()) {
            path = arg.substr(11);
        } else {
            err << kStopUsage;
            return EX_USAGE;
        }
    }
    if (path.empty()) {
        err << kStopUsage;
        return EX_USAGE;
    }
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
    while (poll(&ended, 1, -1) < 0 && errno == EINTR) {
    }
    out << "KvSmtpSvc stop: process " << holder << " has ended\n";
    return EX_OK;
}

}  // namespace SmtpSvc
