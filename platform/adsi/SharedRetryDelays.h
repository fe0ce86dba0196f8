// The servers that could not be reached or did not answer, shared by the
// processes of one installation through a small state file: on the pipe
// road every message is a new process, and a server that hangs would cost
// each of them a time-out. One line per server:
//   <until, seconds since 1970> TAB <HRESULT, hex> TAB <uri> TAB <settings> TAB <words>
// <settings> stands for everything of the configuration that decides how the
// server is reached (its TLS files, the bind, the time-outs): a note made with
// other settings does not hold, so a mended setting counts at once.
//
// The file sits in the service user's folder: it is handled through
// descriptors only (Platform::InstallFolder), replaced whole and kept under
// its cap, the oldest lines dropped. Anything at its path but a regular file
// of the installation (a link, a FIFO, a folder, a hard link) is reported
// and passed over: each process keeps its own delays then.
//
// What one pass over a server list learnt is written once, at its end
// (Flush), not once per server: the file is read, changed and replaced
// under the lock file "<file>.lock" (the folder's group, mode 0660: no
// other user may take it), so processes that change it at once lose
// nothing. The lock is waited for at most kLockWait; one held longer (a
// process that hangs) is said once and only tried from then on until it is
// taken again, and what could not be written waits for the next pass.
#pragma once

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/adsi/DirectoryConfig.h"

namespace Adsi {

class SharedRetryDelays {
public:
    static constexpr size_t kMaxFileSize = 64 * 1024;
    // The longest wait for the lock in one Flush.
    static constexpr std::chrono::milliseconds kLockWait{5000};

    struct Noted {
        DirectoryStatus failure;
        long long secondsLeft = 0;  // 0 or less: the delay is over
        bool sameSettings = false;  // false: noted for settings that have changed since
    };

    // `file` in file-system form; empty: nothing is shared.
    explicit SharedRetryDelays(std::string file) : m_file(std::move(file)) {}

    // What is noted for `uri`, when anything is; `settings` as the caller
    // reaches it now (ConnectionSettings). The file is read once per pass.
    std::optional<Noted> Find(const std::string& uri, const std::string& settings) const;
    // `uri`, reached with `settings`, failed so and is not asked again for
    // `seconds`: written by the next Flush.
    void Note(const std::string& uri, const std::string& settings, const DirectoryStatus& failure, int seconds);
    // `uri` answered again: written by the next Flush.
    void Forget(const std::string& uri);
    // The end of a pass: what was noted and forgotten since the last one is
    // written in one change of the file, and the next Find reads it anew.
    void Flush();

    // While one lives, what the passes of this process learn is held back,
    // and written once when the last one ends: a check that asks each of
    // many servers on its own writes the file once, not once per server.
    class Hold {
    public:
        Hold();
        ~Hold();
        Hold(const Hold&) = delete;
        Hold& operator=(const Hold&) = delete;
    };

    // Why the file at `file` cannot be used, in words that name it; empty
    // when it can (or is not there yet). Never waits and never follows a link.
    static std::string Problem(const std::string& file);

private:
    struct Line {
        long long until = 0;
        HRESULT hr = 0;
        std::string uri;
        std::string settings;
        std::string words;
        std::string text;
    };
    // The lines of the file; false when the file cannot be used (reported).
    bool ReadLines(std::vector<Line>& lines) const;
    // Writes the file with `changes` (each uri's new line; empty: none)
    // and without the lines whose delay is over, under the lock; false when
    // the lock was not taken.
    bool Rewrite(const std::map<std::string, std::string>& changes);

    const std::string m_file;
    mutable std::mutex m_mutex;                          // threads share one server list
    mutable std::optional<std::vector<Line>> m_read;     // the file as this pass read it
    std::map<std::string, std::string> m_changes;       // by uri, for the next Flush
    std::atomic<bool> m_lockRanOut{false};               // the lock was held past kLockWait
};

// What decides how `uri` is reached under `config`, as one string: a change
// of any of it (a TLS file's path or content, the bind, StartTls, a
// time-out) makes a noted failure stale.
std::string ConnectionSettings(const std::string& uri, const DirectoryConfig& config);

}  // namespace Adsi
