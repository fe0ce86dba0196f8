#include "sink/tests/support/ServeEach.h"

#include <gtest/gtest.h>

#include <csignal>

#include "platform/cdo/PickupFile.h"
#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"

namespace SinkTest {

Served ServeEachThenTheSample(const SampleInstallation& installation, const std::vector<std::string>& messages,
                              const std::vector<std::string>& names)
{
    SmtpSvcTest::RecordingServer nextHop;
    const std::vector<std::string> args = {"serve", "--listen=127.0.0.1:0",
                                           "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint()),
                                           "--local-domain=example.com"};
    const pid_t service = SmtpSvcTest::StartKvSmtpSvc(installation.Folder(), args);
    // The service listens on port 0, so the port it actually got is read from the installation
    // folder. The loop below sends nothing when that port is not positive.
    const int port = SmtpSvcTest::ServedPort(installation.Folder());
    EXPECT_GT(port, 0);
    SmtpSvc::NextHop client({"127.0.0.1", port});
    const Platform::PickupEnvelope envelope{"anna@example.com", {"bob@example.org"}};
    std::string error;
    for (size_t i = 0; i < messages.size() && port > 0; ++i) {
        // `names` must hold at least as many entries as `messages`.
        EXPECT_TRUE(client.Send(envelope, messages[i], error)) << names[i] << ": " << error;
        EXPECT_TRUE(client.Send(envelope, SampleMessage(), error)) << names[i] << ": " << error;
    }
    kill(service, SIGTERM);
    Served served;
    served.service = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    served.received = nextHop.Received();
    return served;
}

void ExpectEndedCleanly(const Served& served)
{
    const std::string& err = served.service.err;
    // stderr is cut to 2000 characters so that a long log does not flood the failure report.
    EXPECT_EQ(served.service.exitCode, 0) << err.substr(0, 2000);
    EXPECT_EQ(err.find("ended abnormally"), std::string::npos) << err.substr(0, 2000);
}

}  // namespace SinkTest
