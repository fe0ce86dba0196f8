// Mailing the log files to support: a zip of the files of the log folder,
// a message with the administrator's note and the zip, and the local mail
// system's sendmail program that takes it (as every mail server on Linux
// installs one). The support address and the program are settings of the
// installation: the values SupportAddress and SendmailProgram under
// HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\Admin.
#pragma once

#include <string>
#include <vector>

#include "platform/win32/CStringT.h"

inline constexpr const char* kSupportMailKey = "Software\\Karvelo\\Ordanza\\Admin";
inline constexpr const char* kSupportSubject = "Karvelo Ordanza 2003 log files";
inline constexpr const char* kSupportAttachmentName = "Ordanza2003LogFiles.zip";

struct SupportMailSettings {
    std::string address;   // the message's To and From, and its recipient
    std::string sendmail;  // the program's path
    std::string warning;   // why a configured program is not used

    // The registry's values, else support@example.com and /usr/sbin/sendmail.
    // The program is taken from the registry only when nobody but root and
    // this user can change the registry's file.
    static SupportMailSettings Read();
};

// Packs every file directly in `logsFolder` (sub-folders are left out) into
// a new zip `zipPath`, each entry named by its file name. The folder is the
// service user's: a link, a FIFO, a device, a hard link or a file of a third
// user there is not packed, and neither is a file larger than
// kLargestLogFile: each is named in what comes back. Raises
// Error::KvException when a file cannot be packed.
constexpr unsigned long long kLargestLogFile = 64ull << 20;
std::vector<std::string> PackLogFiles(const CStringA& logsFolder, const CStringA& zipPath);

// The message: To and From the support address, the subject, and a
// multipart/mixed body of the UTF-8 text "Sender: " + `from`, a line break
// and `note`, and the zip (base64) under the attachment's name. `from` and
// `note` go into the text only, never into a header.
std::string BuildSupportMessage(const std::string& address, const std::string& from, const std::string& note,
                                const std::string& zip);

// Runs "`program` -i -- `address`" (no shell) with the message on its
// standard input; false with the reason when the program did not take it.
bool SubmitToSendmail(const std::string& program, const std::string& address, const std::string& message,
                      std::string& error);
