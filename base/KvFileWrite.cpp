/*
 * Creates and writes files through POSIX descriptors with Win32-style last errors. Open and OpenW
 * differ only in how the path becomes a system path. Both close any open file and pass on to
 * OpenOsPath, which maps the creation value onto open flags. Write then loops until every byte is
 * out, and Close reports whether closing succeeded.
 */
#include "base/KvFileWrite.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/FileSystem.h"
#include "platform/win32/WinError.h"

KvFileWrite::KvFileWrite(const char* path, DWORD shareMode, DWORD creation) { Open(path, shareMode, creation); }

KvFileWrite::KvFileWrite(const char16_t* path, DWORD shareMode, DWORD creation) { OpenW(path, shareMode, creation); }

KvFileWrite::~KvFileWrite() { Close(); }

bool KvFileWrite::Open(const char* path, DWORD /*shareMode*/, DWORD creation)
{
    Close();
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return OpenOsPath(Platform::ToOsPath(std::string_view(path)), creation);
}

bool KvFileWrite::OpenW(const char16_t* path, DWORD /*shareMode*/, DWORD creation)
{
    Close();
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    return OpenOsPath(Platform::ToOsPath(std::u16string_view(path)), creation);
}

bool KvFileWrite::OpenOsPath(const std::string& osPath, DWORD creation)
{
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC;
    // O_CREAT is always set. CREATE_ALWAYS adds O_TRUNC, and CREATE_NEW adds O_EXCL so that open
    // fails on an existing name. OPEN_EXISTING and every other value are refused.
    if (creation == CREATE_ALWAYS) {
        flags |= O_TRUNC;
    } else if (creation == CREATE_NEW) {
        flags |= O_EXCL;
    } else {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The process umask narrows the 0666 mode, as it does for every open.
    const int fd = ::open(osPath.c_str(), flags, 0666);
    if (fd < 0) {
        Platform::SetLastErrorFromErrno(osPath);
        return false;
    }
    m_fd = fd;
    return true;
}

bool KvFileWrite::Write(const void* data, DWORD count)
{
    if (!IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    // A zero count with a null pointer succeeds and writes nothing.
    if (count && !data) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const auto* in = static_cast<const char*>(data);
    DWORD done = 0;
    while (done < count) {
        const ssize_t n = ::write(m_fd, in + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Platform::SetLastErrorFromErrno();
            return false;
        }
        // A write that moves zero bytes would repeat forever, so it counts as a fault.
        if (n == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        done += static_cast<DWORD>(n);
    }
    return true;
}

bool KvFileWrite::Close()
{
    if (m_fd < 0)
        return true;
    const int result = ::close(m_fd);
    // The descriptor is cleared before the result is checked, so a failed close is never retried
    // on a number that may already be reused.
    m_fd = -1;
    if (result != 0) {
        Platform::SetLastErrorFromErrno();
        return false;
    }
    return true;
}
