// Reads directory content in LDIF (RFC 2849): content records separated by
// blank lines, "name: value" and base64 "name:: value" lines, folded lines
// (a continuation begins with one blank) and comment lines. Change records
// other than additions, URL values and controls are refused.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/adsi/DirectoryEntry.h"

namespace Adsi {

struct LdifRecord {
    DirectoryEntry entry;  // attribute options (";binary") dropped, values grouped by name
    size_t line = 0;       // where the record begins
};

// The records of an LDIF text; null on the first fault, with the line number
// and the reason in `error`.
std::optional<std::vector<LdifRecord>> ReadLdif(std::string_view text, std::string& error);

}  // namespace Adsi
