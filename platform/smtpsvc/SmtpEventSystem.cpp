/*
 * Makes the event manager and event utility classes creatable in this process, and writes the
 * service's event items into the store. InstallEventSources builds each path by joining the root
 * key, the source types key and the source type's GUID string. Under that it puts the
 * post-categorize event type and one source per virtual server, each through EnsureItem, so a
 * second install over a complete store writes nothing.
 */
#include "platform/smtpsvc/SmtpEventSystem.h"

#include <string>

#include "platform/com/ComApi.h"
#include "platform/smtpsvc/CEventManager.h"
#include "platform/smtpsvc/SeoStore.h"
#include "platform/smtpsvc/SmtpServiceIds.h"
#include "platform/smtpsvc/VirtualServers.h"
#include "platform/win32/Guid.h"

namespace SmtpSvc {
namespace {

constexpr char kSourceTypeName[] = "SMTP Service";
constexpr char kPostCategorizeName[] = "SMTP Transport Post-Categorize";

// The item at `path` with `displayName`, written only when it differs.
LONG EnsureItem(const std::string& path, const std::string& displayName)
{
    // Only the display name is compared: an existing key with the same name is left alone, and in
    // every other case the name is written.
    if (SeoStore::KeyExists(path) && SeoStore::ReadString(path, SeoStore::kDisplayName) == displayName)
        return ERROR_SUCCESS;
    return SeoStore::WriteString(path, SeoStore::kDisplayName, displayName);
}

}  // namespace

void RegisterEventClasses()
{
    Com::RegisterBuiltInClass(CLSID_CEventManager, nullptr,
                              static_cast<Com::CreatorFunc>(&CEventManager::CreateInstance));
    Com::RegisterBuiltInClass(CLSID_CEventUtil, nullptr, static_cast<Com::CreatorFunc>(&CEventUtil::CreateInstance));
}

void UnregisterEventClasses()
{
    Com::UnregisterBuiltInClass(CLSID_CEventManager);
    Com::UnregisterBuiltInClass(CLSID_CEventUtil);
}

HRESULT InstallEventSources(const std::vector<int>& virtualServers)
{
    const std::string typePath = SeoStore::Join(SeoStore::Join(SeoStore::kRootKey, SeoStore::kSourceTypes),
                                                Platform::GuidToString(GUID_SmtpSvcSourceType));
    LONG status = EnsureItem(typePath, kSourceTypeName);
    if (status == ERROR_SUCCESS)
        status = EnsureItem(SeoStore::Join(SeoStore::Join(typePath, SeoStore::kEventTypes),
                                           Platform::GuidToString(CATID_SMTP_TRANSPORT_POSTCATEGORIZE)),
                            kPostCategorizeName);
    // With an empty list only the source type and its event type are written.
    for (const int number : virtualServers) {
        // The first failing write stops the rest, so its status is the one turned into the
        // HRESULT.
        if (status != ERROR_SUCCESS)
            break;
        const GUID source = IndexedGuid(GUID_SmtpSvcSourceBase, number);
        status = EnsureItem(SeoStore::Join(SeoStore::Join(typePath, SeoStore::kSources), Platform::GuidToString(source)),
                            VirtualServerSourceName(number));
    }
    return status == ERROR_SUCCESS ? S_OK : HRESULT_FROM_WIN32(static_cast<DWORD>(status));
}

}  // namespace SmtpSvc
