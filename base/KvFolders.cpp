/*
 * Folder helpers built on the path class and the platform layer. CreateFolderTree splits a path
 * into parts and keeps the root, drive or server prefix that must not be made. It then walks down,
 * calling MakeFolder for each missing level. GetAppDataSubfolder joins it with
 * GetSpecialFolderPath. The module, temporary-folder and GUID helpers return empty values on
 * failure.
 */
#include "base/KvFolders.h"

#include <sys/stat.h>

#include <cerrno>
#include <vector>

#include "base/KvShellWrapper.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/Guid.h"
#include "platform/win32/Module.h"
#include "platform/win32/WinError.h"

namespace {

bool MakeFolder(const KvFsPathA& path)
{
    if (::mkdir(Platform::ToOsPath(path.view()).c_str(), 0777) == 0)
        return true;
    // The last error is set before the recheck, so it stays set even when the recheck returns
    // true.
    Platform::SetLastErrorFromErrno();
    // Another thread or process may have made it meanwhile.
    return path.FolderExists();
}

}  // namespace

bool FolderExists(const char* path) { return KvFsPathA(path).FolderExists(); }

bool CreateFolderTree(const char* path)
{
    const KvFsPathA whole(path);
    // Nearly always there already (the log and statistics folders, asked
    // for each file): one look instead of one per part.
    if (whole.FolderExists())
        return true;
    std::vector<CStringA> parts;
    // Doubled separators give empty parts, which are skipped: "a//b" gives {"a", "b"}.
    for (int start = 0; start < whole.GetLength();) {
        int end = start;
        while (end < whole.GetLength() && !KvFsPathA::IsSeparator(whole[end]))
            ++end;
        if (end > start)
            parts.push_back(whole.Mid(start, end - start));
        start = end + 1;
    }
    const bool leadingSeparator = !whole.IsEmpty() && KvFsPathA::IsSeparator(whole[0]);
    const bool network = leadingSeparator && whole.GetLength() > 1 && KvFsPathA::IsSeparator(whole[1]);

    KvFsPathA current;
    size_t next = 0;
    if (leadingSeparator && !network) {
        // An absolute path: every part below the root is a real folder.
        if (parts.empty())
            return whole.FolderExists();
        // Append adds no separator after "/", so "/var/log" builds "/var" and then "/var/log".
        current = KvFsPathA("/");
    } else {
        // The first part is a drive, a network server or the start of a
        // relative path: it is never created.
        if (parts.size() < 2)
            return whole.FolderExists();
        // "C:\Data\Logs" starts from "C:" and tries "C:/Data", then "C:/Data/Logs".
        // "\\srv\share\x" starts from "\\srv", and the share part is then tried like any other
        // folder.
        current = KvFsPathA(network ? "\\\\" : "");
        current += parts[next++];
    }
    for (; next < parts.size(); ++next) {
        current.Append(parts[next]);
        if (!current.FolderExists() && !MakeFolder(current))
            return false;
    }
    return true;
}

KvFsPathA GetModulePath(HMODULE module)
{
    char buffer[4096] = {};
    // Cleared first so that a stale ERROR_INSUFFICIENT_BUFFER from an earlier call is not read as
    // truncation.
    SetLastError(ERROR_SUCCESS);
    const DWORD length = GetModuleFileNameA(module, buffer, sizeof(buffer));
    // A length that fills the buffer also means the name was cut, so it is refused.
    if (length == 0 || length >= sizeof(buffer) || GetLastError() == ERROR_INSUFFICIENT_BUFFER)
        return KvFsPathA();
    return KvFsPathA(CStringA(buffer, static_cast<int>(length)));
}

KvFsPathA GetTempFolder()
{
    KvFsPathA folder{CStringA(Platform::GetPrivateTempFolder())};
    // The trailing separator lets callers append a file name directly.
    folder.AppendSeparator();
    return folder;
}

KvFsPathW GetTempFolderW() { return KvFsPathW(GetTempFolder().GetString()); }

KvFsPathA GetSpecialFolderPath(int csidl, bool create)
{
    KvShellWrapper shell;
    if (!shell.IsLoaded())
        return KvFsPathA();
    char buffer[4096] = {};
    const HRESULT hr = shell.GetFolderPath(nullptr, csidl | (create ? CSIDL_FLAG_CREATE : 0), nullptr,
                                           SHGFP_TYPE_DEFAULT, buffer);
    if (FAILED(hr))
        return KvFsPathA();
    return KvFsPathA(buffer);
}

KvFsPathA GetAppDataSubfolder(const char* subPath)
{
    if (!subPath || !*subPath)
        return KvFsPathA();
    KvFsPathA path = GetSpecialFolderPath(CSIDL_APPDATA, true);
    if (path.IsEmpty())
        return KvFsPathA();
    path.Append(subPath);
    if (path.FolderExists() || CreateFolderTree(path))
        return path;
    return KvFsPathA();
}

CStringA NewGuidString()
{
    // On failure the result is an empty string, never the text of the zero GUID.
    GUID guid = GUID_NULL;
    if (FAILED(CoCreateGuid(&guid)))
        return CStringA();
    return CStringA(Platform::GuidToString(guid));
}

CStringW NewGuidStringW()
{
    GUID guid = GUID_NULL;
    if (FAILED(CoCreateGuid(&guid)))
        return CStringW();
    return CStringW(Platform::GuidToWideString(guid));
}
