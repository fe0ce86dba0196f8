// A file opened for reading. Failures set the thread's last error.
#pragma once

#include "base/KvFileConstants.h"
#include "platform/win32/WinTypes.h"

class KvFileRead {
public:
    KvFileRead() = default;
    // Opens an existing file (share mode ignored).
    explicit KvFileRead(const char* path, DWORD shareMode = FILE_SHARE_READ);
    KvFileRead(const KvFileRead&) = delete;
    KvFileRead& operator=(const KvFileRead&) = delete;
    virtual ~KvFileRead();

    bool Open(const char* path, DWORD shareMode = FILE_SHARE_READ);
    bool IsOpen() const { return m_fd >= 0; }

    // Reads `count` bytes, looping over short reads. With `bytesRead` given,
    // an early end of file is success and the count is reported; without
    // it, an early end of file fails (ERROR_HANDLE_EOF).
    bool Read(void* buffer, DWORD count, DWORD* bytesRead = nullptr);

    // The file size; INVALID_FILE_SIZE when not open, or when the size does
    // not fit 32 bits.
    DWORD GetSize() const;

    void Close();

private:
    int m_fd = -1;
};
