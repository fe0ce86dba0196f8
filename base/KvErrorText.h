// Texts for error codes: the system's own text of a Win32 code or HRESULT,
// and the names of the MAPI error codes.
#pragma once

#include <string>
#include <string_view>

#include "platform/win32/CStringT.h"

// The system's text for the code, with its trailing "\r\n"; empty for 0 or
// an unknown code.
CStringA GetSystemErrorText(int32_t code);

// The MAPI table's text for the code; empty for 0 or a code not in the table.
CStringA GetMapiErrorName(int32_t code);

// "<name> (0x..)." where the name is the MAPI name, or the system text when
// the table has none.
CStringA FormatMapiErrorText(int32_t code);

namespace Error {

// A text of several lines as one line of a log: each run of line breaks
// inside it becomes " - ", so that an error code does not run into the text
// after it; line breaks at either end are dropped.
std::string ToOneLine(std::string_view text);

}  // namespace Error
