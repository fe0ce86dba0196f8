// "KvSmtpSvc serve": the SMTP service as a resident content filter of the
// mail server (options in ServeOptions.h). Mail comes in over SMTP, goes
// through the post-categorize event on the bound sinks exactly as with
// "deliver", and leaves over SMTP for the next hop, with the copies a sink
// replaced it by; whatever waits in the pickup folder goes on apart from the
// sessions (PickupDrainer). The client's MAIL and each RCPT are answered by
// the next hop (NextHopTransaction.h). The DATA command is answered with 250
// only after the next hop took every copy; with the next hop's own refusal
// when it refused the message after DATA (5xx or 4xx, as it came); and with
// 451 on any fault of ours or of the next hop, when the final dot was not
// sent within the reply time, or when the client left before the message was
// handed on, so the mail server keeps the message and tries again.
//
// The sinks stay loaded for the life of the service (the sink's own
// library cache unloads the processing library after a while without
// mail). SIGTERM or SIGINT stops it: messages being handled are answered,
// messages being received are refused with 421, and it exits with 0.
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace SmtpSvc {

// `args` follows the command name. Progress goes to `out`, problems to `err`.
int RunServe(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace SmtpSvc
