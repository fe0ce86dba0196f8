#include "platform/com/ComModule.h"

#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/KernelFolders.h"

namespace Com {
namespace {

std::string FolderOf(const std::string& osPath)
{
    const size_t slash = osPath.rfind('/');
    return slash == std::string::npos ? std::string() : osPath.substr(0, slash);
}

// The registry holds ANSI text. A module path the code page cannot hold
// (its folder kept as kernel bytes) reads back right only in the processes
// that keep that folder too: those of the installation whose registry.reg
// lies in it. Anywhere else it would name a file nobody registered.
bool RegistryCanName(const std::string& modulePath, bool perUser)
{
    if (Platform::CodePageHolds(modulePath))
        return true;
    const std::string registry = Platform::GetRegistryFilePath(Platform::RegistryHive::Machine);
    return !perUser && !registry.empty() && FolderOf(Platform::ToOsPath(modulePath)) == FolderOf(registry);
}

}  // namespace

HRESULT UpdateModuleRegistry(const std::string& modulePath, const std::vector<RegistryScriptKey>& moduleScripts,
                             const std::vector<ObjectMapEntry>& objects, const RegistryReplacements& replacements,
                             bool doRegister, bool perUser)
{
    // Refused with nothing written.
    if (doRegister && !RegistryCanName(modulePath, perUser))
        return HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    CRegKey userClasses;
    HKEY root = HKEY_CLASSES_ROOT;
    if (perUser) {
        const LONG status = userClasses.Create(HKEY_CURRENT_USER, "Software\\Classes");
        if (status != ERROR_SUCCESS)
            return HRESULT_FROM_WIN32(static_cast<DWORD>(status));
        root = userClasses;
    }
    RegistryReplacements all = replacements;
    all.emplace_back("MODULE", modulePath);

    std::vector<RegistryScriptKey> classes;
    for (const ObjectMapEntry& entry : objects)
        if (entry.registration)
            for (RegistryScriptKey& key : ClassScript(*entry.clsid, *entry.registration))
                classes.push_back(std::move(key));

    if (doRegister) {
        const HRESULT hr = RunRegistryScript(root, moduleScripts, all, true);
        return FAILED(hr) ? hr : RunRegistryScript(root, classes, all, true);
    }
    const HRESULT hr = RunRegistryScript(root, classes, all, false);
    return FAILED(hr) ? hr : RunRegistryScript(root, moduleScripts, all, false);
}

}  // namespace Com
