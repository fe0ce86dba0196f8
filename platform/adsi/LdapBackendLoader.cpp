/*
 * Loads the LDAP backend module from beside the library this code is in, and hands out backends
 * and URI checks from it. Module() loads the module once, on its first use. LoadLdapBackend and
 * LdapUriProblemOf both go through Module(). When the factory export is missing or returns null,
 * the caller gets a FailingBackend carrying the loader's message. When the URI export is missing,
 * only the URI's form is checked.
 */
#include <dlfcn.h>
#include <link.h>

#include <mutex>
#include <string>

#include "platform/adsi/FailingBackend.h"
#include "platform/adsi/LdapBackendModule.h"
#include "platform/adsi/LdapUriReading.h"
#include "platform/win32/WinError.h"

namespace Adsi {
namespace {

// The module file beside the library this code is in (its real place: code
// is never looked for in a folder a test or setting names).
std::string ModulePath()
{
    // _dl_find_object finds the loaded object that holds ModulePath's own address. If that lookup
    // fails, or the object has no name, the bare module name goes to dlopen, which then searches
    // for it by its usual rules.
    struct dl_find_object found;
    if (_dl_find_object(reinterpret_cast<void*>(&ModulePath), &found) != 0 || !found.dlfo_link_map ||
        !found.dlfo_link_map->l_name)
        return kLdapBackendModule;
    const std::string library = found.dlfo_link_map->l_name;
    // For example, l_name "/x/lib/libkv.so" gives "/x/lib/" followed by the module name. A name
    // without a slash also falls back to the bare module name.
    const size_t slash = library.rfind('/');
    return slash == std::string::npos ? kLdapBackendModule : library.substr(0, slash + 1) + kLdapBackendModule;
}

struct LoadedModule {
    LdapBackendFactory factory = nullptr;
    LdapUriProblemFunc uriProblem = nullptr;
    std::string error;
};

// Loaded once and kept: the backends it makes live as long as the process.
const LoadedModule& Module()
{
    // A function-local static is initialised once, even under concurrent first calls. A failure is
    // kept as well, so the load is never tried again in this process.
    static const LoadedModule module = [] {
        LoadedModule loaded;
        const std::string path = ModulePath();
        // RTLD_NODELETE keeps the module mapped for good, because backends made by it may outlive
        // any handle. The handle is never closed.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (handle) {
            loaded.factory = reinterpret_cast<LdapBackendFactory>(dlsym(handle, kLdapBackendFactory));
            // The URI export is optional and may be null on its own. Only a missing factory is
            // recorded as an error.
            loaded.uriProblem = reinterpret_cast<LdapUriProblemFunc>(dlsym(handle, kLdapUriProblemExport));
        }
        if (!loaded.factory) {
            // dlerror gives the reason from whichever of dlopen or dlsym failed last.
            const char* reason = dlerror();
            loaded.error = "The directory client module \"" + path + "\" cannot be loaded" +
                           (reason ? std::string(": ") + reason : std::string("."));
        }
        return loaded;
    }();
    return module;
}

}  // namespace

std::shared_ptr<IDirectoryBackend> LoadLdapBackend(const DirectoryConfig& config)
{
    const LoadedModule& module = Module();
    // The factory returns null on a null config or an exception, which also leads to the
    // FailingBackend below.
    if (module.factory)
        if (IDirectoryBackend* backend = module.factory(&config))
            return std::shared_ptr<IDirectoryBackend>(backend);
    // The module may load but its factory return null; module.error is empty then, so a generic
    // message is used.
    return std::make_shared<FailingBackend>(HRESULT_FROM_WIN32(ERROR_MOD_NOT_FOUND),
                                            module.error.empty() ? "The directory client module failed." : module.error);
}

std::string LdapUriProblemOf(const std::string& uri)
{
    const LoadedModule& module = Module();
    if (module.uriProblem) {
        // The export cuts longer text to 511 characters plus the terminator.
        char why[512];
        // A nonzero return means the URI has a problem and `why` holds it.
        return module.uriProblem(uri.c_str(), why, sizeof why) ? std::string(why) : std::string();
    }
    std::string why;
    // Fallback when the module or its export is missing: only the URI's form is judged.
    return IsWellFormedLdapUri(uri, why) ? std::string() : why;
}

}  // namespace Adsi
