/*
 * Reads the support mail settings from the machine registry, packs the log folder into a zip,
 * wraps the zip and a note in a MIME message and hands it to a sendmail program. A caller chains
 * them: PackLogFiles writes the zip, BuildSupportMessage takes its bytes, and SubmitToSendmail
 * delivers the text to the address from Read. Read takes a configured program only after the
 * registry's file passes the trust check; otherwise the default program stays and the warning says
 * why.
 */
#include "admin/settings/SupportMail.h"

#include <gmime/gmime.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>

#include "base/KvException.h"
#include "base/KvFsPathT.h"
#include "base/StrFormat.h"
#include "platform/cdo/GMimeCharsetTable.h"
#include "platform/cdo/GObjectPtr.h"
#include "platform/registry/RegKey.h"
#include "platform/smtpsvc/DeliveryTarget.h"
#include "platform/win32/FileSystem.h"
#include "platform/fs/FolderListing.h"
#include "platform/fs/InstallFolder.h"
#include "rules/KvZipPacker.h"

namespace {

constexpr const char* kAddressValue = "SupportAddress";
constexpr const char* kProgramValue = "SendmailProgram";
constexpr const char* kDefaultAddress = "support@example.com";
constexpr const char* kDefaultProgram = "/usr/sbin/sendmail";
// The mail system takes a local message at once; a program that hangs must
// not hold the window for long.
constexpr std::chrono::seconds kSubmitTimeLimit{120};

using Cdo::GObjectPtr;

std::string ReadString(CRegKey& key, const char* name, const char* fallback)
{
    CStringA value;
    // A value that is missing, unreadable or only blanks counts as absent, and the fallback is
    // used.
    if (key.QueryStringValue(name, value) == ERROR_SUCCESS && !value.Trim().IsEmpty())
        return value.str();
    return fallback;
}

void SetContent(GMimePart* part, const std::string& bytes)
{
    // Both objects are taken over from their creating calls; the part keeps its own reference to
    // the wrapper, so releasing ours at the end of scope leaves the content in place.
    const auto stream = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    const auto content = GObjectPtr<GMimeDataWrapper>::Take(
        g_mime_data_wrapper_new_with_stream(stream.get(), GMIME_CONTENT_ENCODING_DEFAULT));
    g_mime_part_set_content(part, content.get());
}

}  // namespace

SupportMailSettings SupportMailSettings::Read()
{
    SupportMailSettings settings{kDefaultAddress, kDefaultProgram, std::string()};
    CRegKey key;
    // Without the key the defaults stand and no warning is set.
    if (key.Open(HKEY_LOCAL_MACHINE, kSupportMailKey, KEY_READ) != ERROR_SUCCESS)
        return settings;
    settings.address = ReadString(key, kAddressValue, kDefaultAddress);
    const std::string program = ReadString(key, kProgramValue, "");
    if (program.empty())
        return settings;
    // Example: with a distrust text "T." and a program "/opt/mail", the program is dropped and the
    // warning reads T. Its SendmailProgram "/opt/mail" is not used.
    const std::string distrust = Platform::CheckRegistryFileTrust(Platform::RegistryHive::Machine);
    if (distrust.empty())
        settings.sendmail = program;
    else
        settings.warning = distrust + " Its " + kProgramValue + " \"" + program + "\" is not used.";
    return settings;
}

std::vector<std::string> PackLogFiles(const CStringA& logsFolder, const CStringA& zipPath)
{
    std::vector<std::string> skipped;
    KvZipPacker packer(zipPath, false);
    std::string error;
    const Platform::InstallFolder folder = Platform::InstallFolder::Open(Platform::ToOsPath(logsFolder.view()), error);
    // errno is read straight after Open, before another call can change it; a missing folder still
    // yields a zip, one with no entries.
    if (!folder && errno == ENOENT) {
        packer.Pack();  // no log yet: an empty archive
        return skipped;
    }
    if (!folder)
        throw Error::KvExceptionText(StrFormat("The log folder cannot be read: %s", error.c_str()));
    std::vector<std::string> names;
    Platform::ListFolder(folder.Fd(), names);
    // Sorted names give the archive the same entry order on every run.
    std::sort(names.begin(), names.end());
    for (const std::string& name : names) {
        struct stat st {};
        // AT_SYMLINK_NOFOLLOW looks at the entry itself, so a link to a folder is not skipped here
        // but goes on to OpenFile.
        if ((::fstatat(folder.Fd(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode)))
            continue;
        const Platform::UniqueFd file = folder.OpenFile(name, O_RDONLY, error);
        if (!file) {
            // The error text OpenFile gave is what the caller sees for this entry.
            skipped.push_back(error);
            continue;
        }
        const std::string path = folder.Path() + "/" + name;
        // The size comes from the open descriptor, the same file that is packed; kLargestLogFile
        // >> 20 is 64, the limit in MB shown in the message.
        if (::fstat(file.Get(), &st) != 0 || static_cast<unsigned long long>(st.st_size) > kLargestLogFile) {
            skipped.emplace_back(StrFormat("\"%s\" is larger than %d MB, and is not sent", path.c_str(),
                                           static_cast<int>(kLargestLogFile >> 20))
                                     .GetString());
            continue;
        }
        // The packer reads from the descriptor opened and checked above rather than opening the
        // file again by name.
        packer.AddFile(Platform::FromOsPath(path).c_str(), file.Get());
    }
    packer.Pack();
    return skipped;
}

std::string BuildSupportMessage(const std::string& address, const std::string& from, const std::string& note,
                                const std::string& zip)
{
    // GMime is made ready, and its table of charset names kept, for as long
    // as the message is built: the table is emptied only while no use holds it.
    const Cdo::GMimeCharsetTableUse gmime(false);

    const auto message = GObjectPtr<GMimeMessage>::Take(g_mime_message_new(TRUE));
    // To and From both carry the support address, so `from` shows up only in the body text.
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_TO, nullptr, address.c_str());
    g_mime_message_add_mailbox(message.get(), GMIME_ADDRESS_TYPE_FROM, nullptr, address.c_str());
    g_mime_message_set_subject(message.get(), kSupportSubject, nullptr);
    GDateTime* now = g_date_time_new_now_local();
    g_mime_message_set_date(message.get(), now);
    // Our reference to the date is dropped once the message has been given it.
    g_date_time_unref(now);

    // The text as UTF-8 whatever it holds (GMime's own choice of charset
    // could be another); lines end the way the local mail system expects.
    const auto text = GObjectPtr<GMimeTextPart>::Take(g_mime_text_part_new_with_subtype("plain"));
    g_mime_text_part_set_charset(text.get(), "utf-8");
    GMimePart* textPart = GMIME_PART(text.get());
    SetContent(textPart, "Sender: " + from + "\n" + note);
    // Under the 7-bit constraint GMime picks an encoding that keeps the part ASCII, so non-ASCII
    // letters in the note are encoded rather than sent as raw 8-bit bytes.
    g_mime_part_set_content_encoding(textPart,
                                     g_mime_part_get_best_content_encoding(textPart, GMIME_ENCODING_CONSTRAINT_7BIT));

    const auto attachment = GObjectPtr<GMimePart>::Take(g_mime_part_new_with_type("application", "zip"));
    g_mime_object_set_disposition(GMIME_OBJECT(attachment.get()), GMIME_DISPOSITION_ATTACHMENT);
    g_mime_part_set_filename(attachment.get(), kSupportAttachmentName);
    SetContent(attachment.get(), zip);
    // The zip is binary, so base64 is set outright instead of asked for.
    g_mime_part_set_content_encoding(attachment.get(), GMIME_CONTENT_ENCODING_BASE64);

    const auto mixed = GObjectPtr<GMimeMultipart>::Take(g_mime_multipart_new_with_subtype("mixed"));
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(text.get()));
    g_mime_multipart_add(mixed.get(), GMIME_OBJECT(attachment.get()));
    g_mime_message_set_mime_part(message.get(), GMIME_OBJECT(mixed.get()));

    const auto out = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new());
    // nullptr as the format options means GMime's defaults.
    g_mime_object_write_to_stream(GMIME_OBJECT(message.get()), nullptr, out.get());
    const GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(out.get()));
    // The bytes are copied into the string while `out` still holds them; the stream and its array
    // go when `out` leaves scope.
    return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

bool SubmitToSendmail(const std::string& program, const std::string& address, const std::string& message,
                      std::string& error)
{
    // -i keeps a line holding a single dot from ending the message early, and -- stops an address
    // that starts with a dash from being read as an option.
    const auto target = SmtpSvc::DeliveryTarget::Program({program, "-i", "--", "%recipients%"}, kSubmitTimeLimit);
    Platform::PickupEnvelope envelope;
    envelope.recipients = {address};
    std::string where;
    // `where` is filled by Deliver but not passed back.
    return target.Deliver(envelope, message, where, error);
}
