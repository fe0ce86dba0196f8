// The lines of a header as CInetMailHeader reads them: a line ends at any run
// of CR and LF (empty lines vanish, a bare CR or LF also ends a line), and a
// line that starts with a blank or a TAB continues a field.
#pragma once

#include <string_view>

#include "platform/win32/CStringT.h"

namespace HeaderLines {

// Splits off the next line of `text`; false at its end.
inline bool Next(std::string_view& text, std::string_view& line)
{
    const char* at = text.data();
    const char* const end = at + text.size();
    while (at != end && (*at == '\r' || *at == '\n'))
        ++at;
    if (at == end) {
        text = {};
        return false;
    }
    const char* lineEnd = at;
    while (lineEnd != end && *lineEnd != '\r' && *lineEnd != '\n')
        ++lineEnd;
    line = std::string_view(at, static_cast<size_t>(lineEnd - at));
    text = std::string_view(lineEnd, static_cast<size_t>(end - lineEnd));
    return true;
}

inline bool IsContinuation(std::string_view line) { return line.front() == ' ' || line.front() == '\t'; }

inline std::string_view Trim(std::string_view text)
{
    while (!text.empty() && Platform::IsAsciiSpace(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && Platform::IsAsciiSpace(text.back()))
        text.remove_suffix(1);
    return text;
}

}  // namespace HeaderLines
