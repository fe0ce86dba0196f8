/*
 * A stream buffer that collects what each thread writes, per thread and per buffer, in
 * thread-local lists. It passes text on a whole line at a time after escaping its control
 * characters. The text goes either to a non-blocking terminal descriptor within a shared wait
 * budget, or to the next stream buffer. Only the final write takes the buffer's lock. A thread's
 * pending text is flushed whole when the buffer is destroyed on that thread or when the thread's
 * storage is torn down. Text written after that teardown goes out at once on its own.
 */
#include "platform/smtpsvc/OwnLinesBuffer.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>

#include "platform/smtpsvc/TerminalOutputs.h"

namespace SmtpSvc {
namespace {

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
        // A zero-byte write, any error other than EAGAIN, or a spent budget drops what is left of
        // this write.
        if (written == 0 || errno != EAGAIN || left <= 0)
            return;
        const auto start = std::chrono::steady_clock::now();
        pollfd output{fd, POLLOUT, 0};
        // Each wait is at most 100 ms or what remains of the budget, whichever is less.
        const int ready = poll(&output, 1, static_cast<int>(std::min(left, 100LL)));
        const auto waited =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
        // A terminal that says it has room but takes nothing costs time too.
        g_ownLinesWaitLeft -= std::max<long long>(waited, ready > 0 ? 1 : 0);
    }
}

}  // namespace

OwnLinesBuffer::~OwnLinesBuffer()
{
    ThreadTexts* texts = ThisThreadsTexts();
    if (!texts)
        return;
    // Only the destroying thread's pending text can be reached here. It is written whole with the
    // escaper finished, and its entry is removed so the thread's teardown does not write it again.
    for (auto it = texts->begin(); it != texts->end(); ++it) {
        if (it->first == this) {
            WriteOut(it->second, it->second.text.size(), true);
            texts->erase(it);
            return;
        }
    }
}

OwnLinesBuffer::int_type OwnLinesBuffer::overflow(int_type c)
{
    // eof is not a character: it is reported as success and nothing is added.
    if (traits_type::eq_int_type(c, traits_type::eof()))
        return traits_type::not_eof(c);
    const char character = traits_type::to_char_type(c);
    Add(std::string_view(&character, 1));
    return c;
}

std::streamsize OwnLinesBuffer::xsputn(const char* text, std::streamsize count)
{
    Add(std::string_view(text, static_cast<size_t>(count)));
    return count;
}

int OwnLinesBuffer::sync()
{
    // Adds nothing, so pending text is forced out only if it has already reached kMostPending.
    // Otherwise a partial line waits for its line end.
    return Add({});
}

OwnLinesBuffer::ThreadTexts* OwnLinesBuffer::ThisThreadsTexts()
{
    // A line written while the thread's other objects are destroyed, after
    // these, goes out alone.
    thread_local bool t_ended = false;
    struct Kept {
        ThreadTexts texts;
        ~Kept()
        {
            for (auto& [buffer, pending] : texts)
                buffer->WriteOut(pending, pending.text.size(), true);
            t_ended = true;
        }
    };
    if (t_ended)
        return nullptr;
    // Kept's destructor runs at thread exit, flushes every buffer's pending text and then sets
    // t_ended. Later writes therefore take the path without a list.
    thread_local Kept t_kept;
    return &t_kept.texts;
}

int OwnLinesBuffer::Add(std::string_view text)
{
    ThreadTexts* texts = ThisThreadsTexts();
    if (!texts) {
        Pending alone;
        alone.text = text;
        return WriteOut(alone, alone.text.size(), true);
    }
    auto mine = std::find_if(texts->begin(), texts->end(), [this](const auto& kept) { return kept.first == this; });
    // A buffer first written on this thread gets an entry at the end of the thread's list.
    if (mine == texts->end())
        mine = texts->emplace(texts->end(), this, Pending{});
    Pending& pending = mine->second;
    pending.text.append(text);
    // A line reaching kMostPending goes out in pieces instead of growing without bound. `all` is
    // false, so the escaper is not finished between pieces.
    if (pending.text.size() >= kMostPending)
        return WriteOut(pending, pending.text.size(), false);
    if (text.find('\n') == std::string_view::npos)
        return 0;  // its line goes on
    // Writes up to and including the last line feed: pending "a\nb\nc" writes "a\nb\n" and keeps
    // "c".
    return WriteOut(pending, pending.text.rfind('\n') + 1, false);
}

int OwnLinesBuffer::WriteOut(Pending& pending, size_t end, bool all)
{
    std::string shown;
    // Finish is called only when `all` is set, at destruction or teardown. Otherwise the escaper's
    // state carries over to the text that follows.
    pending.escaper.Pass(std::string_view(pending.text).substr(0, end), shown);
    if (all)
        pending.escaper.Finish(shown);
    pending.text.erase(0, end);
    if (shown.empty())
        return 0;
    const std::lock_guard<std::mutex> guard(m_lock);
    // A set terminal descriptor is written directly within the wait budget, and the result counts
    // as success whatever was dropped. Otherwise the next buffer gets the text and its sync result
    // is returned.
    if (m_terminal >= 0) {
        WriteWaitingWithin(m_terminal, shown.data(), shown.size());
        return 0;
    }
    m_next->sputn(shown.data(), static_cast<std::streamsize>(shown.size()));
    return m_next->pubsync();
}

}  // namespace SmtpSvc
