// Messages built to make GMime recurse or build without end go out through
// "KvSmtpSvc deliver" and "serve" byte for byte as they came, with the
// reason, and the service goes on to the next message.

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>

#include "platform/cdo/PickupFile.h"
#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"
#include "sink/tests/support/SampleInstallation.h"

namespace {

using SmtpSvcTest::WriteFile;

std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

// The sample message with `field` in its header block.
std::string SampleWith(const std::string& field)
{
    const std::string sample = SinkTest::SampleMessage();
    return field + "\r\n" + sample;
}

// 45,000 group openings overflow the stack of GMime's address parser.
const std::string kGroups = Repeat("g:", 45000);

struct Hostile {
    const char* what;
    std::string message;
};

std::vector<Hostile> HostileMessages()
{
    const std::string sample = SinkTest::SampleMessage();
    const size_t bodyStart = sample.find("\r\n\r\n") + 4;
    std::string crOnly = sample.substr(0, bodyStart) + Repeat("Meeting at 10:00:\r\n", 23000);
    for (size_t at = 0; (at = crOnly.find("\r\n", at)) != std::string::npos;)
        crOnly.erase(at + 1, 1), ++at;
    crOnly += '\n';  // SMTP ends the message with a line break
    return {
        {"groups in To", SampleWith("To: " + kGroups)},
        {"groups in Cc", SampleWith("Cc: " + kGroups)},
        {"groups in an attached message's To",
         sample.substr(0, bodyStart - 2) + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
             "--b\r\nContent-Type: text/plain\r\n\r\n" + sample.substr(bodyStart) +
             "--b\r\nContent-Type: message/rfc822\r\n\r\nFrom: a@example.org\r\nTo: " + kGroups +
             "\r\nSubject: s\r\n\r\nText.\r\n--b--\r\n"},
        {"CR-only line ends", crOnly},
    };
}

const char kReason[] =
    "The message is left as it was: the message's address fields hold more than 1000 colons together";

TEST(HostileMessageTest, DeliverPassesEachOnUnchangedWithTheReason)
{
    SinkTest::SampleInstallation installation;
    for (const Hostile& hostile : HostileMessages()) {
        SCOPED_TRACE(hostile.what);
        WriteFile(installation.Path("hostile.eml"), hostile.message);
        std::vector<std::string> args{"deliver"};
        for (const std::string& option : SinkTest::SampleSenderOptions())
            args.push_back(option);
        args.insert(args.end(),
                    {"--recipient=bob@example.org", "--output=" + installation.Path("Output"), installation.Path("hostile.eml")});
        const auto result = installation.Run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(kReason), std::string::npos) << result.err;
        const std::vector<std::string> delivered = installation.TakeDelivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_TRUE(delivered[0] == hostile.message);
    }
}

TEST(HostileMessageTest, ServePassesEachOnUnchangedAndAnswersTheNextMessage)
{
    SinkTest::SampleInstallation installation;
    SmtpSvcTest::RecordingServer nextHop;
    std::vector<std::string> args = {"serve", "--listen=127.0.0.1:0",
                                     "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint()),
                                     "--local-domain=example.com"};
    const pid_t service = SmtpSvcTest::StartKvSmtpSvc(installation.Folder(), args);
    const int port = SmtpSvcTest::ServedPort(installation.Folder());
    ASSERT_GT(port, 0);
    SmtpSvc::NextHop client({"127.0.0.1", port});
    const Platform::PickupEnvelope envelope{"anna@example.com", {"bob@example.org"}};
    const std::vector<Hostile> hostile = HostileMessages();
    std::string error;
    for (const Hostile& message : hostile) {
        EXPECT_TRUE(client.Send(envelope, message.message, error)) << message.what << ": " << error;
        EXPECT_TRUE(client.Send(envelope, SinkTest::SampleMessage(), error)) << message.what << ": " << error;
    }
    kill(service, SIGTERM);
    const auto result = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto received = nextHop.Received();
    ASSERT_EQ(received.size(), 2 * hostile.size());
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].what);
        EXPECT_TRUE(received[2 * i].data == hostile[i].message);
        // The next message gets its footer.
        EXPECT_NE(received[2 * i + 1].data, SinkTest::SampleMessage());
    }
    size_t reasons = 0;
    for (size_t at = 0; (at = result.err.find(kReason, at)) != std::string::npos; ++at)
        ++reasons;
    EXPECT_EQ(reasons, hostile.size()) << result.err;
}

}  // namespace
