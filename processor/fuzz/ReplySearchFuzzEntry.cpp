#include "processor/fuzz/ReplySearchFuzzEntry.h"

#include <algorithm>
#include <string>
#include <string_view>

#include "base/KvException.h"
#include "platform/win32/CodePage.h"
#include "processor/FindEndOfReply.h"
#include "processor/WideText.h"

namespace ReplySearchFuzz {

bool SearchAnswersAsTheWholeExpression(const uint8_t* data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const size_t split = std::min(bytes.find('\0'), bytes.size());
    CStringW patterns(Platform::Utf8ToUtf16(bytes.substr(0, split)));
    std::u16string body = Platform::Utf8ToUtf16(bytes.substr(std::min(split + 1, bytes.size())));
    std::erase(body, u'\0');  // the search reads up to the first zero

    // The whole text as FindEndOfReply prepares it, compiled as it stands.
    CStringW whole = patterns;
    whole.Remove(u'\r');
    whole.TrimRight(u'\n');
    if (whole.IsEmpty() || body.empty())
        return true;
    bool compiles = true;
    boost::wregex expression;
    try {
        expression.assign(WideText::ToRegexText(whole),
                          boost::regex::perl | boost::regex::icase | boost::regex::newline_alt);
    } catch (const boost::regex_error&) {
        compiles = false;
    }

    int answer = 0;
    try {
        answer = FindEndOfReply(body.c_str(), patterns);
    } catch (const Error::KvException&) {
        return true;  // refused, or gave up: nothing to compare
    }
    if (!compiles)
        return false;  // a text that does not compile was not refused
    try {
        return answer == FindFirstMatch(expression, body.c_str(), 0);
    } catch (const Error::KvException&) {
        return true;  // the whole expression gave up where the lines did not
    }
}

}  // namespace ReplySearchFuzz
