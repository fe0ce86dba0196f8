/*
 * Supplies the machine's names to the Win32-style GetComputerName calls, from gethostname, a
 * one-time resolver lookup, or a name set for tests. GetHostName and GetFullyQualifiedHostName
 * return the test name whenever one is set. NetBiosName derives the short upper-case form from
 * GetHostName. CopyName writes any answer into the caller's buffer using the Windows size rules
 * and last-error codes.
 */
#include "platform/win32/HostName.h"

#include <netdb.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <mutex>

#include "platform/win32/WinError.h"

namespace Platform {
namespace {

std::mutex g_lock;
// Empty means no test name is set.
std::string g_testName;

std::string SystemHostName()
{
    // The buffer is zeroed and gethostname is given one byte less, so the last byte stays NUL even
    // when a truncated name comes back unterminated.
    char name[HOST_NAME_MAX + 1] = {};
    if (gethostname(name, sizeof name - 1) != 0)
        return {};
    return name;
}

// The resolver may be slow, so ask it once per process.
std::string CanonicalName(const std::string& host)
{
    static std::once_flag once;
    static std::string canonical;
    // Only the first call's `host` is looked up. Later calls get that answer, and a failed lookup
    // leaves `canonical` empty for the rest of the process.
    std::call_once(once, [&host] {
        struct addrinfo hints {};
        hints.ai_flags = AI_CANONNAME;
        hints.ai_family = AF_UNSPEC;
        struct addrinfo* result = nullptr;
        if (getaddrinfo(host.c_str(), nullptr, &hints, &result) == 0 && result) {
            if (result->ai_canonname)
                canonical = result->ai_canonname;
            freeaddrinfo(result);
        }
    });
    return canonical;
}

std::string TestName()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_testName;
}

std::string FirstLabel(const std::string& name)
{
    // With no dot, find gives npos and the whole name is returned; "build7.example.org" gives
    // "build7".
    return name.substr(0, name.find('.'));
}

BOOL CopyName(const std::string& name, char* buffer, DWORD* size, DWORD tooSmallError)
{
    if (!size) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A null buffer or a short one reports the size needed with the terminator: "HOST" with *size
    // 4 fails with *size set to 5. On success *size becomes 4, the length without the terminator.
    if (!buffer || name.size() + 1 > *size) {
        *size = static_cast<DWORD>(name.size() + 1);
        SetLastError(tooSmallError);
        return FALSE;
    }
    std::memcpy(buffer, name.c_str(), name.size() + 1);
    *size = static_cast<DWORD>(name.size());
    return TRUE;
}

std::string NetBiosName()
{
    // Example: "build-server-west.lan" has the first label "build-server-west" (17 characters),
    // which is cut to "build-server-we" and upper-cased to "BUILD-SERVER-WE". Only ASCII a to z
    // change case.
    std::string name = FirstLabel(GetHostName()).substr(0, MAX_COMPUTERNAME_LENGTH);
    for (char& c : name)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return name;
}

}  // namespace

std::string GetHostName()
{
    std::string name = TestName();
    return name.empty() ? SystemHostName() : name;
}

std::string GetFullyQualifiedHostName()
{
    std::string name = TestName();
    if (!name.empty())
        return name;
    name = SystemHostName();
    // A name that already has a dot counts as fully qualified. Only a dotless name goes to the
    // resolver, and the canonical name is used only if it has a dot.
    if (name.empty() || name.find('.') != std::string::npos)
        return name;
    const std::string canonical = CanonicalName(name);
    return canonical.find('.') != std::string::npos ? canonical : name;
}

void SetHostNameForTests(const std::string& name)
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_testName = name;
}

}  // namespace Platform

BOOL GetComputerNameA(char* buffer, DWORD* size)
{
    const std::string name = Platform::NetBiosName();
    if (name.empty()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return Platform::CopyName(name, buffer, size, ERROR_BUFFER_OVERFLOW);
}

BOOL GetComputerNameExA(COMPUTER_NAME_FORMAT format, char* buffer, DWORD* size)
{
    std::string name;
    switch (format) {
    case ComputerNameNetBIOS:
    case ComputerNamePhysicalNetBIOS: name = Platform::NetBiosName(); break;
    case ComputerNameDnsHostname:
    case ComputerNamePhysicalDnsHostname: name = Platform::FirstLabel(Platform::GetHostName()); break;
    case ComputerNameDnsDomain:
    case ComputerNamePhysicalDnsDomain: {
        const std::string full = Platform::GetFullyQualifiedHostName();
        const size_t dot = full.find('.');
        // "host.corp.lan" gives "corp.lan". Returning here skips the empty-name
        // ERROR_NOT_SUPPORTED check below.
        name = dot == std::string::npos ? std::string() : full.substr(dot + 1);
        return Platform::CopyName(name, buffer, size, ERROR_MORE_DATA);  // an empty domain is an answer
    }
    case ComputerNameDnsFullyQualified:
    case ComputerNamePhysicalDnsFullyQualified: name = Platform::GetFullyQualifiedHostName(); break;
    // An enumerator not handled above fails with ERROR_INVALID_PARAMETER.
    default: SetLastError(ERROR_INVALID_PARAMETER); return FALSE;
    }
    if (name.empty()) {
        SetLastError(ERROR_NOT_SUPPORTED);
        return FALSE;
    }
    return Platform::CopyName(name, buffer, size, ERROR_MORE_DATA);
}
