// A file name as a line of a report or of a note shows it: anyone who may
// drop a file into the pickup folder chooses its name, and a line break in
// it must not start a line of its own. A backslash, a line break, a tab and
// every other control byte are escaped ("\\", "\n", "\r", "\t", "\xHH");
// other bytes stay as they are, so a name in UTF-8 reads as it is.
#pragma once

#include <string>
#include <string_view>

namespace SmtpSvc {

std::string EscapeName(std::string_view name);
// The name again; a backslash that starts no escape stands for itself.
std::string UnescapeName(std::string_view text);

}  // namespace SmtpSvc
