/*
 * Writes and removes a file holding this process's id with plain POSIX calls. RemovePidFile reads
 * the file first and unlinks it only while it holds exactly the id and line end WritePidFile
 * wrote. PidFileRemoval's destructor calls it for a path that is not empty and writes any failure
 * to its stream.
 */
#include "platform/smtpsvc/serve/PidFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace SmtpSvc {

bool WritePidFile(const std::string& path, std::string& error)
{
    // O_NOFOLLOW makes open fail on a symbolic link at `path`; O_TRUNC empties a file already
    // there.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "the process id file \"" + path + "\" cannot be written: " + std::strerror(errno);
        return false;
    }
    const std::string text = std::to_string(getpid()) + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    // Saved before close, which may change errno, so a failed write reports its own error.
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        // When the write went through, the failure was close's, whose errno is current.
        error = "the process id file \"" + path + "\" cannot be written: " + std::strerror(written ? errno : writeError);
        return false;
    }
    return true;
}

bool RemovePidFile(const std::string& path, std::string& error)
{
    const int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT)
            return true;
        error = "the process id file \"" + path + "\" cannot be read: " + std::strerror(errno);
        return false;
    }
    char text[32] = {};
    // At most 31 bytes are read, leaving the array's last byte zero.
    const ssize_t n = read(fd, text, sizeof text - 1);
    close(fd);
    // For pid 4321 only "4321\n" matches; a read error or other content leaves the file alone and
    // counts as success.
    if (n < 0 || std::string(text, static_cast<size_t>(n)) != std::to_string(getpid()) + "\n")
        return true;  // another process's now
    // A file gone between the read and unlink is no failure.
    if (unlink(path.c_str()) != 0 && errno != ENOENT) {
        error = "the process id file \"" + path + "\" cannot be removed: " + std::strerror(errno) +
                " (keep it in a folder the service's user may write)";
        return false;
    }
    return true;
}

PidFileRemoval::~PidFileRemoval()
{
    std::string error;
    if (!m_path.empty() && !RemovePidFile(m_path, error))
        m_err << "KvSmtpSvc serve: " << error << "\n";
}

}  // namespace SmtpSvc
