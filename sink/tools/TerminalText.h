// Text between a command-line tool and its terminal, in the character set
// of the user's locale (LC_CTYPE, as nl_langinfo(CODESET) names it): what
// the user types arrives in it, and what the tool prints must be in it.
// Call setlocale(LC_CTYPE, "") first.
#pragma once

#include <string>
#include <string_view>

namespace TerminalText {

// UTF-16 text for the terminal; a character its set cannot show becomes '?'.
std::string FromWide(std::u16string_view text);
// A typed argument as UTF-16; false when it is not valid in the terminal's set.
bool ToWide(std::string_view text, std::u16string& wide);

}  // namespace TerminalText
