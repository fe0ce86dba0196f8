/*
 * Passes the folder lookup unchanged to SHGetFolderPathA and returns its HRESULT.
 */
#include "base/KvShellWrapper.h"

#include "platform/win32/FileSystem.h"

HRESULT KvShellWrapper::GetFolderPath(HWND owner, int csidl, HANDLE token, DWORD flags, char* path) const
{
    return SHGetFolderPathA(owner, csidl, token, flags, path);
}
