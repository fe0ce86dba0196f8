// A file created for writing. Failures set the thread's last error.
#pragma once

#include <string>

#include "base/KvFileConstants.h"
#include "platform/win32/WinTypes.h"

class KvFileWrite {
public:
    KvFileWrite() = default;
    // Creates the file: CREATE_ALWAYS truncates an existing one, CREATE_NEW
    // fails with ERROR_FILE_EXISTS when the name is taken (so two writers
    // never share one file). The share mode is ignored.
    explicit KvFileWrite(const char* path, DWORD shareMode = FILE_SHARE_READ, DWORD creation = CREATE_ALWAYS);
    explicit KvFileWrite(const char16_t* path, DWORD shareMode = FILE_SHARE_READ, DWORD creation = CREATE_ALWAYS);
    KvFileWrite(const KvFileWrite&) = delete;
    KvFileWrite& operator=(const KvFileWrite&) = delete;
    virtual ~KvFileWrite();

    bool Open(const char* path, DWORD shareMode = FILE_SHARE_READ, DWORD creation = CREATE_ALWAYS);
    bool OpenW(const char16_t* path, DWORD shareMode = FILE_SHARE_READ, DWORD creation = CREATE_ALWAYS);
    bool IsOpen() const { return m_fd >= 0; }

    // Writes all `count` bytes, looping over short writes.
    bool Write(const void* data, DWORD count);

    // False when closing reported an error (data may not have reached the disk).
    bool Close();

private:
    bool OpenOsPath(const std::string& osPath, DWORD creation);

    int m_fd = -1;
};
