// The servers that could not be reached or did not answer, shared by the
// processes of one installation through a small state file: on the pipe
// road every message is a new process, and a server that hangs would cost
// each of them a time-out. One line per server:
//   <until, seconds since 1970> TAB <HRESULT, hex> TAB <uri> TAB <words>
// The file is replaced whole (temporary file and rename) and made with the
// owner and group of its folder, so every process of the installation may
// read and write it whoever made it first; a file that cannot be used leaves
// each process with its own delays.
#pragma once

#include <optional>
#include <string>

#include "platform/adsi/DirectoryBackend.h"

namespace Adsi {

class SharedRetryDelays {
public:
    struct Noted {
        DirectoryStatus failure;
        long long secondsLeft = 0;  // 0 or less: the delay is over
    };

    // `file` in file-system form; empty: nothing is shared.
    explicit SharedRetryDelays(std::string file) : m_file(std::move(file)) {}

    // What is noted for `uri`, when anything is.
    std::optional<Noted> Find(const std::string& uri) const;
    // `uri` failed so and is not asked again for `seconds`.
    void Note(const std::string& uri, const DirectoryStatus& failure, int seconds);
    // `uri` answered again.
    void Forget(const std::string& uri);

private:
    // Writes the file without `uri`'s line and the lines whose delay is
    // over, and with `line` when it is not empty.
    void Rewrite(const std::string& uri, const std::string& line);

    const std::string m_file;
};

}  // namespace Adsi
