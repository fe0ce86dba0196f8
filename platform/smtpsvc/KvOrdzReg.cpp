/*
 * Picks the configured virtual servers whose event-source name is among the caller's names, and
 * writes their numbers into the caller's array in configured order.
 */
#include "platform/smtpsvc/KvOrdzReg.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/smtpsvc/VirtualServers.h"

int GetSmtpInstances(const char** names, int* numbers, int* count)
{
    if (!count)
        return 0;
    // A null numbers array means no room: nothing is written and count becomes 0.
    const int capacity = numbers ? *count : 0;
    *count = 0;
    std::vector<std::string> sources;
    for (const char** name = names; name && *name; ++name)
        sources.emplace_back(*name);
    for (const int number : SmtpSvc::GetConfiguredVirtualServers()) {
        if (*count >= capacity)
            break;
        if (std::find(sources.begin(), sources.end(), SmtpSvc::VirtualServerSourceName(number)) != sources.end())
            numbers[(*count)++] = number;
    }
    return 0;
}
