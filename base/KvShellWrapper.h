// The shell-folder service: always present here, over the platform's
// special-folder lookup.
#pragma once

#include "platform/win32/WinTypes.h"

class KvShellWrapper {
public:
    KvShellWrapper() = default;
    virtual ~KvShellWrapper() = default;

    bool IsLoaded() const { return true; }
    // SHGetFolderPathA: `path` receives up to MAX_PATH characters.
    HRESULT GetFolderPath(HWND owner, int csidl, HANDLE token, DWORD flags, char* path) const;
};
