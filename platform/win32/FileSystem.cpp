#include "platform/win32/FileSystem.h"

#include <ftw.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/win32/CodePage.h"
#include "platform/win32/KernelFolders.h"
#include "platform/win32/WinError.h"

namespace Platform {
namespace {

std::string WithForwardSlashes(std::string path)
{
    // UTF-8 never uses the byte '\' inside a multi-byte sequence.
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

std::string GetEnvironmentPath(const char* name)
{
    const char* value = std::getenv(name);
    // Relative values are invalid for the XDG variables and useless here.
    return value && value[0] == '/' ? std::string(value) : std::string();
}

bool IsDirectory(const std::string& osPath)
{
    struct stat st;
    return stat(osPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Creates every missing folder of an absolute OS path (mode 0700 for new ones).
bool MakeFolders(const std::string& osPath)
{
    for (size_t pos = 1; pos <= osPath.size(); ++pos) {
        if (pos != osPath.size() && osPath[pos] != '/')
            continue;
        const std::string part = osPath.substr(0, pos);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    return IsDirectory(osPath);
}

std::string UserHome()
{
    std::string home = GetEnvironmentPath("HOME");
    if (!home.empty())
        return home;
    std::vector<char> buffer(16384);
    struct passwd pw;
    struct passwd* found = nullptr;
    if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir &&
        found->pw_dir[0] == '/')
        return found->pw_dir;
    return {};
}

// The private temporary folder: made on first use, removed with everything in
// it when the process that made it exits.
class PrivateTempFolder {
public:
    const std::string& Get()
    {
        std::call_once(m_once, [this] { Create(); });
        return m_osPath;
    }

    ~PrivateTempFolder()
    {
        // A forked child that exits must not take its parent's folder along.
        if (!m_osPath.empty() && getpid() == m_owner)
            nftw(m_osPath.c_str(), RemoveEntry, 16, FTW_DEPTH | FTW_PHYS);
    }

private:
    void Create()
    {
        for (const std::string& base : {GetEnvironmentPath("XDG_RUNTIME_DIR"), GetEnvironmentPath("TMPDIR"),
                                        std::string("/tmp")}) {
            if (base.empty() || !IsDirectory(base))
                continue;
            std::string pattern = base;
            if (pattern.back() != '/')
                pattern += '/';
            pattern += "ordanza-XXXXXX";
            if (mkdtemp(pattern.data())) {  // mode 0700, a new name nobody else owns
                m_osPath = pattern;
                m_owner = getpid();
                // Ours like a module folder: under a base the code page cannot
                // spell, its narrow name keeps the kernel's bytes, never a
                // "?" that names another user's folder.
                KeepKernelFolder(m_osPath);
                return;
            }
        }
    }

    static int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
    {
        remove(path);
        return 0;
    }

    std::once_flag m_once;
    std::string m_osPath;
    pid_t m_owner = 0;
};

PrivateTempFolder g_privateTemp;

}  // namespace

// A kept folder's bytes are passed on as they are (KernelFolders.h).
std::string ToOsPath(std::string_view ansiPath)
{
    const size_t kept = KeptFolderPrefix(ansiPath, true);
    return std::string(ansiPath.substr(0, kept)) + WithForwardSlashes(Utf16ToUtf8(ToWide(ansiPath.substr(kept))));
}

std::string ToOsPath(std::u16string_view widePath)
{
    return WithForwardSlashes(Utf16ToUtf8(widePath));
}

std::string FromOsPath(std::string_view osPath)
{
    const size_t kept = KeptFolderPrefix(osPath, false);
    return std::string(osPath.substr(0, kept)) + ToNarrow(Utf8ToUtf16(osPath.substr(kept)));
}

std::u16string FromOsPathWide(std::string_view osPath)
{
    return Utf8ToUtf16(osPath);
}

std::u16string ToWidePath(std::string_view ansiPath)
{
    const size_t kept = KeptFolderPrefix(ansiPath, true);
    return Utf8ToUtf16(ansiPath.substr(0, kept)) + ToWide(ansiPath.substr(kept));
}

std::string ToNarrowPath(std::u16string_view widePath)
{
    const std::string utf8 = Utf16ToUtf8(widePath);
    const size_t kept = KeptFolderPrefix(utf8, true);
    const size_t keptUnits = Utf8ToUtf16(std::string_view(utf8).substr(0, kept)).size();
    return utf8.substr(0, kept) + ToNarrow(widePath.substr(keptUnits));
}

std::string GetPrivateTempFolder()
{
    const std::string& folder = g_privateTemp.Get();
    return folder.empty() ? std::string() : FromOsPath(folder) + '/';
}

std::string GetAppDataFolder(bool create)
{
    std::string folder = GetEnvironmentPath("XDG_CONFIG_HOME");
    if (folder.empty()) {
        const std::string home = UserHome();
        if (home.empty())
            return {};
        folder = home + (home.back() == '/' ? "" : "/") + ".config";
    }
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    if (create && !MakeFolders(folder))
        return {};
    return FromOsPath(folder);
}

}  // namespace Platform

DWORD GetTempPathA(DWORD size, char* buffer)
{
    const std::string folder = Platform::GetPrivateTempFolder();
    if (folder.empty()) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return 0;
    }
    // Too small a buffer: the size needed, terminator included.
    if (!buffer || folder.size() + 1 > size)
        return static_cast<DWORD>(folder.size() + 1);
    std::memcpy(buffer, folder.c_str(), folder.size() + 1);
    return static_cast<DWORD>(folder.size());
}

HRESULT SHGetFolderPathA(HWND /*owner*/, int csidl, HANDLE /*token*/, DWORD /*flags*/, char* path)
{
    if (!path)
        return E_INVALIDARG;
    if ((csidl & ~CSIDL_FLAG_CREATE) != CSIDL_APPDATA)
        return E_FAIL;
    const bool create = (csidl & CSIDL_FLAG_CREATE) != 0;
    const std::string folder = Platform::GetAppDataFolder(create);
    // The ANSI form fails for a folder that is not there.
    if (folder.empty() || !Platform::IsDirectory(Platform::ToOsPath(folder)))
        return E_FAIL;
    if (folder.size() >= static_cast<size_t>(MAX_PATH))
        return HRESULT_FROM_WIN32(ERROR_FILENAME_EXCED_RANGE);
    std::memcpy(path, folder.c_str(), folder.size() + 1);
    return S_OK;
}
