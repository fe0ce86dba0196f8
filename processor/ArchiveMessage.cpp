// The archive step: an EML copy of the message under
// <archive>/<Outgoing | Internal and Incoming>/<year-month-day>/, named from
// the archive's file-name pattern, after the clean-up of old day folders.
#include <sys/stat.h>

#include <cstdio>
#include <string>
#include <vector>

#include "base/KvException.h"
#include "base/KvFileWrite.h"
#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "platform/win32/Clock.h"
#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "processor/CPostCategorizeProc.h"
#include "rules/ArchiveFileName.h"

namespace {

constexpr const char* kSource = "PostCategorizeProc";
constexpr const char* kOutgoingFolder = "Outgoing";
constexpr const char* kInternalAndIncomingFolder = "Internal and Incoming";
// Archive folders and files hold whole messages: owner and group only.
constexpr mode_t kFolderMode = 0750;
constexpr mode_t kFileMode = 0640;
constexpr int kCreateAttempts = 8;

CStringA RecipientsText(const CStrVector& recipients)
{
    if (recipients.empty())
        return CStringA();
    CStringA text = recipients.front();
    if (recipients.size() > 1)
        text += StrFormat(",(+%d)", static_cast<int>(recipients.size() - 1));
    return text;
}

// Creates the folders of `path` that are missing; those made here get the
// archive's folder mode.
bool CreateArchiveFolder(const KvFsPathA& root, const std::initializer_list<const char*> parts, KvFsPathA& path)
{
    path = root;
    std::vector<KvFsPathA> created;
    KvFsPathA partial = root;
    for (const char* part : parts) {
        partial.Append(part);
        if (!FolderExists(partial))
            created.push_back(partial);
    }
    for (const char* part : parts)
        path.Append(part);
    if (!CreateFolderTree(path))
        return false;
    for (const KvFsPathA& folder : created)
        ::chmod(Platform::ToOsPath(folder.view()).c_str(), kFolderMode);
    return true;
}

}  // namespace

void CPostCategorizeProc::ArchiveMessage(IServicesContainer* services, IMailMsgProperties* message,
                                         CStrVector recipients, bool outgoing)
{
    const CToolsFileSettings& tools = m_settings->GetToolsSettings();
    const CStringA root = tools.GetArchiveFolder();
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
        if (FAILED(hr) || size < 1)
            throw Error::KvExceptionCommon(hr, "Error while reading message size", kSource, __LINE__);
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
    if (services)
        services->QueryService(IID_IRemoveOldArchives, IID_IRemoveOldArchives, reinterpret_cast<void**>(&cleaner));
    if (!cleaner) {
        logger->WriteInfo("No archive clean-up service; old archives are not removed.", 1);
        return;
    }
    // A failed clean-up never costs the message its archive copy.
    const int days = m_settings->GetToolsSettings().GetArchiveDaysToKeep();
    try {
        cleaner->RemoveOldArchives(root, days, outgoing);
        cleaner->RemoveOldArchives(root, days, !outgoing);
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
    const CStringA day = StrFormat("%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    KvFsPathA folder;
    if (!CreateArchiveFolder(tools.GetArchiveFolder(), {outgoing ? kOutgoingFolder : kInternalAndIncomingFolder, day},
                             folder))
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                       StrFormat("Cannot create folder '%s'", folder));

    const CStatsEntry& stats = m_context->GetStatsEntry();
    const CStringA title = ArchiveFileTitle(tools.GetArchiveFileNamePattern(), stats.senderAddress, stats.subject,
                                            RecipientsText(recipients));
    const KvFsPathA named = folder.Combine(title + kArchiveFileExtension);
    KvFsPathA path = named;
    bool created = false;
    // Created exclusively: a name another message took in the meantime
    // gives a new unique name, never a shared file.
    for (int attempt = 0; attempt < kCreateAttempts && !created; ++attempt) {
        path = named;
        if (!path.MakeUniqueFilePath())
            break;
        KvFileWrite file(path, FILE_SHARE_READ, CREATE_NEW);
        if (!file.IsOpen()) {
            if (GetLastError() == ERROR_FILE_EXISTS)
                continue;
            break;
        }
        created = true;
        const std::string osPath = Platform::ToOsPath(path.view());
        ::chmod(osPath.c_str(), kFileMode);
        bool written = file.Write(content.data(), static_cast<DWORD>(content.size()));
        written = file.Close() && written;
        if (!written) {
            const DWORD error = GetLastError();
            std::remove(osPath.c_str());
            SetLastError(error);
            created = false;
            break;
        }
    }
    if (!created)
        throw Error::KvExceptionCommon(static_cast<int32_t>(GetLastError()),
                                       StrFormat("Error while opening/creating .eml file '%s'", path));
    m_context->GetLogger()->WriteInfo(StrFormat("Message archived to file: '%s'.", path), 0);
}
