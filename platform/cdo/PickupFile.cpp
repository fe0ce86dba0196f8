/*
 * Writes and reads pickup files, which are envelope lines (one x-sender line, then one or more
 * x-receiver lines, each address in angle brackets) followed by the message bytes. WritePickupFile
 * writes a hidden temporary file in the folder, syncs it, and renames it to a GUID-based .eml name
 * chosen by PickupPublishName. While any PickupHold lives on the calling thread, that name instead
 * starts with a dot and carries the process id and the held suffix. Each path written is
 * remembered per thread until TakePickupFilesWritten hands the paths over and clears the list.
 */
#include "platform/cdo/PickupFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <deque>

#include "platform/registry/RegKey.h"
#include "platform/win32/CStringT.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Guid.h"
#include "platform/win32/Module.h"
#include "platform/win32/WinError.h"

namespace Platform {
namespace {

constexpr std::string_view kSender = "x-sender:";
constexpr std::string_view kReceiver = "x-receiver:";

// Matching ignores case, so "X-Sender:" counts as well as "x-sender:"; a line shorter than the
// prefix never matches.
bool StartsWithNoCase(std::string_view line, std::string_view prefix)
{
    return line.size() >= prefix.size() && CompareNoCase<char>(line.substr(0, prefix.size()), prefix) == 0;
}

std::string_view TrimBlanks(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// An address as an envelope line holds it: in angle brackets, so that a
// quoted local part with blanks ("bob smith"@example.org) reads back whole.
// One that comes in brackets already keeps them.
std::string Bracketed(std::string_view address)
{
    if (address.size() >= 2 && address.front() == '<' && address.back() == '>')
        return std::string(address);
    return "<" + std::string(address) + ">";
}

// The address of an envelope line: the text between its angle brackets when
// they enclose all of it, else the text as it stands (a line written by
// hand, without them). What the brackets held is checked by the reader.
std::string Unbracketed(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '<' && text.back() == '>')
        text = text.substr(1, text.size() - 2);
    return std::string(text);
}

// The line at `pos` without its line break, and where the next one starts.
std::string_view NextLine(std::string_view bytes, size_t pos, size_t& next)
{
    // A line ends at LF, and a CR just before it is dropped, so CR LF and bare LF read alike. A
    // last line without an LF runs to the end, and `next` becomes bytes.size(); "ab\r\ncd" at 0
    // gives "ab" with next 4.
    const size_t lf = bytes.find('\n', pos);
    next = lf == std::string_view::npos ? bytes.size() : lf + 1;
    std::string_view line = bytes.substr(pos, (lf == std::string_view::npos ? bytes.size() : lf) - pos);
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    return line;
}

DWORD WriteAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped. EINTR
        // retries, and any other failure returns the errno as a Win32 error.
        const ssize_t written = write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return SetLastErrorFromErrno();
        }
        bytes.remove_prefix(static_cast<size_t>(written));
    }
    return ERROR_SUCCESS;
}

// Paths this thread wrote, oldest first; each thread sees only its own.
thread_local std::deque<std::string> t_written;
// The number of live PickupHold objects on this thread; while it is not zero, published names are
// held ones.
thread_local int t_holds = 0;

}  // namespace

void NotePickupFileWritten(const std::string& path)
{
    constexpr size_t kMostRemembered = 1024;
    // At most 1024 paths are kept, and the oldest is dropped first, so a thread that never takes
    // them holds a bounded list.
    if (t_written.size() == kMostRemembered)
        t_written.pop_front();
    t_written.push_back(path);
}

std::string GetPickupFolder()
{
    CRegKey key;
    CStringA folder;
    if (key.Open(HKEY_LOCAL_MACHINE, kPickupRegistryKey, KEY_READ) == ERROR_SUCCESS &&
        key.QueryStringValue(kPickupRegistryValue, folder) == ERROR_SUCCESS && !folder.IsEmpty())
        return folder.str();
    // With no folder in the registry, "Pickup" beside the module is used. A module path that fills
    // the buffer counts as empty, which gives "./Pickup".
    char path[4096] = {};
    const DWORD length = GetModuleFileNameA(KV_THIS_MODULE, path, sizeof path);
    std::string modulePath(path, length < sizeof path ? length : 0);
    const size_t slash = modulePath.find_last_of("/\\");
    return (slash == std::string::npos ? std::string(".") : modulePath.substr(0, slash)) + "/Pickup";
}

std::string FormatPickupFile(const PickupEnvelope& envelope, std::string_view message)
{
    std::string bytes = "x-sender: " + Bracketed(envelope.sender) + "\r\n";
    for (const std::string& recipient : envelope.recipients)
        bytes += "x-receiver: " + Bracketed(recipient) + "\r\n";
    bytes.append(message);
    return bytes;
}

bool ParsePickupEnvelope(std::string_view bytes, PickupEnvelope& envelope, size_t& messageStart)
{
    PickupEnvelope parsed;
    size_t next = 0;
    // The first line must be the sender. Reading stops at the first line that is not x-receiver,
    // and the message starts there. For "x-sender: <a>\r\nx-receiver: <b>\r\nSubject: x" this
    // gives sender "a", recipient "b", and messageStart 32.
    const std::string_view first = NextLine(bytes, 0, next);
    if (!StartsWithNoCase(first, kSender))
        return false;
    parsed.sender = Unbracketed(TrimBlanks(first.substr(kSender.size())));
    size_t pos = next;
    while (pos < bytes.size()) {
        const std::string_view line = NextLine(bytes, pos, next);
        if (!StartsWithNoCase(line, kReceiver))
            break;
        parsed.recipients.push_back(Unbracketed(TrimBlanks(line.substr(kReceiver.size()))));
        pos = next;
    }
    // A file with no recipient is refused. `envelope` and `messageStart` are only set on success,
    // since the result is built in `parsed` first.
    if (parsed.recipients.empty())
        return false;
    envelope = std::move(parsed);
    messageStart = pos;
    return true;
}

bool ParsePickupFile(std::string_view bytes, PickupEnvelope& envelope, std::string& message)
{
    size_t start = 0;
    if (!ParsePickupEnvelope(bytes, envelope, start))
        return false;
    message.assign(bytes.substr(start));
    return true;
}

DWORD WritePickupFileIn(const std::string& osFolder, const PickupEnvelope& envelope, std::string_view message,
                        std::string* osPath)
{
    GUID guid;
    if (FAILED(CoCreateGuid(&guid)))
        return ERROR_GEN_FAILURE;
    std::string name = GuidToString(guid);
    // The first and last characters of the GUID string are dropped.
    name = name.substr(1, name.size() - 2);
    std::string base = osFolder;
    if (!base.empty() && base.back() != '/')
        base += '/';
    // The temporary name starts with a dot, so IsPickupFileName never takes a half-written file
    // for a message.
    const std::string temporary = base + "." + name + ".tmp";
    const std::string final = base + PickupPublishName(name + ".eml");

    // Whole messages: readable by the service (owner and group) only.
    const int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0640);
    // With O_EXCL an existing name fails, and with O_NOFOLLOW so does a symlink; the errno becomes
    // the returned error.
    if (fd < 0)
        return SetLastErrorFromErrno();
    // The envelope lines, then the message from where it lies: it is not
    // copied behind them first.
    DWORD error = WriteAll(fd, FormatPickupFile(envelope, std::string_view()));
    if (error == ERROR_SUCCESS)
        error = WriteAll(fd, message);
    // The data is synced before the rename, so a file appears under its final name only once it is
    // on disk. The first error is kept, and a later close failure does not replace it.
    if (error == ERROR_SUCCESS && fsync(fd) != 0)
        error = SetLastErrorFromErrno();
    if (close(fd) != 0 && error == ERROR_SUCCESS)
        error = SetLastErrorFromErrno();
    if (error == ERROR_SUCCESS && rename(temporary.c_str(), final.c_str()) != 0)
        error = SetLastErrorFromErrno();
    // On any failure the temporary file is removed and the final name never appears.
    if (error != ERROR_SUCCESS) {
        unlink(temporary.c_str());
        return error;
    }
    if (osPath)
        *osPath = final;
    return ERROR_SUCCESS;
}

DWORD WritePickupFile(const std::string& folder, const PickupEnvelope& envelope, std::string_view message,
                      std::string* path)
{
    std::string osPath;
    // The file is written under the OS form of the folder. The path returned is the given folder
    // joined with the file name after the last '/'.
    const DWORD error = WritePickupFileIn(ToOsPath(folder), envelope, message, &osPath);
    if (error != ERROR_SUCCESS)
        return error;
    // In the ANSI form the folder was given in.
    std::string base = folder;
    if (!base.empty() && base.back() != '/' && base.back() != '\\')
        base += '/';
    const std::string final = base + osPath.substr(osPath.rfind('/') + 1);
    NotePickupFileWritten(final);
    if (path)
        *path = final;
    return ERROR_SUCCESS;
}

std::vector<std::string> TakePickupFilesWritten()
{
    std::vector<std::string> names(t_written.begin(), t_written.end());
    t_written.clear();
    return names;
}

bool IsPickupFileName(std::string_view fileName)
{
    // A name counts only if it is longer than ".eml", does not start with a dot, and ends in .eml
    // in any case, so temporary and held names never count.
    return fileName.size() > 4 && fileName.front() != '.' &&
           CompareNoCase<char>(fileName.substr(fileName.size() - 4), ".eml") == 0;
}

PickupHold::PickupHold()
{
    ++t_holds;
}

PickupHold::~PickupHold()
{
    --t_holds;
}

std::string PickupPublishName(const std::string& name)
{
    if (t_holds == 0)
        return name;
    // For example, name "X.eml" with process id 42 becomes ".X.eml.42" followed by
    // kHeldPickupSuffix.
    return "." + name + "." + std::to_string(getpid()) + std::string(kHeldPickupSuffix);
}

}  // namespace Platform
