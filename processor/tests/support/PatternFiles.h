// The default reply-pattern texts as the pattern files hold them once
// deciphered: the plain-text sources the sink's files are made from (UTF-8,
// one expression per line), in KV_REPLY_PATTERN_DIR.
#pragma once

#include <fstream>
#include <sstream>
#include <string>

#include "platform/win32/CodePage.h"
#include "platform/win32/CStringT.h"

namespace TestSupport {

inline CStringW ReadPatternFile(const std::string& name)
{
    std::ifstream file(std::string(KV_REPLY_PATTERN_DIR) + "/" + name, std::ios::binary);
    std::stringstream content;
    content << file.rdbuf();
    std::string bytes = content.str();
    if (bytes.rfind("\xEF\xBB\xBF", 0) == 0)
        bytes.erase(0, 3);
    return CStringW(Platform::Utf8ToUtf16(bytes));
}

}  // namespace TestSupport
