/*
 * Keeps a per-thread last-error code like Win32's and maps errno values onto Win32 error codes.
 * One variant uses the path to tell a missing file from a missing folder.
 */
#include <sys/stat.h>

#include <cerrno>
#include <string>

#include "platform/win32/WinError.h"

namespace {
// Thread-local, so each thread reads only the codes it set itself.
thread_local DWORD t_lastError = ERROR_SUCCESS;
}

DWORD GetLastError()
{
    return t_lastError;
}

void SetLastError(DWORD code)
{
    t_lastError = code;
}

namespace Platform {

DWORD Win32ErrorFromErrno(int err)
{
    switch (err) {
    case 0: return ERROR_SUCCESS;
    case ENOENT: return ERROR_FILE_NOT_FOUND;
    case ENOTDIR: return ERROR_PATH_NOT_FOUND;
    case EACCES:
    case EPERM: return ERROR_ACCESS_DENIED;
    case EROFS: return ERROR_WRITE_PROTECT;
    case EEXIST: return ERROR_FILE_EXISTS;
    case ENOSPC:
    case EDQUOT: return ERROR_DISK_FULL;
    case ENAMETOOLONG: return ERROR_FILENAME_EXCED_RANGE;
    case EMFILE:
    case ENFILE: return ERROR_TOO_MANY_OPEN_FILES;
    case EBADF: return ERROR_INVALID_HANDLE;
    case ENOMEM: return ERROR_NOT_ENOUGH_MEMORY;
    case EINVAL: return ERROR_INVALID_PARAMETER;
    // A directory where a file was expected counts as access denied.
    case EISDIR: return ERROR_ACCESS_DENIED;
    case ENOTEMPTY: return ERROR_DIR_NOT_EMPTY;
    case EBUSY:
    case ETXTBSY: return ERROR_SHARING_VIOLATION;
    case EPIPE: return ERROR_BROKEN_PIPE;
    case ETIMEDOUT: return ERROR_TIMEOUT;
    case ENOSYS:
    case EOPNOTSUPP: return ERROR_NOT_SUPPORTED;
    case EXDEV: return ERROR_NOT_SAME_DEVICE;
    case EFBIG: return ERROR_FILE_TOO_LARGE;
    case ELOOP: return ERROR_CANT_RESOLVE_FILENAME;
    case EMLINK: return ERROR_TOO_MANY_LINKS;
    case EFAULT: return ERROR_NOACCESS;
    case ECONNREFUSED: return ERROR_CONNECTION_REFUSED;
    case EIO: return ERROR_GEN_FAILURE;
    case ENXIO: return ERROR_OPEN_FAILED;  // a FIFO without a reader, a socket, a device that is not there
    // Any errno not listed becomes ERROR_GEN_FAILURE.
    default: return ERROR_GEN_FAILURE;
    }
}

DWORD SetLastErrorFromErrno()
{
    const DWORD code = Win32ErrorFromErrno(errno);
    SetLastError(code);
    return code;
}

DWORD SetLastErrorFromErrno(const std::string& osPath)
{
    // errno is saved first because stat may change it, and it is restored before returning so the
    // caller still sees the original value.
    const int err = errno;
    DWORD code = Win32ErrorFromErrno(err);
    if (err == ENOENT) {
        // The folder the name lies in: everything before its last separator.
        const std::string::size_type slash = osPath.find_last_of('/', osPath.find_last_not_of('/'));
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : osPath.substr(0, slash);
        struct stat info;
        // ENOENT stays ERROR_FILE_NOT_FOUND only when the containing folder exists as a directory;
        // otherwise it becomes ERROR_PATH_NOT_FOUND.
        if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode))
            code = ERROR_PATH_NOT_FOUND;
    }
    SetLastError(code);
    errno = err;
    return code;
}

}  // namespace Platform
