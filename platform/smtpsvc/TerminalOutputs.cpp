#include "platform/smtpsvc/TerminalOutputs.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <iostream>
#include <streambuf>
#include <string>

#include "platform/smtpsvc/ControlEscaper.h"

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

// What is left of kOwnLinesWait, in milliseconds, for every line this
// process writes to a terminal.
std::atomic<long long> g_ownLinesWaitLeft{
    std::chrono::duration_cast<std::chrono::milliseconds>(TerminalOutputs::kOwnLinesWait).count()};

// Writes `bytes` to the non-blocking terminal `fd`, waiting for it within
// what is left of the budget; the rest is dropped.
void WriteWaitingWithin(int fd, const char* bytes, size_t size)
{
    while (size > 0) {
        const ssize_t written = write(fd, bytes, size);
        if (written > 0) {
            bytes += written;
            size -= static_cast<size_t>(written);
            continue;
        }
        if (written < 0 && errno == EINTR)
            continue;
        const long long left = g_ownLinesWaitLeft.load();
        if (written == 0 || errno != EAGAIN || left <= 0)
            return;
        const auto start = std::chrono::steady_clock::now();
        pollfd output{fd, POLLOUT, 0};
        const int ready = poll(&output, 1, static_cast<int>(std::min(left, 100LL)));
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // A terminal that says it has room but takes nothing costs time too.
        g_ownLinesWaitLeft -= std::max<long long>(waited, ready > 0 ? 1 : 0);
    }
}

// Our own lines as they go out: every control character but line break
// and tab escaped (backslashes kept: names in them are escaped already),
// whatever road the text took; written whole, to a terminal as
// WriteWaitingWithin does, else to the stream's own buffer.
class OwnLinesBuffer : public std::streambuf {
public:
    OwnLinesBuffer(int terminal, std::streambuf* next) : m_terminal(terminal), m_next(next) {}

protected:
    int_type overflow(int_type c) override
    {
        if (traits_type::eq_int_type(c, traits_type::eof()))
            return traits_type::not_eof(c);
        m_pending += traits_type::to_char_type(c);
        if (c == '\n' || m_pending.size() >= kMostPending)
            sync();
        return c;
    }

    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        m_pending.append(text, static_cast<size_t>(count));
        if (m_pending.size() >= kMostPending || m_pending.find('\n') != std::string::npos)
            sync();
        return count;
    }

    // A character cut at the end stays with the escaper until the rest comes.
    int sync() override
    {
        std::string shown;
        m_escaper.Pass(m_pending, shown);
        m_pending.clear();
        if (m_terminal >= 0) {
            WriteWaitingWithin(m_terminal, shown.data(), shown.size());
            return 0;
        }
        m_next->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
        return m_next->pubsync();
    }

private:
    static constexpr size_t kMostPending = 4096;
    int m_terminal;
    std::streambuf* m_next;
    ControlEscaper m_escaper{ControlEscaper::KeepLineBreak | ControlEscaper::KeepTab | ControlEscaper::KeepBackslash};
    std::string m_pending;
};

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
