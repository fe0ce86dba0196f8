#include "platform/smtpsvc/TerminalOutputs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <string>

#include "platform/smtpsvc/OwnLinesBuffer.h"

namespace SmtpSvc {
namespace {

// The terminal at `fd` opened anew, non-blocking; -1 when `fd` is none.
int ReopenTerminal(int fd)
{
    struct stat was {}, is {};
    if (isatty(fd) != 1 || fstat(fd, &was) != 0)
        return -1;
    const std::string path = "/proc/self/fd/" + std::to_string(fd);
    const int reopened = open(path.c_str(), O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (reopened < 0)
        return -1;
    if (fstat(reopened, &is) != 0 || !S_ISCHR(is.st_mode) || is.st_rdev != was.st_rdev) {
        close(reopened);
        return -1;
    }
    return reopened;
}

}  // namespace

TerminalOutputs& TerminalOutputs::Get()
{
    static TerminalOutputs* const outputs = new TerminalOutputs;  // used until the process ends
    return *outputs;
}

TerminalOutputs::TerminalOutputs()
{
    for (const int standard : {STDOUT_FILENO, STDERR_FILENO})
        m_terminal[standard - 1] = ReopenTerminal(standard);
}

int TerminalOutputs::For(int standard) const
{
    return m_terminal[standard - 1] >= 0 ? m_terminal[standard - 1] : standard;
}

void TerminalOutputs::UseForOwnLines()
{
    // Never destroyed: the streams write until the process ends.
    std::cout.flush();
    std::cout.rdbuf(new OwnLinesBuffer(m_terminal[0], std::cout.rdbuf()));
    std::cerr.rdbuf(new OwnLinesBuffer(m_terminal[1], std::cerr.rdbuf()));
}

}  // namespace SmtpSvc
