// The password of a simple bind: read from a file that only its owner (root
// or the service's own account) may read or write, and wiped after use.
#pragma once

#include <string>

#include "platform/adsi/DirectoryBackend.h"

namespace Adsi {

class BindSecret {
public:
    BindSecret() = default;
    BindSecret(const BindSecret&) = delete;
    BindSecret& operator=(const BindSecret&) = delete;
    ~BindSecret();

    // Refuses a file that is no regular file, a symbolic link, owned by
    // another account or open to group or others. The error never holds any
    // of the file's content.
    DirectoryStatus Read(const std::string& path);

    const std::string& Text() const { return m_text; }

private:
    std::string m_text;
};

}  // namespace Adsi
