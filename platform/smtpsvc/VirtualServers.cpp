/*
 * Reads the virtual server numbers from the registry and names their event sources.
 * GetConfiguredVirtualServers hands the value's text to ParseVirtualServers and falls back to
 * server 1 when the key, the value or a usable number is missing.
 */
#include "platform/smtpsvc/VirtualServers.h"

#include <algorithm>
#include <climits>

#include "platform/registry/RegKey.h"

namespace SmtpSvc {

std::vector<int> ParseVirtualServers(const std::string& text)
{
    std::vector<int> numbers;
    size_t pos = 0;
    while (pos < text.size()) {
        const size_t end = text.find_first_of(" \t,;", pos);
        const std::string token = text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        pos = end == std::string::npos ? text.size() : end + 1;
        // Skips the empty tokens between adjacent separators, any token with a sign or another
        // non-digit, and tokens over 9 digits, which keeps std::stoi within int. For example, "2,
        // 1;2 x 0" gives 2 then 1.
        if (token.empty() || token.size() > 9 || token.find_first_not_of("0123456789") != std::string::npos)
            continue;
        const int number = std::stoi(token);
        if (number >= 1 && std::find(numbers.begin(), numbers.end(), number) == numbers.end())
            numbers.push_back(number);
    }
    return numbers;
}

std::vector<int> GetConfiguredVirtualServers()
{
    CRegKey key;
    CStringA text;
    std::vector<int> numbers;
    if (key.Open(HKEY_LOCAL_MACHINE, kSmtpSvcKey, KEY_READ) == ERROR_SUCCESS &&
        key.QueryStringValue(kVirtualServersValue, text) == ERROR_SUCCESS)
        numbers = ParseVirtualServers(text.str());
    if (numbers.empty())
        numbers.push_back(1);
    return numbers;
}

std::string VirtualServerSourceName(int number)
{
    return "smtpsvc " + std::to_string(number);
}

}  // namespace SmtpSvc
