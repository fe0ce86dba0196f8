#include "platform/smtpsvc/DeliveryTarget.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "base/KvFolders.h"
#include "platform/registry/RegKey.h"
#include "platform/smtpsvc/VirtualServers.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Format.h"
#include "platform/win32/Module.h"

namespace SmtpSvc {
namespace {

constexpr char kOutputValue[] = "OutputDirectory";
constexpr char kSenderPlaceholder[] = "{sender}";
constexpr char kRecipientsPlaceholder[] = "{recipients}";

std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Writes everything or fails (a reader that goes away gives EPIPE: SIGPIPE
// is blocked around the writes).
bool WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return true;
}

// Blocks SIGPIPE on this thread while it lives and drops one that the
// writes raised, so a program that stops reading is a failed write.
class SigPipeGuard {
public:
    SigPipeGuard()
    {
        sigset_t pipe;
        sigemptyset(&pipe);
        sigaddset(&pipe, SIGPIPE);
        sigpending(&m_pendingBefore);
        pthread_sigmask(SIG_BLOCK, &pipe, &m_previous);
    }
    ~SigPipeGuard()
    {
        sigset_t pending;
        sigpending(&pending);
        if (sigismember(&pending, SIGPIPE) && !sigismember(&m_pendingBefore, SIGPIPE)) {
            sigset_t pipe;
            sigemptyset(&pipe);
            sigaddset(&pipe, SIGPIPE);
            const timespec none{0, 0};
            siginfo_t info;
            sigtimedwait(&pipe, &info, &none);
        }
        pthread_sigmask(SIG_SETMASK, &m_previous, nullptr);
    }
    SigPipeGuard(const SigPipeGuard&) = delete;
    SigPipeGuard& operator=(const SigPipeGuard&) = delete;

private:
    sigset_t m_previous;
    sigset_t m_pendingBefore;
};

}  // namespace

DeliveryTarget DeliveryTarget::Folder(std::string folder)
{
    DeliveryTarget target;
    target.m_folder = std::move(folder);
    return target;
}

DeliveryTarget DeliveryTarget::Program(std::vector<std::string> command)
{
    DeliveryTarget target;
    target.m_command = std::move(command);
    return target;
}

std::string DeliveryTarget::DefaultFolder()
{
    CRegKey key;
    CStringA folder;
    if (key.Open(HKEY_LOCAL_MACHINE, kSmtpSvcKey, KEY_READ) == ERROR_SUCCESS &&
        key.QueryStringValue(kOutputValue, folder) == ERROR_SUCCESS && !folder.IsEmpty())
        return folder.str();
    const KvFsPathA program = GetModulePath(nullptr);
    return program.GetFolder().Combine("Output").str();
}

bool DeliveryTarget::Deliver(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& where,
                             std::string& error) const
{
    where.clear();
    return m_command.empty() ? DeliverToFolder(envelope, message, where, error)
                             : DeliverToProgram(envelope, message, error);
}

bool DeliveryTarget::DeliverToFolder(const Platform::PickupEnvelope& envelope, std::string_view message,
                                     std::string& where, std::string& error) const
{
    if (!CreateFolderTree(m_folder.c_str())) {
        error = "the folder \"" + m_folder + "\" cannot be made";
        return false;
    }
    const DWORD status = Platform::WritePickupFile(m_folder, envelope, message, &where);
    if (status != ERROR_SUCCESS) {
        error = Platform::FormatString<char>("no file can be written into \"%s\" (error %u)", m_folder.c_str(),
                                             static_cast<unsigned>(status));
        return false;
    }
    return true;
}

bool DeliveryTarget::BuildArguments(const std::vector<std::string>& command, const Platform::PickupEnvelope& envelope,
                                    std::vector<std::string>& arguments, std::string& error)
{
    arguments.clear();
    bool endOfOptions = false;
    for (const std::string& argument : command) {
        if (argument == kRecipientsPlaceholder) {
            for (const std::string& recipient : envelope.recipients) {
                if (!endOfOptions && !recipient.empty() && recipient[0] == '-') {
                    error = "the recipient \"" + recipient + "\" would be taken for an option: put \"--\" before " +
                            kRecipientsPlaceholder;
                    return false;
                }
                arguments.push_back(recipient);
            }
            continue;
        }
        std::string expanded = argument;
        ReplaceAll(expanded, kSenderPlaceholder, envelope.sender);
        arguments.push_back(std::move(expanded));
        if (argument == "--" && arguments.size() > 1)
            endOfOptions = true;
    }
    return true;
}

bool DeliveryTarget::DeliverToProgram(const Platform::PickupEnvelope& envelope, std::string_view message,
                                      std::string& error) const
{
    std::vector<std::string> arguments;
    if (!BuildArguments(m_command, envelope, arguments, error))
        return false;
    const std::string& program = arguments.front();
    if (program.find('/') == std::string::npos) {
        error = "the program \"" + program + "\" must be given with its path";
        return false;
    }
    if (access(program.c_str(), X_OK) != 0) {
        error = ErrnoText(("the program \"" + program + "\" cannot be run").c_str());
        return false;
    }
    // Everything the child needs is made before fork: after it, only calls
    // that are safe in a copy of a threaded process.
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    int fds[2];
    if (pipe2(fds, O_CLOEXEC) != 0) {
        error = ErrnoText("no pipe");
        return false;
    }
    const pid_t child = fork();
    if (child < 0) {
        error = ErrnoText("no process");
        close(fds[0]);
        close(fds[1]);
        return false;
    }
    if (child == 0) {
        if (dup2(fds[0], STDIN_FILENO) < 0)
            _exit(127);
        execv(argv[0], argv.data());
        _exit(127);
    }
    close(fds[0]);
    bool written;
    {
        SigPipeGuard guard;
        written = WriteAll(fds[1], message);
        close(fds[1]);
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) {
            error = ErrnoText("the program's end was not seen");
            return false;
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        error = WIFEXITED(status)
                    ? Platform::FormatString<char>("\"%s\" ended with exit code %d", program.c_str(), WEXITSTATUS(status))
                    : Platform::FormatString<char>("\"%s\" was ended by signal %d", program.c_str(),
                                                   WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return false;
    }
    if (!written) {
        error = "\"" + program + "\" did not read the whole message";
        return false;
    }
    return true;
}

}  // namespace SmtpSvc
