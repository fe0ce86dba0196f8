/*
 * Checks and completes the addresses typed into the designer's link and picture fields.
 */
#include "htmleditor/ui/WebAddress.h"

#include <cctype>

namespace UI {

bool HasAddress(const CStringA& text)
{
    CStringA rest = text;
    rest.Replace("http://", "");
    return !rest.Trim().IsEmpty();
}

bool HasWebScheme(const CStringA& address)
{
    const std::string_view text = address.view();
    return text.starts_with("http://") || text.starts_with("https://") || text.starts_with("ftp://");
}

namespace {

// A scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
bool HasScheme(std::string_view text)
{
    if (text.empty() || !std::isalpha(static_cast<unsigned char>(text[0])))
        return false;
    for (char c : text.substr(1)) {
        if (c == ':')
            return true;
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    }
    // A text with no ':' has no scheme.
    return false;
}

}  // namespace

CStringA LinkAddress(const CStringA& address)
{
    const std::string_view text = address.view();
    if (HasScheme(text) || text.size() <= 4 || CStringA(address.Left(4)).CompareNoCase("www.") != 0)
        return address;
    return "http://" + address;
}

}  // namespace UI
