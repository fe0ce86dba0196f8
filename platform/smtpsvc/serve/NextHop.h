// Where the resident service hands processed mail on: an SMTP server (the
// mail server's port that takes mail without filtering it again), spoken to
// with libcurl. One per thread. Its connection is kept for the next message
// while the server takes mail, and given up after two idle seconds (as
// Postfix's own SMTP client does) or a failure.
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
    // false with the reason. Lines are sent with CR LF.
    bool Send(const Platform::PickupEnvelope& envelope, std::string_view message, std::string& error);

private:
    SmtpEndpoint m_endpoint;
    std::chrono::seconds m_timeLimit;
    std::string m_url;
    CURL* m_curl = nullptr;
};

}  // namespace SmtpSvc
