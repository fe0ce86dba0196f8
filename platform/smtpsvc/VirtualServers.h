// The virtual servers of this SMTP service: the numbers listed in the
// registry value VirtualServers (REG_SZ, e.g. "1 2", separated by blanks,
// commas or semicolons) under HKEY_LOCAL_MACHINE\Software\Karvelo\Ordanza\SmtpSvc.
// Without a usable list there is one, number 1.
#pragma once

#include <string>
#include <vector>

#include "platform/com/Unknown.h"

namespace SmtpSvc {

inline constexpr char kSmtpSvcKey[] = "Software\\Karvelo\\Ordanza\\SmtpSvc";
inline constexpr char kVirtualServersValue[] = "VirtualServers";

// In the listed order, each number once; numbers below 1 are left out.
KV_COM_API std::vector<int> GetConfiguredVirtualServers();
KV_COM_API std::vector<int> ParseVirtualServers(const std::string& text);

// "smtpsvc N": the display name of virtual server N's event source.
KV_COM_API std::string VirtualServerSourceName(int number);

}  // namespace SmtpSvc
