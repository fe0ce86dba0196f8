// The command line of "KvSmtpSvc serve":
//
//   KvSmtpSvc serve [options]
//
//   --listen=ADDRESS:PORT     where the mail server hands mail over
//                             (default 127.0.0.1:10025)
//   --next-hop=ADDRESS:PORT   where processed mail goes: the mail server's
//                             port that does not filter it again
//                             (default 127.0.0.1:10026)
//   --local-domain=DOMAIN     a domain of this site; repeated
//   --instance=N              the virtual server whose sinks run (default 1)
//   --connections=N           clients served at a time (default: the
//                             number of processor cores)
//   --max-size=BYTES          the largest message taken (default 52428800;
//                             at least the mail server's message_size_limit)
//   --allow-peer=ADDRESS      a client address allowed besides the loopback
//                             network; repeated
//   --reply-time=SECONDS      from a message's end until its final dot is
//                             sent on to the next hop: the wait for the
//                             sink, processing and the transfer (default
//                             480; keep it below Postfix's
//                             smtp_data_done_timeout)
//   --idle-time=SECONDS       the longest silence of a client (default 300)
//   --command-time=SECONDS    to send one command line, from its first
//                             byte (default 300)
//   --session-time=SECONDS    the longest connection (default 3600)
//   --error-limit=N           commands refused before the client is
//                             disconnected (default 20)
//   --user=NAME               the user to run as; needed when started as
//                             root, which is given up before anything else
//   --pid-file=PATH           where the service writes its process id at
//                             start (before it gives up root)
//
// Each option also takes its value as the next argument.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <vector>

#include "platform/smtpsvc/serve/SmtpServer.h"

namespace SmtpSvc {

struct ServeOptions {
    SmtpEndpoint listen{"127.0.0.1", 10025};
    SmtpEndpoint nextHop{"127.0.0.1", 10026};
    std::vector<std::string> localDomains;
    int instance = 1;
    size_t connections = 0;  // 0: the number of cores
    size_t maxSize = SmtpLimits{}.maxMessageSize;
    std::vector<std::string> allowedPeers;
    std::chrono::seconds replyTime{480};
    SmtpLimits limits;  // besides maxMessageSize: the times and the error limit
    std::string user;
    std::string pidFile;
};

// False with the reason for a command line that cannot be used. `args`
// follows the command name.
bool ParseServeOptions(const std::vector<std::string>& args, ServeOptions& options, std::string& error);

}  // namespace SmtpSvc
