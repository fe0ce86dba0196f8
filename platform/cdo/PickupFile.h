// The pickup folder: where a message is dropped for the SMTP service to
// deliver, and the one file format both sides use.
//
// A pickup file is the message as it is to be delivered, with its envelope
// in front:
//
//   x-sender: <sender address>            (one line; "<>" for none)
//   x-receiver: <recipient address>       (one line per recipient, at least one)
//   <the message: header fields, empty line, body>
//
// Every line ends in CR LF. The message bytes follow the last x-receiver line
// unchanged: no dot-stuffing, no line-length limit. A reader takes the first
// line as the sender and the x-receiver lines after it as the recipients
// (both names fold A-Z); the message starts at the first line that is not
// an x-receiver line.
//
// Files are named "<GUID>.eml". A writer creates ".<GUID>.tmp" in the same
// folder, writes and flushes it completely, then renames it to its final
// name, so a reader that takes only "*.eml" files never sees a partial one.
//
// While a thread holds a PickupHold, the files it writes are copies that
// replace the message the SMTP service is delivering: they are named
// ".<GUID>.eml.<process id>.held" instead, which no reader of "*.eml" files
// takes, and the service delivers them itself. A held copy whose process is
// gone belongs to a delivery that was cut short; the mail server tries that
// message again, so the copy must not go out.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "platform/com/Unknown.h"

namespace Platform {

struct PickupEnvelope {
    std::string sender;
    std::vector<std::string> recipients;
};

// The pickup folder (ANSI path): the registry value PickupDirectory under
// HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\SmtpSvc, else the folder
// "Pickup" beside the installed binaries.
KV_COM_API std::string GetPickupFolder();
inline constexpr char kPickupRegistryKey[] = "Software\\Karvelo\\Ordanza\\SmtpSvc";
inline constexpr char kPickupRegistryValue[] = "PickupDirectory";

// The file's bytes.
KV_COM_API std::string FormatPickupFile(const PickupEnvelope& envelope, std::string_view message);
// False when the bytes do not start with an x-sender line followed by at
// least one x-receiver line.
KV_COM_API bool ParsePickupFile(std::string_view bytes, PickupEnvelope& envelope, std::string& message);
// The same, leaving the message where it lies: it starts at `messageStart`.
KV_COM_API bool ParsePickupEnvelope(std::string_view bytes, PickupEnvelope& envelope, size_t& messageStart);

// Writes one complete pickup file into `folder` (ANSI path) under a new name;
// returns the Win32 error (0 on success) and the final path.
KV_COM_API DWORD WritePickupFile(const std::string& folder, const PickupEnvelope& envelope, std::string_view message,
                                 std::string* path = nullptr);
// The same into `osFolder` named in the kernel's form (a folder a command
// line names, whatever its bytes); `osPath` gets the file's path in that form.
KV_COM_API DWORD WritePickupFileIn(const std::string& osFolder, const PickupEnvelope& envelope,
                                   std::string_view message, std::string* osPath = nullptr);

// The paths (as WritePickupFile made them) of the files this thread wrote
// since the last call, oldest first (at most the last 1024): the SMTP
// service tells the copies a message was replaced by from files other
// processes, and its other threads, drop into the pickup folder meanwhile.
// (Sinks run on the thread that hands them the message.)
KV_COM_API std::vector<std::string> TakePickupFilesWritten();
// Counts a file put into a pickup folder by other means (WritePickupFile
// counts its own).
KV_COM_API void NotePickupFileWritten(const std::string& path);

// True for a finished pickup file's name ("*.eml", not hidden).
KV_COM_API bool IsPickupFileName(std::string_view fileName);

// Holds the pickup files this thread writes while it lives (nests).
class KV_COM_API PickupHold {
public:
    PickupHold();
    ~PickupHold();
    PickupHold(const PickupHold&) = delete;
    PickupHold& operator=(const PickupHold&) = delete;
};
inline constexpr std::string_view kHeldPickupSuffix = ".held";

// The name under which the finished pickup file `name` ("<GUID>.eml") goes
// into the folder: `name` itself, or its held name under a PickupHold.
KV_COM_API std::string PickupPublishName(const std::string& name);

}  // namespace Platform
