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
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/adsi/DirectoryBackend.h"
#include "platform/adsi/DirectoryConfig.h"

namespace Adsi {

class SharedRetryDelays {
public:
    static constexpr size_t kMaxFileSize = 64 * 1024;

    struct Noted {
        DirectoryStatus failure;
        long long secondsLeft = 0;  // 0 or less: the delay is over
        bool sameSettings = false;  // false: noted for settings that have changed since
    };

    // `file` in file-system form; empty: nothing is shared.
    explicit SharedRetryDelays(std::string file) : m_file(std::move(file)) {}

    // What is noted for `uri`, when anything is; `settings` as the caller
    // reaches it now (ConnectionSettings).
    std::optional<Noted> Find(const std::string& uri, const std::string& settings) const;
    // `uri`, reached with `settings`, failed so and is not asked again for `seconds`.
    void Note(const std::string& uri, const std::string& settings, const DirectoryStatus& failure, int seconds);
    // `uri` answered again.
    void Forget(const std::string& uri);

    // Why the file at `file` cannot be used, in words that name it; empty
    // when it can (or is not there yet). Never waits and never follows a link.
    static std::string Problem(const std::string& file);

private:
    struct Line;
    // The lines of the file; false when the file cannot be used (reported).
    bool ReadLines(std::vector<Line>& lines) const;
    // Writes the file without `uri`'s line and the lines whose delay is
    // over, and with `line` when it is not empty.
    void Rewrite(const std::string& uri, const std::string& line);

    const std::string m_file;
};

// What decides how `uri` is reached under `config`, as one string: a change
// of any of it (a TLS file's path or content, the bind, StartTls, a
// time-out) makes a noted failure stale.
std::string ConnectionSettings(const std::string& uri, const DirectoryConfig& config);

}  // namespace Adsi
