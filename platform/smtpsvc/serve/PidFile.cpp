#include "platform/smtpsvc/serve/PidFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace SmtpSvc {

bool WritePidFile(const std::string& path, std::string& error)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        error = "the process id file \"" + path + "\" cannot be written: " + std::strerror(errno);
        return false;
    }
    const std::string text = std::to_string(getpid()) + "\n";
    const bool written = write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    const int writeError = errno;
    if (close(fd) != 0 || !written) {
        error = "the process id file \"" + path + "\" cannot be written: " + std::strerror(written ? errno : writeError);
        return false;
    }
    return true;
}

}  // namespace SmtpSvc
