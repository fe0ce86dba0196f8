// "KvSmtpSvc deliver": one message (options in DeliveryOptions.h) through the
// post-categorize event and out to its target, then every message waiting in
// the pickup folder the same way. Several message files are delivered one
// after the other in the same way, with the sinks kept between them.
//
// Exit codes follow sysexits: 0 when the message was delivered, which is
// also the case when processing failed and the message went out unchanged
// (a non-zero code after delivery would make the mail server deliver it a
// second time or bounce it); 75 (temporary failure) when it could not be
// delivered, so the mail server keeps it and tries again; 64 for a wrong
// command line, 66 for a message file that cannot be read and 65 for an
// envelope the delivery program could misread. In a batch, the code of the
// first message that was not delivered.
//
// Every problem goes to standard error and to the system log (ProblemLog.h):
// behind a mail server standard error is read only when the command fails,
// and a message that went out unchanged is no failure.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace SmtpSvc {

// `args` follows the command name. Progress goes to `out`, problems to `err`.
int RunDeliver(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace SmtpSvc
