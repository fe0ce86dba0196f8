#include "processor/FindEndOfReply.h"

#include <exception>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "processor/WideText.h"

int FindEndOfReply(const char16_t* text, CStringW patterns)
{
    if (!text || *text == 0)
        return -1;
    patterns.Remove(u'\r');
    patterns.TrimRight(u'\n');
    if (patterns.IsEmpty())
        throw Error::KvExceptionText("Reply markers regex data is empty.");

    boost::wregex expression;
    try {
        expression.assign(WideText::ToRegexText(patterns),
                          boost::regex::perl | boost::regex::icase | boost::regex::newline_alt);
    } catch (const boost::regex_error& e) {
        throw Error::KvExceptionText(
            StrFormat("Failed to parse regex data. %s (%d).", e.what(), static_cast<int>(e.code())));
    }
    return FindFirstMatch(expression, text, 0);
}

int FindFirstMatch(const boost::wregex& expression, const char16_t* text, unsigned start)
{
    const std::wstring subject = WideText::ToRegexText(text);
    if (start >= subject.size())
        return -1;
    boost::wsmatch match;
    try {
        if (!boost::regex_search(subject.begin() + start, subject.end(), match, expression))
            return -1;
    } catch (const boost::regex_error& e) {
        // A pathological pattern against a long body: handled like a bad
        // pattern, so the footer goes to the end of the body.
        throw Error::KvExceptionText(
            StrFormat("Failed to search regex data. %s (%d).", e.what(), static_cast<int>(e.code())));
    } catch (const std::exception& e) {
        throw Error::KvExceptionText(StrFormat("Failed to search regex data. %s", e.what()));
    }
    if (match[0].first == match[0].second)
        return -1;
    return static_cast<int>(match[0].first - subject.begin());
}
