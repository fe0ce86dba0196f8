#include "platform/com/ComModule.h"

#include "platform/registry/RegKey.h"

namespace Com {

HRESULT UpdateModuleRegistry(const std::string& modulePath, const std::vector<RegistryScriptKey>& moduleScripts,
                             const std::vector<ObjectMapEntry>& objects, const RegistryReplacements& replacements,
                             bool doRegister, bool perUser)
{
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
