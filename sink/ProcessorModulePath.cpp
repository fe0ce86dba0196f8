/*
 * Decides which processing library file the sink loads, and words a failed load.
 * ResolveProcessorModulePath reads the registry value and uses it only when CheckRegistryFileTrust
 * reports no problem. Otherwise it keeps the default name and explains why in the warning. A name
 * not starting with '/' is joined to the folder of the sink module.
 */
#include "sink/ProcessorModulePath.h"

#include <cstring>

#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "platform/registry/RegKey.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"

namespace {

// The value as the registry holds it, or empty.
CStringA ReadProcessorModuleName()
{
    CRegKey key;
    if (key.Open(HKEY_LOCAL_MACHINE, kEventSinkKey, KEY_READ) != ERROR_SUCCESS)
        return CStringA();
    char buffer[1024] = {};
    DWORD type = 0;
    // The last byte is left out of the query, so the zeroed buffer always keeps a terminator. The
    // memchr test further requires the value's own bytes to contain one, so an unterminated value
    // is passed over.
    DWORD size = sizeof buffer - 1;
    if (RegQueryValueExA(key, kProcessorModuleValue, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) !=
            ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ) || size == 0 || !std::memchr(buffer, '\0', size))
        return CStringA();
    return CStringA(buffer);
}

}  // namespace

std::string DescribeLoadFailure(const KvFsPathA& path)
{
    std::string why = Platform::GetLastModuleLoadError();
    const std::string named = Platform::ToOsPath(path.view()) + ": ";
    // Only a leading copy of the path followed by ": " is removed. A message naming the path
    // elsewhere is kept whole.
    if (why.rfind(named, 0) == 0)
        why.erase(0, named.size());
    return why.empty() ? std::string("the loader gave no reason") : why;
}

CStringA CheckRegistryFileTrust()
{
    return CStringA(Platform::CheckRegistryFileTrust(Platform::RegistryHive::Machine).c_str());
}

KvFsPathA ResolveProcessorModulePath(HMODULE sinkModule, const char* defaultName, CStringA& warning)
{
    warning.Empty();
    CStringA name = defaultName;
    const CStringA configured = ReadProcessorModuleName();
    if (!configured.IsEmpty()) {
        const CStringA distrust = CheckRegistryFileTrust();
        // When the registry file is not trusted, the configured name appears only in the warning
        // and the default name is loaded.
        if (distrust.IsEmpty())
            name = configured;
        else
            warning = StrFormat("%s Its ProcessorModule \"%s\" is not used; loading \"%s\".", distrust, configured,
                                name);
    }
    // Only a leading '/' makes a name absolute; anything else, such as "lib/x.so", is taken
    // relative to the sink's folder.
    if (name[0] == '/')
        return KvFsPathA(name);
    return GetModulePath(sinkModule).GetFolder().Combine(name);
}
