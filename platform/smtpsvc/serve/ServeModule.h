// "KvSmtpSvc serve" as a module of its own, KvSmtpSvcServe.so beside the
// program: only the resident service needs the SMTP client library and what
// it brings, so a delivery of one message does not load them.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace SmtpSvc {

constexpr const char* kServeModule = "KvSmtpSvcServe.so";
constexpr const char* kServeEntry = "KvSmtpSvcServe";

// The module's one export: RunServe.
using ServeEntry = int (*)(const std::vector<std::string>* args, std::ostream* out, std::ostream* err);

// Loads the module from the program's own folder and runs the service; a
// module that cannot be loaded is reported on `err` (EX_UNAVAILABLE).
int RunServeModule(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace SmtpSvc
