// The machine's name, behind a seam for tests.
#pragma once

#include <string>

#include "platform/win32/WinTypes.h"

namespace Platform {
// The host name as the system has it (gethostname).
std::string GetHostName();
// The fully qualified DNS name: the host name when it has a domain, else the
// resolver's canonical name for it (looked up once per process), else the
// host name alone.
std::string GetFullyQualifiedHostName();
// Test seam: a fixed host name (used as it is for both); empty restores the
// real one.
void SetHostNameForTests(const std::string& name);
}  // namespace Platform

constexpr DWORD MAX_COMPUTERNAME_LENGTH = 15;

enum COMPUTER_NAME_FORMAT {
    ComputerNameNetBIOS,
    ComputerNameDnsHostname,
    ComputerNameDnsDomain,
    ComputerNameDnsFullyQualified,
    ComputerNamePhysicalNetBIOS,
    ComputerNamePhysicalDnsHostname,
    ComputerNamePhysicalDnsDomain,
    ComputerNamePhysicalDnsFullyQualified,
};

// `size` holds the buffer's size in characters; on success it receives the
// length without terminator. A buffer too small fails with the size needed
// (terminator included) in `size` and the last error ERROR_BUFFER_OVERFLOW
// (GetComputerNameA) or ERROR_MORE_DATA (GetComputerNameExA), as Windows does.
// GetComputerNameA gives the NetBIOS form: the first label of the host name,
// upper-case, at most MAX_COMPUTERNAME_LENGTH characters.
BOOL GetComputerNameA(char* buffer, DWORD* size);
BOOL GetComputerNameExA(COMPUTER_NAME_FORMAT format, char* buffer, DWORD* size);
