/*
 * Delivers one message to whichever target the factory functions set up, each filling its own
 * members. Deliver picks a per-recipient sender first, then a plain sender, then the folder when
 * no command is set, else the program. The program path expands the placeholders, checks that the
 * program exists and can run, copies the message into a sealed in-memory file, and runs it through
 * RunDeliveryProgram. Its wait status then becomes the error text and the refused-for-good flag.
 * The default time limit and folder come from registry values, with built-in fallbacks.
 */
#include "platform/smtpsvc/DeliveryTarget.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <sysexits.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

#include "base/KvFolders.h"
#include "platform/registry/RegKey.h"
#include "platform/smtpsvc/DeliveryProgram.h"
#include "platform/smtpsvc/NameText.h"
#include "platform/smtpsvc/VirtualServers.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Format.h"
#include "platform/win32/Module.h"

namespace SmtpSvc {
namespace {

constexpr char kOutputValue[] = "OutputDirectory";
constexpr char kTimeLimitValue[] = "DeliveryTimeLimit";
constexpr std::chrono::seconds kDefaultTimeLimit{300};
constexpr char kSenderPlaceholder[] = "%sender%";
constexpr char kRecipientsPlaceholder[] = "%recipients%";

// Reads errno when called, so it must come straight after the failing call, before anything else
// can change errno.
std::string ErrnoText(const char* what)
{
    return std::string(what) + ": " + std::strerror(errno);
}

// The search resumes after the inserted text, so a sender that itself contains "%sender%" is put
// in once and never expanded again.
void ReplaceAll(std::string& text, std::string_view from, std::string_view to)
{
    for (size_t pos = text.find(from); pos != std::string::npos; pos = text.find(from, pos + to.size()))
        text.replace(pos, from.size(), to);
}

// Short writes are resumed from where they stopped and EINTR is retried; any other error returns
// false with errno still set for ErrnoText.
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

// The message in a file of its own in memory, sealed and at its start; -1
// with the reason when there is none.
int MessageFile(std::string_view message, std::string& error)
{
    // Sealing must be allowed at creation for F_ADD_SEALS to succeed later; close-on-exec keeps
    // this descriptor out of programs started by exec unless it is passed on deliberately.
    const int fd = memfd_create("kvsmtpsvc-message", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) {
        error = ErrnoText("no file for the message");
        return -1;
    }
    // The seals freeze the size and bytes once written, and F_SEAL_SEAL stops them from being
    // removed; the seek rewinds past the bytes just written so the program reads from the first
    // byte.
    if (!WriteAll(fd, message) ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0 ||
        lseek(fd, 0, SEEK_SET) != 0) {
        error = ErrnoText("the message cannot be put into a file");
        close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

DeliveryTarget DeliveryTarget::Folder(std::string folder)
{
    DeliveryTarget target;
    target.m_folder = std::move(folder);
    return target;
}

DeliveryTarget DeliveryTarget::Program(std::vector<std::string> command, std::chrono::seconds timeLimit)
{
    DeliveryTarget target;
    target.m_command = std::move(command);
    target.m_timeLimit = timeLimit;
    return target;
}

DeliveryTarget DeliveryTarget::Function(Sender send, std::function<bool()> refusedForGood)
{
    DeliveryTarget target;
    target.m_send = std::move(send);
    target.m_refusedForGood = std::move(refusedForGood);
    return target;
}

DeliveryTarget DeliveryTarget::ForEachRecipient(RecipientSender send)
{
    DeliveryTarget target;
    target.m_sendEach = std::move(send);
    return target;
}

std::chrono::seconds DeliveryTarget::DefaultTimeLimit()
{
    CRegKey key;
    DWORD seconds = 0;
    // A missing key, a missing value or 0 seconds all fall back to the 300-second default.
    if (key.Open(HKEY_LOCAL_MACHINE, kSmtpSvcKey, KEY_READ) == ERROR_SUCCESS &&
        key.QueryDWORDValue(kTimeLimitValue, seconds) == ERROR_SUCCESS && seconds > 0)
        return std::chrono::seconds(seconds);
    return kDefaultTimeLimit;
}

std::string DeliveryTarget::DefaultFolder()
{
    CRegKey key;
    CStringA folder;
    // An empty OutputDirectory value counts as unset and falls back to the folder beside the
    // program.
    if (key.Open(HKEY_LOCAL_MACHINE, kSmtpSvcKey, KEY_READ) == ERROR_SUCCESS &&
        key.QueryStringValue(kOutputValue, folder) == ERROR_SUCCESS && !folder.IsEmpty())
        return Platform::ToOsPath(folder.str());
    const KvFsPathA program = GetModulePath(nullptr);
    return Platform::ToOsPath(program.GetFolder().Combine("Output").str());
}

bool DeliveryTarget::Deliver(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& where,
                             std::string& error, bool* refusedForGood,
                             std::vector<RefusedRecipient>* refusedRecipients) const
{
    where.clear();
    // The outputs are cleared first so that a failed delivery never leaves stale results from an
    // earlier call.
    if (refusedRecipients)
        refusedRecipients->clear();
    bool refused = false;
    bool delivered;
    if (m_sendEach) {
        std::vector<RefusedRecipient> each;
        delivered = m_sendEach(envelope, message, error, refused, each);
        if (refusedRecipients)
            *refusedRecipients = std::move(each);
    } else if (m_send) {
        delivered = m_send(envelope, message, error);
        // The refused-for-good callback is asked only after a failed send; a successful send
        // always leaves the flag false.
        refused = !delivered && m_refusedForGood && m_refusedForGood();
    } else {
        // A Folder target leaves m_command empty, and a Program target fills it, so the command
        // alone decides between the two.
        delivered = m_command.empty() ? DeliverToFolder(envelope, message, where, error)
                                      : DeliverToProgram(envelope, message, error, refused);
    }
    if (refusedForGood)
        *refusedForGood = refused;
    return delivered;
}

bool DeliveryTarget::DeliverToFolder(const Platform::PickupEnvelope& envelope, std::string_view message,
                                     std::string& where, std::string& error) const
{
    std::error_code made;
    // An existing folder is not an error here; only a failure to create a missing part of the path
    // is.
    std::filesystem::create_directories(m_folder, made);
    if (made) {
        error = "the folder \"" + EscapeName(m_folder) + "\" cannot be made: " + made.message();
        return false;
    }
    const DWORD status = Platform::WritePickupFileIn(m_folder, envelope, message, &where);
    if (status != ERROR_SUCCESS) {
        error = Platform::FormatString<char>("no file can be written into \"%s\" (error %u)",
                                             EscapeName(m_folder).c_str(), static_cast<unsigned>(status));
        return false;
    }
    return true;
}

// "%recipients%" expands only when it is a whole argument, into one argument per recipient (none
// when the envelope has none). "%sender%" is replaced inside any argument. For
// {"/usr/sbin/sendmail", "-f", "%sender%", "%recipients%"}, a recipient "-x" is refused; adding
// "--" before "%recipients%" lets it through.
bool DeliveryTarget::BuildArguments(const std::vector<std::string>& command, const Platform::PickupEnvelope& envelope,
                                    std::vector<std::string>& arguments, std::string& error)
{
    arguments.clear();
    bool endOfOptions = false;
    for (const std::string& argument : command) {
        if (argument == kRecipientsPlaceholder) {
            for (const std::string& recipient : envelope.recipients) {
                if (!endOfOptions && !recipient.empty() && recipient[0] == '-') {
                    error = "the recipient \"" + EscapeName(recipient) + "\" would be taken for an option: put \"--\" before " +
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
        // The position check keeps a program path that is itself "--" from counting as the end of
        // options; the test looks at the raw argument, not its expansion.
        if (argument == "--" && arguments.size() > 1)
            endOfOptions = true;
    }
    return true;
}

bool DeliveryTarget::DeliverToProgram(const Platform::PickupEnvelope& envelope, std::string_view message,
                                      std::string& error, bool& refusedForGood) const
{
    std::vector<std::string> arguments;
    if (!BuildArguments(m_command, envelope, arguments, error))
        return false;
    const std::string& program = arguments.front();
    const std::string shown = EscapeName(program);
    // Programs are not looked up in PATH, so a bare name is refused, and access() gives a clear
    // reason before anything is started.
    if (program.find('/') == std::string::npos) {
        error = "the program \"" + shown + "\" must be given with its path";
        return false;
    }
    if (access(program.c_str(), X_OK) != 0) {
        error = ErrnoText(("the program \"" + shown + "\" cannot be run").c_str());
        return false;
    }
    const int input = MessageFile(message, error);
    if (input < 0)
        return false;
    int status = 0;
    const ProgramEnd end = RunDeliveryProgram(arguments, input, m_timeLimit, status, error);
    // Closed whatever the outcome, since the descriptor is owned here.
    close(input);
    switch (end) {
    case ProgramEnd::Ended:
        break;
    case ProgramEnd::Failed:
        return false;
    case ProgramEnd::TimedOut:
        error = "\"" + shown + "\" did not end within " + std::to_string(m_timeLimit.count()) +
                " s and was stopped";
        return false;
    }
    // Only exit codes 65, 67 and 68 (EX_DATAERR, EX_NOUSER, EX_NOHOST) mark the message as refused
    // for good. A death by signal uses code 0, and an exit of 75 (EX_TEMPFAIL) also stays
    // temporary, so in both cases the message is tried again.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        // What sendmail and its kind say of the message itself; every other
        // code is a fault of the program or the system, for now.
        const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 0;
        refusedForGood = code == EX_DATAERR || code == EX_NOUSER || code == EX_NOHOST;
        error = WIFEXITED(status)
                    ? Platform::FormatString<char>("\"%s\" ended with exit code %d", shown.c_str(), WEXITSTATUS(status))
                    : Platform::FormatString<char>("\"%s\" was ended by signal %d", shown.c_str(),
                                                   WIFSIGNALED(status) ? WTERMSIG(status) : 0);
        return false;
    }
    return true;
}

}  // namespace SmtpSvc
