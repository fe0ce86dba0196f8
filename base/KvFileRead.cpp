/*
 * Reads files through POSIX descriptors but reports failures as Win32 last-error codes. The object
 * holds one descriptor: Open replaces it, Read and GetSize need it open, and Close or the
 * destructor releases it.
 */
#include "base/KvFileRead.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/win32/FileSystem.h"
#include "platform/win32/WinError.h"

namespace {
constexpr DWORD kErrorFileTooLarge = 223;
}

KvFileRead::KvFileRead(const char* path, DWORD shareMode) { Open(path, shareMode); }

KvFileRead::~KvFileRead() { Close(); }

bool KvFileRead::Open(const char* path, DWORD /*shareMode*/)
{
    // The previous descriptor is released first, so a failed Open leaves the object closed rather
    // than still on the old file.
    Close();
    if (!path) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    const std::string osPath = Platform::ToOsPath(path);
    const int fd = ::open(osPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        Platform::SetLastErrorFromErrno(osPath);
        return false;
    }
    // Reading a folder as a file fails, as it does on Windows.
    struct stat info;
    // A failing fstat is also reported as access denied, and the descriptor is closed before
    // returning so it does not leak.
    if (::fstat(fd, &info) != 0 || S_ISDIR(info.st_mode)) {
        SetLastError(ERROR_ACCESS_DENIED);
        ::close(fd);
        return false;
    }
    m_fd = fd;
    return true;
}

bool KvFileRead::Read(void* buffer, DWORD count, DWORD* bytesRead)
{
    if (bytesRead)
        *bytesRead = 0;
    if (!IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return false;
    }
    auto* out = static_cast<char*>(buffer);
    DWORD done = 0;
    // A zero-byte read ends the loop as end of file; EINTR restarts the same read.
    while (done < count) {
        const ssize_t n = ::read(m_fd, out + done, count - done);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            Platform::SetLastErrorFromErrno();
            return false;
        }
        if (n == 0)
            break;
        done += static_cast<DWORD>(n);
    }
    // bytesRead was zeroed at the top, so after a read error it stays 0 even when earlier chunks
    // arrived.
    if (bytesRead) {
        *bytesRead = done;
        return true;
    }
    if (done < count) {
        SetLastError(ERROR_HANDLE_EOF);
        return false;
    }
    return true;
}

DWORD KvFileRead::GetSize() const
{
    if (!IsOpen()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return INVALID_FILE_SIZE;
    }
    struct stat info;
    if (::fstat(m_fd, &info) != 0) {
        Platform::SetLastErrorFromErrno();
        return INVALID_FILE_SIZE;
    }
    // A size equal to INVALID_FILE_SIZE is refused too, so a real size never looks like the
    // failure value. A 4 GiB file fails here.
    if (info.st_size < 0 || static_cast<uint64_t>(info.st_size) >= INVALID_FILE_SIZE) {
        SetLastError(kErrorFileTooLarge);
        return INVALID_FILE_SIZE;
    }
    return static_cast<DWORD>(info.st_size);
}

void KvFileRead::Close()
{
    if (m_fd >= 0) {
        ::close(m_fd);
        m_fd = -1;
    }
}
