#include <gtest/gtest.h>

#include "platform/smtpsvc/serve/SmtpClient.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"
#include "platform/smtpsvc/serve/tests/ScriptedNextHop.h"

namespace {

using SmtpSvc::SmtpClient;
using SmtpSvc::SmtpReply;
using SmtpSvcTest::RecordingServer;
using SmtpSvcTest::ScriptedNextHop;

const auto kPatience = std::chrono::seconds(10);

// Connects and begins a transaction up to the 354 of DATA.
void StartMessage(SmtpClient& client)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string error;
    ASSERT_TRUE(client.Open(deadline, error)) << error;
    SmtpReply reply{0, {}};
    for (const char* command : {"MAIL FROM:<anna@example.com>", "RCPT TO:<bob@example.org>", "DATA"})
        ASSERT_TRUE(client.Command(command, reply, deadline, error)) << error;
    EXPECT_EQ(reply.code, 354);
}

TEST(SmtpClientTest, AMessageGoesWithCrLfLineEndsAndItsLeadingDotsDoubled)
{
    RecordingServer server;
    SmtpClient client(server.Endpoint());
    ASSERT_NO_FATAL_FAILURE(StartMessage(client));
    EXPECT_TRUE(client.OffersSmtpUtf8());
    EXPECT_TRUE(client.OffersEightBitMime());
    EXPECT_TRUE(client.OffersSize());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string error;
    SmtpReply reply{0, {}};
    // Lines that start with a dot, bare line feeds, a bare CR, no line end at the end.
    ASSERT_TRUE(client.SendMessage("Subject: dots\n\n.leading dot\r\n.\r\n..\nbare\rCR\r\nlast line", deadline, error))
        << error;
    ASSERT_TRUE(client.ReadReply(reply, deadline, error)) << error;
    EXPECT_EQ(reply.code, 250);
    client.Quit();
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_EQ(received[0].data, "Subject: dots\r\n\r\n.leading dot\r\n.\r\n..\r\nbare\rCR\r\nlast line\r\n");
}

TEST(SmtpClientTest, AMultiLineReplyIsReadWholeAndARefusedGreetingIsAFault)
{
    ScriptedNextHop::Script script;
    script.recipientReplies = {{"long@example.org", "550-5.1.1 first\r\n550-5.1.1 second\r\n550 5.1.1 third"}};
    ScriptedNextHop server(script);
    SmtpClient client(server.Endpoint());
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string error;
    ASSERT_TRUE(client.Open(deadline, error)) << error;
    SmtpReply reply{0, {}};
    ASSERT_TRUE(client.Command("MAIL FROM:<a@example.com>", reply, deadline, error)) << error;
    ASSERT_TRUE(client.Command("RCPT TO:<long@example.org>", reply, deadline, error)) << error;
    EXPECT_EQ(reply.code, 550);
    EXPECT_EQ(reply.text, "5.1.1 first\n5.1.1 second\n5.1.1 third");
    client.Quit();

    script.greeting = "554 5.3.2 not now";
    ScriptedNextHop refusing(script);
    SmtpClient toRefusing(refusing.Endpoint());
    EXPECT_FALSE(toRefusing.Open(deadline, error));
    EXPECT_NE(error.find("greeted with \"554 5.3.2 not now\""), std::string::npos) << error;
    EXPECT_FALSE(toRefusing.IsOpen());
}

// A message that cannot go whole by its deadline (the server reads too
// slowly) is cut off before its final dot: the server holds nothing.
TEST(SmtpClientTest, AMessageNotSentWholeByItsDeadlineLeavesTheServerWithNothing)
{
    ScriptedNextHop::Script script;
    script.readDelayMs = 1500;
    ScriptedNextHop server(script);
    SmtpClient client(server.Endpoint());
    ASSERT_NO_FATAL_FAILURE(StartMessage(client));
    std::string error;
    const std::string big(40u * 1024 * 1024, 'x');  // more than the socket buffers hold
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(client.SendMessage(big, start + std::chrono::milliseconds(300), error));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
    EXPECT_NE(error.find("no time was left"), std::string::npos) << error;
    EXPECT_FALSE(client.IsOpen());
    poll(nullptr, 0, 2000);  // the server has read what reached it
    EXPECT_TRUE(server.Taken().empty());
}

}  // namespace
