#include "platform/win32/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <string_view>

#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/KernelFolders.h"
#include "platform/win32/WinError.h"

namespace Platform {
namespace {

std::mutex g_lock;
// Handles LoadLibraryA gave out, with how often: every other non-null handle
// is an address inside a module.
std::map<void*, int> g_loaded;
std::string g_testFolder;  // OS form, no trailing '/'
thread_local std::string t_loadError;

bool IsLoadedHandle(HMODULE module)
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_loaded.count(module) != 0;
}

// Module paths are asked for on every registry and folder call: each file
// name the loader gave is resolved once per process.
std::string RealPath(const char* path)
{
    if (!path || !*path)
        return {};
    static std::mutex lock;
    static std::map<std::string, std::string, std::less<>> resolved;
    std::lock_guard<std::mutex> guard(lock);
    if (const auto it = resolved.find(std::string_view(path)); it != resolved.end())
        return it->second;
    char* real = realpath(path, nullptr);
    std::string result(real ? real : path);
    std::free(real);
    // A file that cannot be resolved yet may be later: only hits are kept.
    if (real)
        resolved.emplace(path, result);
    return result;
}

std::string ProgramPath()
{
    static const std::string path = [] {
        char buffer[PATH_MAX + 1];
        const ssize_t n = readlink("/proc/self/exe", buffer, PATH_MAX);
        return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
    }();
    return path;
}

// The link map entry of a module: of a loaded handle, or of the module an
// address lies in. Null when the address is in no module.
struct link_map* FindLinkMap(HMODULE module)
{
    struct link_map* map = nullptr;
    if (IsLoadedHandle(module)) {
        if (dlinfo(module, RTLD_DI_LINKMAP, &map) != 0)
            return nullptr;
    } else {
        // The loader's object index, not dladdr: that one also looks for the
        // nearest symbol, through the whole symbol table.
        struct dl_find_object found;
        if (_dl_find_object(module, &found) != 0)
            return nullptr;
        map = found.dlfo_link_map;
    }
    return map;
}

// The program itself has an empty name in the link map.
bool IsProgram(const struct link_map* map)
{
    return !map->l_name || !*map->l_name;
}

std::string RealModulePath(HMODULE module)
{
    if (!module)
        return ProgramPath();
    const struct link_map* map = FindLinkMap(module);
    if (!map)
        return {};
    return IsProgram(map) ? ProgramPath() : RealPath(map->l_name);
}

}  // namespace

std::string GetModuleFilePathUtf8(HMODULE module)
{
    std::string path = RealModulePath(module);
    std::lock_guard<std::mutex> guard(g_lock);
    if (path.empty() || g_testFolder.empty())
        return path;
    const size_t slash = path.rfind('/');
    return g_testFolder + '/' + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

void SetModuleFolderForTests(const std::string& folder)
{
    std::string os = folder.empty() ? std::string() : ToOsPath(folder);
    while (os.size() > 1 && os.back() == '/')
        os.pop_back();
    std::lock_guard<std::mutex> guard(g_lock);
    g_testFolder = os == "/" ? std::string() : os;
}

std::string GetLastModuleLoadError()
{
    return t_loadError;
}

}  // namespace Platform

DWORD GetModuleFileNameA(HMODULE module, char* buffer, DWORD size)
{
    const std::string path = Platform::GetModuleFilePathUtf8(module);
    if (path.empty()) {
        SetLastError(ERROR_MOD_NOT_FOUND);
        return 0;
    }
    if (!buffer || size == 0) {
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    // What the code page cannot spell is given as its bytes (KernelFolders.h);
    // a path that still does not come back is no path.
    Platform::KeepModulePath(path);
    const std::string ansi = Platform::FromOsPath(path);
    if (Platform::ToOsPath(ansi) != path) {
        SetLastError(ERROR_NO_UNICODE_TRANSLATION);
        return 0;
    }
    if (ansi.size() >= size) {
        std::memcpy(buffer, ansi.data(), size - 1);
        buffer[size - 1] = '\0';
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return size;
    }
    std::memcpy(buffer, ansi.c_str(), ansi.size() + 1);
    return static_cast<DWORD>(ansi.size());
}

HMODULE LoadLibraryA(const char* path)
{
    if (!path || !*path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    // A registered module's path may lead into the installation folder
    // by its kernel bytes: that folder is known before the path is read.
    Platform::KeepInstallationFolder();
    const std::string osPath = Platform::ToOsPath(path);
    dlerror();
    void* handle = dlopen(osPath.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* error = dlerror();
        Platform::t_loadError = error ? error : "";
        struct stat st;
        const bool named = osPath.find('/') != std::string::npos;
        SetLastError(named && stat(osPath.c_str(), &st) == 0 ? ERROR_BAD_EXE_FORMAT : ERROR_MOD_NOT_FOUND);
        return nullptr;
    }
    std::lock_guard<std::mutex> guard(Platform::g_lock);
    ++Platform::g_loaded[handle];
    return handle;
}

BOOL FreeLibrary(HMODULE module)
{
    {
        std::lock_guard<std::mutex> guard(Platform::g_lock);
        const auto it = Platform::g_loaded.find(module);
        if (it == Platform::g_loaded.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        if (--it->second == 0)
            Platform::g_loaded.erase(it);
    }
    if (dlclose(module) != 0) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

void* GetProcAddress(HMODULE module, const char* name)
{
    if (!name) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    void* symbol = nullptr;
    if (module && Platform::IsLoadedHandle(module)) {
        symbol = dlsym(module, name);
    } else {
        // The program, or an address inside a module: a temporary handle of
        // that module, which is loaded already.
        const struct link_map* map = module ? Platform::FindLinkMap(module) : nullptr;
        if (module && !map) {
            SetLastError(ERROR_MOD_NOT_FOUND);
            return nullptr;
        }
        const char* file = !map || Platform::IsProgram(map) ? nullptr : map->l_name;
        if (void* handle = dlopen(file, RTLD_NOW | RTLD_NOLOAD)) {
            symbol = dlsym(handle, name);
            dlclose(handle);
        }
    }
    if (!symbol)
        SetLastError(ERROR_PROC_NOT_FOUND);
    return symbol;
}
