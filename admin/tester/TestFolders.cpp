/*
 * Makes, fills and removes the tester's temporary folders with POSIX calls, turning errno into the
 * platform's last error before throwing Error::KvExceptionCommon.
 */
#include "admin/tester/TestFolders.h"

#include <sys/stat.h>
#include <unistd.h>

#include "base/KvException.h"
#include "base/KvFileWrite.h"
#include "base/KvFolders.h"
#include "base/StrFormat.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/WinError.h"
#include "rules/KvFileFind.h"

KvFsPathW CreateTestFolder()
{
    const KvFsPathW folder = GetTempFolderW().Combine(CreateGuidString());
    // Mode 0700 leaves the folder to its owner alone; an existing name makes mkdir fail rather
    // than reuse the folder.
    if (::mkdir(Platform::ToOsPath(folder.view()).c_str(), 0700) != 0) {
        const DWORD error = Platform::SetLastErrorFromErrno();
        KV_THROW(Error::KvExceptionCommon, static_cast<int32_t>(error),
                 StrFormat("Failed to create directory '%S'", folder));
    }
    return folder;
}

void WriteUnicodePage(const KvFsPathW& path, const CStringW& page)
{
    ::unlink(Platform::ToOsPath(path.view()).c_str());
    KvFileWrite file(path.GetString(), FILE_SHARE_READ, CREATE_ALWAYS);
    if (!file.IsOpen())
        KV_THROW(Error::KvExceptionCommon, static_cast<int32_t>(GetLastError()),
                 StrFormat("Failed to create file '%S'", path));
    static const unsigned char kByteOrderMark[] = {0xFF, 0xFE};
    std::string bytes(reinterpret_cast<const char*>(kByteOrderMark), sizeof kByteOrderMark);
    bytes.reserve(bytes.size() + static_cast<size_t>(page.GetLength()) * 2);
    // Each UTF-16 unit goes out low byte first, so 0x0141 becomes 41 01; the reserve holds the two
    // mark bytes plus two per unit.
    for (const char16_t unit : page.view()) {
        bytes += static_cast<char>(unit & 0xFF);
        bytes += static_cast<char>(unit >> 8);
    }
    if (!file.Write(bytes.data(), static_cast<DWORD>(bytes.size())) || !file.Close())
        KV_THROW(Error::KvExceptionCommon, static_cast<int32_t>(GetLastError()),
                 StrFormat("Failed to write to file '%S'", path));
}

void DeleteTempFolder(const CStringA& path)
{
    KvFsPathA folder(path);
    // Dropping the trailing separator lets Combine and rmdir act on the folder itself.
    folder.RemoveTrailingSeparator();
    if (!folder.Exists())
        return;
    {
        // Entries are listed without following links: a link to a folder is
        // deleted as a file.
        KvFileFind find(folder.Combine("*.*"));
        while (find.FindNext()) {
            if (find.IsDots())
                continue;
            // Subfolders recurse; a file that cannot be unlinked is not reported here and surfaces
            // only as the rmdir failure below.
            if (find.IsDirectory())
                DeleteTempFolder(find.GetFilePath());
            else
                ::unlink(Platform::ToOsPath(find.GetFilePath().view()).c_str());
        }
    }
    if (::rmdir(Platform::ToOsPath(folder.view()).c_str()) != 0) {
        const DWORD error = Platform::SetLastErrorFromErrno();
        KV_THROW(Error::KvExceptionCommon, static_cast<int32_t>(error),
                 StrFormat("Failed to delete directory '%s'", folder));
    }
}
