/*
 * Escapes names and report lines through ControlEscaper in one Pass, with Finish closing the text.
 * It also turns escaped text back into the bytes it stands for.
 */
#include "platform/smtpsvc/NameText.h"

#include "platform/smtpsvc/ControlEscaper.h"
#include "platform/win32/CStringT.h"

namespace SmtpSvc {

std::string EscapeName(std::string_view name)
{
    std::string text;
    ControlEscaper escaper;
    escaper.Pass(name, text);
    escaper.Finish(text);
    return text;
}

std::string EscapeControls(std::string_view line)
{
    std::string text;
    // KeepBackslash leaves existing backslashes alone, so names already escaped in the line are
    // not escaped twice.
    ControlEscaper escaper(ControlEscaper::KeepBackslash);
    escaper.Pass(line, text);
    escaper.Finish(text);
    return text;
}

std::string UnescapeName(std::string_view text)
{
    using Platform::HexDigitValue;
    std::string name;
    name.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // A backslash at the very end has nothing after it to escape and is copied as it is.
        if (text[i] != '\\' || i + 1 == text.size()) {
            name += text[i];
            continue;
        }
        const char next = text[i + 1];
        if (next == '\\' || next == 'n' || next == 'r' || next == 't') {
            name += next == 'n' ? '\n' : next == 'r' ? '\r' : next == 't' ? '\t' : '\\';
            ++i;
        } else if (next == 'x' && i + 3 < text.size() && HexDigitValue(text[i + 2]) >= 0 &&
                   HexDigitValue(text[i + 3]) >= 0) {
            name += static_cast<char>(HexDigitValue(text[i + 2]) * 16 + HexDigitValue(text[i + 3]));
            i += 3;
        } else {
            name += text[i];
        }
    }
    return name;
}

}  // namespace SmtpSvc
