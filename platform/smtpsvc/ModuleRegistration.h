// "KvSmtpSvc register MODULE" and "KvSmtpSvc unregister MODULE": load a class
// module and call its DllRegisterServer or DllUnregisterServer, as the
// system's registration tool does. Registration first makes sure the event
// store holds this service's sources, so a sink can bind to them.
//
// Exit codes: 0 when the call succeeded, 70 when it failed (the HRESULT is
// shown), 66 when the module cannot be loaded, 64 for a wrong command line,
// 73 when the event sources cannot be written.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace SmtpSvc {

int RunModuleRegistration(const std::vector<std::string>& args, bool doRegister, std::ostream& out,
                          std::ostream& err);

}  // namespace SmtpSvc
