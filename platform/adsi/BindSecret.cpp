/*
 * Reads a bind password from a file after checking, on the open descriptor, that it is a regular
 * file owned by root or by the effective user and shut to group and others. Each copy of the text
 * in memory is wiped with explicit_bzero.
 */
#include "platform/adsi/BindSecret.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace Adsi {
namespace {

DirectoryStatus Refuse(const std::string& path, const std::string& why)
{
    return DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), "Password file '" + path + "' " + why);
}

}  // namespace

BindSecret::~BindSecret()
{
    explicit_bzero(m_text.data(), m_text.size());
}

DirectoryStatus BindSecret::Read(const std::string& path)
{
    // Wiped and cleared first, so a failed read leaves Text() empty.
    explicit_bzero(m_text.data(), m_text.size());
    m_text.clear();
    if (path.empty())
        return Refuse(path, "is not configured.");
    // O_NOFOLLOW refuses a symbolic link. fstat on this descriptor then checks the very file that
    // was opened.
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return Refuse(path, std::string("cannot be opened: ") + std::strerror(errno));
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        close(fd);
        return Refuse(path, "is no regular file.");
    }
    if (info.st_uid != 0 && info.st_uid != geteuid()) {
        close(fd);
        return Refuse(path, "belongs to another account.");
    }
    if (info.st_mode & (S_IRWXG | S_IRWXO)) {
        close(fd);
        return Refuse(path, "may be read or written by others; allow its owner only (mode 0600).");
    }
    char buffer[4096];
    const ssize_t got = read(fd, buffer, sizeof buffer);
    close(fd);
    // There is one read into 4096 bytes, and a read that fills the buffer counts as too long, so
    // at most 4095 bytes are accepted.
    if (got <= 0 || got == static_cast<ssize_t>(sizeof buffer)) {
        explicit_bzero(buffer, sizeof buffer);
        return Refuse(path, got <= 0 ? "is empty." : "is too long.");
    }
    size_t length = static_cast<size_t>(got);
    // Trailing line ends are dropped, so "pw\r\n" gives "pw"; a file of line ends alone is refused
    // as empty.
    while (length > 0 && (buffer[length - 1] == '\n' || buffer[length - 1] == '\r'))
        --length;
    m_text.assign(buffer, length);
    explicit_bzero(buffer, sizeof buffer);
    if (m_text.empty())
        return Refuse(path, "is empty.");
    return {};
}

}  // namespace Adsi
