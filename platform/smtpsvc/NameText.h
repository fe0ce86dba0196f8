// A file name as a line of a report or of a note shows it: anyone who may
// drop a file into the pickup folder chooses its name, and a line break in
// it must not start a line of its own, nor a control sequence reach the
// terminal. Escaped as ControlEscaper says: a backslash, a line break, a tab
// and every other C0 control, DEL and the C1 controls (as UTF-8 or as bare
// bytes); other bytes stay as they are, so a name in UTF-8 reads as it is.
#pragma once

#include <string>
#include <string_view>

namespace SmtpSvc {

std::string EscapeName(std::string_view name);
// A line that may hold names escaped already, and text from outside (a
// sink's error naming a message's charset): its control characters escaped
// as EscapeName does, its backslashes kept.
std::string EscapeControls(std::string_view line);
// The name again; a backslash that starts no escape stands for itself.
std::string UnescapeName(std::string_view text);

}  // namespace SmtpSvc
