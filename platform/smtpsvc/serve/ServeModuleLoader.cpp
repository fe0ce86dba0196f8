#include <dlfcn.h>
#include <sysexits.h>
#include <unistd.h>

#include <climits>

#include "platform/smtpsvc/serve/ServeModule.h"

namespace SmtpSvc {
namespace {

// The module file beside the running program (its real place: code is never
// looked for in a folder a test or setting names).
std::string ModulePath()
{
    char program[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", program, sizeof program - 1);
    if (length <= 0)
        return kServeModule;
    const std::string path(program, static_cast<size_t>(length));
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? kServeModule : path.substr(0, slash + 1) + kServeModule;
}

}  // namespace

int RunServeModule(const std::vector<std::string>& args, std::ostream& out, std::ostream& err)
{
    const std::string path = ModulePath();
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    const auto entry = handle ? reinterpret_cast<ServeEntry>(dlsym(handle, kServeEntry)) : nullptr;
    if (!entry) {
        const char* reason = dlerror();
        err << "KvSmtpSvc serve: the module \"" << path << "\" cannot be loaded"
            << (reason ? std::string(": ") + reason : std::string(".")) << "\n";
        return EX_UNAVAILABLE;
    }
    return entry(&args, &out, &err);
}

}  // namespace SmtpSvc
