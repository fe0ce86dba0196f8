// Runs the delivery program of "KvSmtpSvc deliver ... -- PROGRAM", apart
// from whoever started us: root's terminal, descriptors and environment
// would otherwise reach a process of the service user, which any other
// process of that user may trace. The program starts in a session of its
// own with no controlling terminal, with the message on its standard input,
// pipes as its standard output and error (relayed to ours), no other
// descriptor, and DeliveryProgramEnvironment() as its whole environment.
//
// A small process of ours leads the session and waits for the program; it
// kills the whole session's group when this process dies first, since the
// mail server then delivers the message again.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace SmtpSvc {

// PATH (the system's programs), HOME, USER and LOGNAME of the user this
// process runs as, and MAIL_CONFIG, TZ and LANG where they are set.
std::vector<std::string> DeliveryProgramEnvironment();

enum class ProgramEnd { Ended, TimedOut, Failed };

// Runs `arguments` (the first is the program's path) with `input` as its
// standard input. Ended: `status` is its wait status; TimedOut: it ran past
// `timeLimit` and was killed with its group; Failed: `error` says why.
ProgramEnd RunDeliveryProgram(const std::vector<std::string>& arguments, int input, std::chrono::seconds timeLimit,
                              int& status, std::string& error);

}  // namespace SmtpSvc
