// The archive step: an EML copy of the message under
// <archive>/<Outgoing | Internal and Incoming>/<year-month-day>/, named from
// the archive's file-name pattern, after the clean-up of old day folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <cstdio>
#include <string>
#include <vector>

#include "base/KvException.h"
#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "platform/win32/Clock.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/fs/FolderTree.h"
#include "platform/fs/InstallFolder.h"
#include "platform/win32/WinError.h"
#include "processor/CPostCategorizeProc.h"
#include "processor/UniqueArchiveFile.h"
#include "rules/ArchiveFileName.h"

namespace {

// The source name given to the exceptions raised while reading the message.
constexpr const char* kSource = "PostCategorizeProc";
constexpr const char* kOutgoingFolder = "Outgoing";
// The two subfolders of the archive root. The message's direction picks one of them.
constexpr const char* kInternalAndIncomingFolder = "Internal and Incoming";
// Archive folders and files hold whole messages: owner and group only.
constexpr mode_t kFolderMode = 0750;
constexpr mode_t kFileMode = 0640;

// The recipients as they appear in a file name: the first recipient, then the count of the others,
// so {a, b, c} gives "a,(+2)". An empty list gives an empty text.
CStringA RecipientsText(const CStrVector& recipients)
{
    if (recipients.empty())
        return CStringA();
    CStringA text = recipients.front();
    if (recipients.size() > 1)
        text += StrFormat(",(+%d)", static_cast<int>(recipients.size() - 1));
    return text;
}

// The day folder below the archive root, opened through descriptors: the
// archive is the service user's, and root may archive too, so no name below
// the root is followed as a link, and a folder made here gets the root's
// owner and group on its descriptor. False with the error set.
bool OpenArchiveFolder(const KvFsPathA& root, const std::initializer_list<const char*> parts, KvFsPathA& path,
                       Platform::InstallFolder& folder)
{
    // The full path is built first, from the same parts, so the caller can name it in an error
    // even when opening stops early.
    path = root;
    for (const char* part : parts)
        path.Append(part);
    const std::string osRoot = Platform::ToOsPath(root.view());
    std::string error;
    // Each part is opened or made below the previous folder's descriptor, never through the joined
    // path. The first failure ends the walk.
    folder = Platform::OpenOrMakeFolder(osRoot, error);
    for (const char* part : parts) {
        if (!folder)
            break;
        folder = folder.SubOrMake(Platform::ToOsPath(std::string_view(part)), {kFolderMode, Platform::MadeFor::Folder},
                                  error);
    }
    if (!folder) {
        // The Win32 error comes from errno as left by the failed open or make.
        SetLastError(Platform::Win32ErrorFromErrno(errno));
        return false;
    }
    return true;
}

}  // namespace

void CPostCategorizeProc::ArchiveMessage(IServicesContainer* services, IMailMsgProperties* message,
                                         CStrVector recipients, bool outgoing)
{
    const CToolsFileSettings& tools = m_settings->GetToolsSettings();
    const CStringA root = tools.GetArchiveFolder();
    // Clean-up runs whenever either direction is archived, and it runs before the check on this
    // message's direction. So it also runs for messages that are not archived themselves.
    if ((tools.GetArchiveOutgoing() || tools.GetArchiveInternalIncoming()) && tools.GetArchiveDeleteOld() &&
        FolderExists(root))
        CleanUpArchives(services, root, outgoing);

    if (!(outgoing ? tools.GetArchiveOutgoing() : tools.GetArchiveInternalIncoming()))
        return;
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    logger->WriteInfo("", 0);
    logger->WriteInfo("Attempting to archive message.", 1);
    try {
        DWORD size = 0;
        HRESULT hr = message->GetContentSize(&size, nullptr);
        // A message that reports no content is an error, not an empty archive file.
        if (FAILED(hr) || size < 1)
            throw Error::KvExceptionCommon(hr, "Error while reading message size", kSource, __LINE__);
        // Two spare units are allowed beyond the reported size. The string is cut to the count
        // actually read before it is written.
        std::string content(static_cast<size_t>(size) + 2, '\0');
        DWORD read = 0;
        hr = message->ReadContent(0, size, &read, reinterpret_cast<BYTE*>(content.data()), nullptr);
        if (FAILED(hr) || read < 1)
            throw Error::KvExceptionCommon(hr, "Error while reading message content", kSource, __LINE__);
        content.resize(read);
        WriteArchiveFile(recipients, outgoing, content);
    } catch (const Error::KvException& e) {
        logger->WriteError(StrFormat("Failed to archive the message. %s", e.GetErrorText()), 0);
    } catch (...) {
        logger->WriteError(StrFormat("Unknown error while archiving message in '%s' line '%d'",
                                     Error::KvException::SourceFileName(__FILE__), __LINE__),
                           0);
    }
}

void CPostCategorizeProc::CleanUpArchives(IServicesContainer* services, const CStringA& root, bool outgoing)
{
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    CComPtr<IRemoveOldArchives> cleaner;
    // Without a services container there is no clean-up service, and that is only logged.
    if (services)
        services->QueryService(IID_IRemoveOldArchives, IID_IRemoveOldArchives, reinterpret_cast<void**>(&cleaner));
    if (!cleaner) {
        logger->WriteInfo("No archive clean-up service; old archives are not removed.", 1);
        return;
    }
    // A failed clean-up never costs the message its archive copy.
    const int days = m_settings->GetToolsSettings().GetArchiveDaysToKeep();
    try {
        // Both direction folders are cleaned, this message's direction first.
        cleaner->RemoveOldArchives(root, days, outgoing);
        cleaner->RemoveOldArchives(root, days, !outgoing);
        // An exception from either removal skips this call.
        cleaner->SetDaysToKeep(days);
    } catch (const Error::KvException& e) {
        logger->WriteError(StrFormat("Error while removing old archives. %s", e.GetErrorText()), 0);
    } catch (...) {
        logger->WriteError("Unknown error while removing old archives.", 0);
    }
}

void CPostCategorizeProc::WriteArchiveFile(const CStrVector& recipients, bool outgoing, const std::string& content)
{
    const CToolsFileSettings& tools = m_settings->GetToolsSettings();
    const struct tm local = Platform::LocalTime(Platform::Time());
    // The day folder's name, in local time and zero-padded: 3 March 2024 gives 2024-03-03.
    const CStringA day = StrFormat("%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    KvFsPathA folder;
    Platform::InstallFolder dayFolder;
    // On failure, the message names the full path built by OpenArchiveFolder, including any part
    // not yet made.
    if (!OpenArchiveFolder(tools.GetArchiveFolder(), {outgoing ? kOutgoingFolder : kInternalAndIncomingFolder, day},
                           folder, dayFolder))
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                       StrFormat("Cannot create folder '%s'", folder));

    const CStatsEntry& stats = m_context->GetStatsEntry();
    const CStringA title = ArchiveFileTitle(tools.GetArchiveFileNamePattern(), stats.senderAddress, stats.subject,
                                            RecipientsText(recipients));
    CStringA name;
    DWORD error = 0;
    // The file is made through the day folder's descriptor. On success, `name` holds the name
    // actually chosen, which can differ from the title when that title is taken.
    const Platform::UniqueFd file = Archive::CreateUniqueArchiveFile(
        dayFolder, title, {kFileMode, Platform::MadeFor::Folder}, name, error);
    const KvFsPathA path = folder.Combine(name);
    if (!file) {
        // ERROR_FILE_EXISTS means every candidate name was taken. Any other error is reported as a
        // failed open.
        const CStringA why = error == ERROR_FILE_EXISTS
                                 ? StrFormat("Every name for '%s' is taken in '%s', with a number of up to five "
                                             "digits too",
                                             title + kArchiveFileExtension, folder)
                                 : StrFormat("Error while opening/creating .eml file '%s'", path);
        throw Error::KvExceptionCommon(static_cast<int32_t>(error), why);
    }
    if (!Platform::WriteAll(file.Get(), content)) {
        // errno is read before unlinkat, because that call could overwrite it.
        const DWORD code = Platform::Win32ErrorFromErrno(errno);
        ::unlinkat(dayFolder.Fd(), Platform::ToOsPath(std::string_view(name.GetString())).c_str(), 0);
        throw Error::KvExceptionCommon(static_cast<int32_t>(code),
                                       StrFormat("Error while writing .eml file '%s'", path));
    }
    m_context->GetLogger()->WriteInfo(StrFormat("Message archived to file: '%s'.", path), 0);
}
