/*
 * Keeps for the whole process a list of absolute folders, in kernel bytes, that the ANSI code page
 * cannot spell, and reports how long a path's leading kept folder is. A kept folder is added once,
 * under a mutex, and never removed. KeepModulePath feeds the list from module paths, and
 * KeptFolderPrefix and CodePageHolds read it.
 */
#include "platform/win32/KernelFolders.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Module.h"

namespace Platform {
namespace {

// A handful per process (the installation's folder, a test's), never dropped.
std::mutex g_lock;
std::vector<std::string> g_folders;
// Set with release after a folder is stored; until then KeptFolderPrefix returns 0 without taking
// the lock.
std::atomic<bool> g_anyKept{false};

// With the folder "/opt/х", "/opt/х" and "/opt/х/a" match, but "/opt/хy" does not; '\\' separates
// only when `narrow` is true.
bool StartsWithFolder(std::string_view path, const std::string& folder, bool narrow)
{
    if (path.size() < folder.size() || path.compare(0, folder.size(), folder) != 0)
        return false;
    if (path.size() == folder.size())
        return true;
    const char next = path[folder.size()];
    return next == '/' || (narrow && next == '\\');
}

// Whether a narrow path spells the kernel's `osName` ('\\' would become '/').
bool SpelledInNarrowText(const std::string& osName)
{
    // Round-trips the name through UTF-16 and the code page; an unchanged result means the page
    // spells it. A name containing '\\' never counts as spelled.
    return osName.find('\\') == std::string::npos && Utf16ToUtf8(ToWide(ToNarrow(Utf8ToUtf16(osName)))) == osName;
}

}  // namespace

bool KeepKernelFolder(const std::string& osFolder)
{
    // Rejects "/", relative folders, folders with a trailing '/', and folders the code page
    // spells.
    if (osFolder.size() < 2 || osFolder.front() != '/' || osFolder.back() == '/' || SpelledInNarrowText(osFolder))
        return false;
    std::lock_guard<std::mutex> guard(g_lock);
    if (std::find(g_folders.begin(), g_folders.end(), osFolder) == g_folders.end())
        g_folders.push_back(osFolder);
    g_anyKept.store(true, std::memory_order_release);
    return true;
}

size_t KeptFolderPrefix(std::string_view path, bool narrow)
{
    if (!g_anyKept.load(std::memory_order_acquire))
        return 0;
    std::lock_guard<std::mutex> guard(g_lock);
    size_t longest = 0;
    // Takes the longest match: with "/a/б" and "/a/б/в" both kept, "/a/б/в/x" gives the length of
    // "/a/б/в".
    for (const std::string& folder : g_folders)
        if (folder.size() > longest && StartsWithFolder(path, folder, narrow))
            longest = folder.size();
    return longest;
}

bool CodePageHolds(std::string_view path)
{
    return KeptFolderPrefix(path, true) == 0;
}

void KeepModulePath(const std::string& osModulePath)
{
    const size_t slash = osModulePath.rfind('/');
    if (slash == std::string::npos || slash == 0)
        return;
    // Asked for on every folder call, mostly with the same path: the path
    // this thread judged last is not judged again.
    thread_local std::string judged;
    if (judged == osModulePath)
        return;
    judged = osModulePath;
    KeepKernelFolder(osModulePath.substr(0, slash));
    // The whole path is kept as well when the file name itself is not spelled.
    if (!SpelledInNarrowText(osModulePath.substr(slash + 1)))
        KeepKernelFolder(osModulePath);
}

void KeepInstallationFolder()
{
    KeepModulePath(GetModuleFilePathUtf8(KV_THIS_MODULE));
}

}  // namespace Platform
