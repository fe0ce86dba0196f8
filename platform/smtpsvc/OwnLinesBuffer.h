// The buffer under std::cout and std::cerr of KvSmtpSvc (TerminalOutputs):
// our own lines as they go out, every control character but line break
// and tab escaped (backslashes kept: names in them are escaped already),
// whatever road the text took; written to a terminal within
// TerminalOutputs::kOwnLinesWait in all, else to the stream's own buffer.
//
// Any thread may write through it. Each thread's text waits apart until
// its line ends (or grows past kMostPending, or the thread ends), and lines
// go out one whole line after another, so that lines of threads never mix:
// a flush (std::cerr flushes after every piece) writes only the thread's
// ended lines.
#pragma once

#include <list>
#include <mutex>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>

#include "platform/smtpsvc/ControlEscaper.h"

namespace SmtpSvc {

class OwnLinesBuffer : public std::streambuf {
public:
    // Writes to the non-blocking terminal `terminal`, or to `next` when it is -1.
    OwnLinesBuffer(int terminal, std::streambuf* next) : m_terminal(terminal), m_next(next) {}
    // The calling thread's text goes out; other threads that wrote through
    // it must have ended.
    ~OwnLinesBuffer() override;
    OwnLinesBuffer(const OwnLinesBuffer&) = delete;
    OwnLinesBuffer& operator=(const OwnLinesBuffer&) = delete;

protected:
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* text, std::streamsize count) override;
    int sync() override;

private:
    static constexpr size_t kMostPending = 64 * 1024;

    // One thread's text not yet written, and a character cut at its end.
    struct Pending {
        std::string text;
        ControlEscaper escaper{ControlEscaper::KeepLineBreak | ControlEscaper::KeepTab | ControlEscaper::KeepBackslash};
    };
    using ThreadTexts = std::list<std::pair<OwnLinesBuffer*, Pending>>;

    // The calling thread's texts of every buffer, kept until the thread
    // ends, when what is left of them goes out; null after that.
    static ThreadTexts* ThisThreadsTexts();
    // Adds `text` to the calling thread's and writes its ended lines; the
    // result of the stream's own flush, or 0.
    int Add(std::string_view text);
    // Writes the text of `pending` up to `end`, escaped, in one piece
    // (`all`: the thread's last, a character cut at its end as it is).
    int WriteOut(Pending& pending, size_t end, bool all);

    std::mutex m_lock;  // one line at a time to the terminal or `next`
    int m_terminal;
    std::streambuf* m_next;
};

}  // namespace SmtpSvc
