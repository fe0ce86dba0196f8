// Lines for messages that span many reads or pieces: of every length up to
// 96 bytes, a third of them starting with one or two dots.
#pragma once

#include <string>
#include <vector>

namespace SmtpSvcTest {

inline std::vector<std::string> DottedLines(size_t bytes)
{
    std::vector<std::string> lines;
    for (size_t line = 0, total = 0; total < bytes; ++line) {
        std::string text(line % 97, static_cast<char>('a' + line % 26));
        if (line % 3 == 0)
            text.insert(0, line % 2 ? "." : "..");
        total += text.size() + 2;
        lines.push_back(std::move(text));
    }
    return lines;
}

}  // namespace SmtpSvcTest
