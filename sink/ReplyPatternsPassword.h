// The password of the reply-pattern files. It is a setting so that it is
// not fixed in the code; its default is the text the shipped files were
// made with. It is never written to a log.
#pragma once

#include <string>

namespace ReplyPatternsPassword {

// HKEY_LOCAL_MACHINE key and REG_SZ value that override the default.
inline constexpr const char* kRegistryKey = "Software\\Karvelo\\Ordanza\\EventSink";
inline constexpr const char* kRegistryValue = "ReplyPatternsPassword";

std::u16string Default();
// The registry value when it holds a non-empty string (ANSI text), else the
// default.
std::u16string Read();

}  // namespace ReplyPatternsPassword
