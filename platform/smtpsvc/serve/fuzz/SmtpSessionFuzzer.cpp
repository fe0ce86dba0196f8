// Feeds any bytes to an SMTP session as its client's input, with small
// limits: the session may refuse them, never crash, read out of bounds or
// keep more than its limits allow.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <thread>

#include "platform/smtpsvc/serve/SmtpSession.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    int sockets[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets) != 0)
        return 0;
    SmtpSvc::SmtpLimits limits;
    limits.maxMessageSize = 4096;
    limits.maxRecipients = 4;
    limits.maxCommandLine = 128;
    limits.idleTime = std::chrono::seconds(5);
    std::thread client([&] {
        // The replies are read while the input is written, so neither side waits on a full buffer.
        std::thread replies([&] {
            char buffer[4096];
            while (read(sockets[0], buffer, sizeof buffer) > 0) {
            }
        });
        for (size_t at = 0; at < size;) {
            const ssize_t written = write(sockets[0], data + at, size - at);
            if (written <= 0)
                break;
            at += static_cast<size_t>(written);
        }
        shutdown(sockets[0], SHUT_WR);
        replies.join();
    });
    SmtpSvc::SmtpHandler handler([&](SmtpSvc::SmtpTransaction& transaction) {
        if (transaction.data.size() > limits.maxMessageSize || transaction.recipients.size() > limits.maxRecipients ||
            !transaction.clientGone)
            std::abort();
        transaction.clientGone();  // as the service asks before it hands the message on
        return SmtpSvc::SmtpReply{250, "Ok"};
    });
    // As the next hop answers: some recipients refused, with a reply of several lines.
    int open = 0;
    handler.mail = [&](const SmtpSvc::SmtpTransaction&) {
        ++open;
        return SmtpSvc::SmtpReply{250, "2.1.0 Ok"};
    };
    handler.recipient = [](const SmtpSvc::SmtpTransaction&, const std::string& recipient) {
        return recipient.empty() || recipient[0] != 'x' ? SmtpSvc::SmtpReply{250, "2.1.5 Ok"}
                                                        : SmtpSvc::SmtpReply{550, "5.1.1 first\n5.1.1 second"};
    };
    handler.end = [&] {
        if (--open < 0)
            std::abort();  // ended twice
    };
    SmtpSvc::SmtpSession(sockets[1], -1, "[127.0.0.1]", limits, handler).Run();
    if (open != 0)
        std::abort();  // a transaction that began never ended
    shutdown(sockets[1], SHUT_RDWR);
    client.join();
    close(sockets[0]);
    close(sockets[1]);
    return 0;
}
