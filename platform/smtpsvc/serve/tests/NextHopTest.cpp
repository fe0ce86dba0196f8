#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"
#include "platform/smtpsvc/serve/tests/ScriptedNextHop.h"

namespace {

using SmtpSvc::NextHop;
using SmtpSvcTest::RecordingServer;
using SmtpSvcTest::ScriptedNextHop;

TEST(NextHopTest, MessagesArriveWholeWithTheirEnvelope)
{
    RecordingServer server;
    NextHop hop(server.Endpoint());
    std::string error;
    // Lines that start with a dot, bare line feeds, no line end at the end.
    const std::string message = "Subject: dots\n\n.leading dot\r\n.\r\n..\nlast line";
    ASSERT_TRUE(hop.Send({"anna@example.com", {"bob@example.org", "carl@example.com"}}, message, error)) << error;
    ASSERT_TRUE(hop.Send({"", {"bob@example.org"}}, "Subject: second\r\n\r\nHi\r\n", error)) << error;
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].sender, "anna@example.com");
    EXPECT_EQ(received[0].recipients, (std::vector<std::string>{"bob@example.org", "carl@example.com"}));
    EXPECT_EQ(received[0].data, "Subject: dots\r\n\r\n.leading dot\r\n.\r\n..\r\nlast line\r\n");
    EXPECT_EQ(received[1].sender, "");
    EXPECT_EQ(received[1].data, "Subject: second\r\n\r\nHi\r\n");
}

TEST(NextHopTest, ARefusalOrNoServerIsAFailureThatNamesTheCause)
{
    RecordingServer server;
    NextHop hop(server.Endpoint());
    std::string error;
    server.SetReply({451, "Error: disk full"});
    EXPECT_FALSE(hop.Send({"a@example.com", {"b@example.org"}}, "Hi\r\n", error));
    EXPECT_NE(error.find("451"), std::string::npos) << error;
    EXPECT_NE(error.find(SmtpSvc::FormatSmtpEndpoint(server.Endpoint())), std::string::npos) << error;
    server.SetReply({250, "Ok"});
    EXPECT_TRUE(hop.Send({"a@example.com", {"b@example.org"}}, "Hi\r\n", error)) << error;

    // A port nobody listens on: one that was free a moment ago.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    NextHop nobody({"127.0.0.1", ntohs(address.sin_port)});
    error.clear();
    EXPECT_FALSE(nobody.Send({"a@example.com", {"b@example.org"}}, "Hi\r\n", error));
    EXPECT_NE(error.find("did not take the message"), std::string::npos) << error;
}

// The server's own reply is kept for the caller to pass on; nothing is
// taken when one recipient of several is refused.
TEST(NextHopTest, TheServersRefusalOfARecipientOrTheMessageIsKeptAndNothingIsTaken)
{
    ScriptedNextHop::Script script;
    script.recipientReplies = {{"gone@example.org", "550 5.1.1 <gone@example.org>: Recipient address rejected"},
                               {"busy@example.org", "451 4.3.0 <busy@example.org>: Temporary lookup failure"}};
    ScriptedNextHop server(script);
    NextHop hop(server.Endpoint());
    std::string error;
    const struct {
        std::vector<std::string> recipients;
        int code;
        const char* text;
    } cases[] = {
        {{"bob@example.org", "gone@example.org", "carl@example.org"}, 550,
         "5.1.1 <gone@example.org>: Recipient address rejected"},
        {{"busy@example.org"}, 451, "4.3.0 <busy@example.org>: Temporary lookup failure"},
    };
    for (const auto& c : cases) {
        EXPECT_FALSE(hop.Send({"anna@example.com", c.recipients}, "Hi\r\n", error));
        EXPECT_EQ(hop.Refusal().code, c.code) << error;
        EXPECT_EQ(hop.Refusal().text, c.text);
    }
    EXPECT_TRUE(server.Taken().empty());
    EXPECT_TRUE(hop.Send({"anna@example.com", {"bob@example.org"}}, "Hi\r\n", error)) << error;
    EXPECT_EQ(server.Taken().size(), 1u);

    script.dataEndReply = "554 5.7.1 Error: content rejected";
    ScriptedNextHop refusing(script);
    NextHop toRefusing(refusing.Endpoint());
    EXPECT_FALSE(toRefusing.Send({"anna@example.com", {"bob@example.org"}}, "Hi\r\n", error));
    EXPECT_EQ(toRefusing.Refusal().code, 554);
    EXPECT_EQ(toRefusing.Refusal().text, "5.7.1 Error: content rejected");
}

// A server that greets with a refusal, or refuses EHLO and goes, has not
// refused the message; a refusal that is one is kept with all its lines.
TEST(NextHopTest, OnlyRepliesFromMailOnRefuseTheMessageAndTheyAreKeptWhole)
{
    ScriptedNextHop::Script refusingGreeting;
    refusingGreeting.greeting = "554 5.3.2 Service not available";
    ScriptedNextHop::Script refusingEhlo;
    refusingEhlo.ehloReply = "550 5.5.1 EHLO refused";
    refusingEhlo.dropAfterEhlo = true;
    std::string error;
    for (const auto& script : {refusingGreeting, refusingEhlo}) {
        ScriptedNextHop server(script);
        NextHop hop(server.Endpoint());
        EXPECT_FALSE(hop.Send({"anna@example.com", {"bob@example.org"}}, "Hi\r\n", error));
        EXPECT_EQ(hop.Refusal().code, 0) << hop.Refusal().text;
    }
    ScriptedNextHop::Script script;
    script.recipientReplies = {{"long@example.org", "550-5.1.1 <long@example.org>: rejected:\r\n550 5.1.1 User unknown"}};
    ScriptedNextHop server(script);
    NextHop hop(server.Endpoint());
    EXPECT_FALSE(hop.Send({"anna@example.com", {"long@example.org"}}, "Hi\r\n", error));
    EXPECT_EQ(hop.Refusal().code, 550);
    EXPECT_EQ(hop.Refusal().text, "5.1.1 <long@example.org>: rejected:\n5.1.1 User unknown");
}

TEST(NextHopTest, UtfEightAddressesGoWithSmtpUtf8AndNeverToAServerThatDoesNotOfferIt)
{
    const Platform::PickupEnvelope international{"j\xC3\xB3zef@example.com", {"bob@example.org"}};
    ScriptedNextHop::Script script;
    ScriptedNextHop offering(script);
    NextHop hop(offering.Endpoint());
    std::string error;
    ASSERT_TRUE(hop.Send(international, "Hi\r\n", error)) << error;
    ASSERT_TRUE(hop.Send({"anna@example.com", {"bob@example.org"}}, "Hi\r\n", error)) << error;
    EXPECT_EQ(offering.MailCommands(),
              (std::vector<std::string>{"MAIL FROM:<j\xC3\xB3zef@example.com> SIZE=4 SMTPUTF8",
                                        "MAIL FROM:<anna@example.com> SIZE=4"}));

    script.offerSmtpUtf8 = false;
    ScriptedNextHop plain(script);
    NextHop toPlain(plain.Endpoint());
    EXPECT_FALSE(toPlain.Send(international, "Hi\r\n", error));
    EXPECT_NE(error.find("does not offer SMTPUTF8"), std::string::npos) << error;
    EXPECT_EQ(toPlain.Refusal().code, 0);
    EXPECT_TRUE(toPlain.Send({"anna@example.com", {"b\xC3\xB3" "b@example.org"}}, "Hi\r\n", error) == false);
    EXPECT_TRUE(toPlain.Send({"anna@example.com", {"bob@example.org"}}, "Hi\r\n", error)) << error;
    EXPECT_EQ(plain.MailCommands(), std::vector<std::string>{"MAIL FROM:<anna@example.com> SIZE=4"});
}

TEST(NextHopTest, AMessageNotTakenByItsDeadlineIsGivenUp)
{
    ScriptedNextHop::Script script;
    script.greetingDelayMs = 1500;
    ScriptedNextHop slow(script);
    NextHop hop(slow.Endpoint());
    std::string error;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(hop.Send({"anna@example.com", {"bob@example.org"}}, "Hi\r\n", error,
                          start + std::chrono::milliseconds(300)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1200));
    EXPECT_EQ(hop.Refusal().code, 0);
    EXPECT_FALSE(hop.Send({"anna@example.com", {"bob@example.org"}}, "Hi\r\n", error, start));
    EXPECT_NE(error.find("no time was left"), std::string::npos) << error;
    EXPECT_TRUE(slow.MailCommands().empty());
}

}  // namespace
