// Messages sent one after another through "KvSmtpSvc serve" of a sample
// installation, each followed by the sample message, to a next hop that
// records what it gets.
#pragma once

#include <string>
#include <vector>

#include "platform/smtpsvc/serve/SmtpSession.h"
#include "sink/tests/support/SampleInstallation.h"

namespace SinkTest {

struct Served {
    SmtpSvcTest::RunResult service;  // serve's exit code and what it wrote, once stopped
    std::vector<SmtpSvc::SmtpTransaction> received;  // by the next hop, in order
};

// Sends each of `messages`, then the sample message, from Anna to Bob; a
// send that fails is a test failure named by `names[i]`. Stops the service.
Served ServeEachThenTheSample(const SampleInstallation& installation, const std::vector<std::string>& messages,
                              const std::vector<std::string>& names);

// The service stopped with exit code 0 and never reported a message whose
// processing ended abnormally.
void ExpectEndedCleanly(const Served& served);

// The same for cases with a name `what` and the bytes `message`.
template <class Case>
Served ServeEachThenTheSample(const SampleInstallation& installation, const std::vector<Case>& cases)
{
    std::vector<std::string> messages;
    std::vector<std::string> names;
    for (const Case& c : cases) {
        messages.push_back(c.message);
        names.push_back(c.what);
    }
    return ServeEachThenTheSample(installation, messages, names);
}

}  // namespace SinkTest
