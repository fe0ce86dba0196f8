// Where the resident service hands the pickup folder's messages on: an SMTP
// server (the mail server's port that takes mail without filtering it
// again), spoken to with libcurl. One per thread. (A client's own message
// goes on its own transaction there: NextHopTransaction.h.) Its connection is kept for the next message
// while the server takes mail, and given up after two idle seconds (as
// Postfix's own SMTP client does) or a failure.
//
// A message goes to all its recipients or to none: the first recipient the
// server refuses ends the transaction before DATA. An envelope with UTF-8
// addresses goes with SMTPUTF8, and only to a server that offers it.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

#include "platform/cdo/PickupFile.h"
#include "platform/smtpsvc/serve/SmtpServer.h"

typedef void CURL;

namespace SmtpSvc {

class NextHop {
public:
    // A message not taken within `timeLimit` is given up: the mail server
    // that handed it to us waits for our answer only so long.
    explicit NextHop(SmtpEndpoint endpoint, std::chrono::seconds timeLimit = std::chrono::seconds(300));
    ~NextHop();
    NextHop(const NextHop&) = delete;
    NextHop& operator=(const NextHop&) = delete;

    // True when the server accepted the message for every recipient; else
    // false with the reason. Lines are sent with CR LF. A message not taken
    // by `deadline` (or the time limit, if sooner) is given up.
    bool Send(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error,
              std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::time_point::max());

    // After a Send that failed: the server's reply that refused the message
    // (its sender, a recipient, or the message after DATA; all its lines);
    // code 0 when no such reply refused it (not reached, greeted or EHLO
    // refused, too slow, no SMTPUTF8 offered).
    const SmtpReply& Refusal() const { return m_refusal; }

private:
    static size_t Watch(CURL* handle, int type, char* data, size_t size, void* self);
    static int BeforeMail(void* self, char*, char*, int, int);
    void ReplyLine(std::string_view line);

    SmtpEndpoint m_endpoint;
    std::chrono::seconds m_timeLimit;
    std::string m_url;
    CURL* m_curl = nullptr;

    // What the server said on the connection in use.
    std::string m_partialLine;
    bool m_offersSmtpUtf8 = false;
    std::string m_replyText;         // the lines of the reply being read
    SmtpReply m_lastRefusal{0, {}};  // the last 4xx or 5xx reply from MAIL on
    // Of the message being sent.
    bool m_needsSmtpUtf8 = false;
    bool m_missingSmtpUtf8 = false;
    bool m_mailSent = false;
    SmtpReply m_refusal{0, {}};
};

}  // namespace SmtpSvc
