/*
 * Tests the NextHop client against two loopback servers. RecordingServer runs the service's own
 * SMTP server and keeps each message it answers with a 2xx. ScriptedNextHop replies as its Script
 * says and records MAIL commands and the messages it takes. Send reports a bool and fills an error
 * string, while Deliver returns a Result with answered, refusal, refused recipients and error.
 * Each test builds the server first, then a NextHop on its Endpoint, then checks both what the
 * client reports and what the server holds.
 */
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
    // The first message has bare line feeds, lines that are only dots, and no line end after its
    // last line.
    ASSERT_TRUE(hop.Send({"anna@example.com", {"bob@example.org", "carl@example.com"}}, message, error)) << error;
    ASSERT_TRUE(hop.Send({"", {"bob@example.org"}}, "Subject: second\r\n\r\nHi\r\n", error)) << error;
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 2u);
    EXPECT_EQ(received[0].sender, "anna@example.com");
    EXPECT_EQ(received[0].recipients, (std::vector<std::string>{"bob@example.org", "carl@example.com"}));
    // Each bare line feed arrives as CR LF and a CR LF is added after "last line". The dotted
    // lines arrive as written, so any stuffing on the wire is gone again by the time the server
    // records the transaction.
    EXPECT_EQ(received[0].data, "Subject: dots\r\n\r\n.leading dot\r\n.\r\n..\r\nlast line\r\n");
    // An empty sender is passed on as the empty reverse path.
    EXPECT_EQ(received[1].sender, "");
    EXPECT_EQ(received[1].data, "Subject: second\r\n\r\nHi\r\n");
}

TEST(NextHopTest, ARefusalOrNoServerIsAFailureThatNamesTheCause)
{
    RecordingServer server;
    NextHop hop(server.Endpoint());
    std::string error;
    // With a 451 set, RecordingServer keeps nothing and answers the message with that reply.
    server.SetReply({451, "Error: disk full"});
    EXPECT_FALSE(hop.Send({"a@example.com", {"b@example.org"}}, "Hi\r\n", error));
    // The error quotes the whole reply, code and text, and also names the endpoint tried.
    EXPECT_NE(error.find("\"451 Error: disk full\""), std::string::npos) << error;
    EXPECT_NE(error.find(SmtpSvc::FormatSmtpEndpoint(server.Endpoint())), std::string::npos) << error;
    server.SetReply({250, "Ok"});
    EXPECT_TRUE(hop.Send({"a@example.com", {"b@example.org"}}, "Hi\r\n", error)) << error;

    // A port nobody listens on: one that was free a moment ago.
    const int probe = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Binding port 0 makes the kernel pick a free port, and getsockname reads it back. Closing the
    // socket then leaves nothing listening there, so a connect is refused.
    ASSERT_EQ(bind(probe, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    getsockname(probe, reinterpret_cast<sockaddr*>(&address), &length);
    close(probe);
    NextHop nobody({"127.0.0.1", ntohs(address.sin_port)});
    const NextHop::Result result = nobody.Deliver({"a@example.com", {"b@example.org"}}, "Hi\r\n");
    EXPECT_FALSE(result.answered);
    // Code 0 in refusal means no reply refused anything; only the error text tells the cause.
    EXPECT_EQ(result.refusal.code, 0);
    EXPECT_NE(result.error.find("cannot be reached"), std::string::npos) << result.error;
}

// Each recipient is asked alone: one refused (for good or for now) costs
// the others nothing, and they get the message once, on one transaction.
// A refusal of the message itself leaves the server with nothing.
TEST(NextHopTest, EachRecipientIsAnsweredAloneAndTheOthersGetTheMessageOnce)
{
    ScriptedNextHop::Script script;
    // The first refusal spans two lines, with 550- marking a line that is followed by another.
    script.recipientReplies = {
        {"gone@example.org", "550-5.1.1 <gone@example.org>: Recipient address rejected:\r\n550 5.1.1 User unknown"},
        {"busy@example.org", "451 4.3.0 <busy@example.org>: Temporary lookup failure"}};
    ScriptedNextHop server(script);
    NextHop hop(server.Endpoint());
    const NextHop::Result result = hop.Deliver(
        {"anna@example.com", {"bob@example.org", "gone@example.org", "busy@example.org", "carl@example.org"}},
        "Hi\r\n");
    EXPECT_TRUE(result.answered) << result.error;
    ASSERT_EQ(result.refused.size(), 2u);
    EXPECT_EQ(result.refused[0].address, "gone@example.org");
    EXPECT_EQ(result.refused[0].reply.code, 550);
    // The lines' codes and separators are stripped and the texts are joined with a bare "\n".
    EXPECT_EQ(result.refused[0].reply.text, "5.1.1 <gone@example.org>: Recipient address rejected:\n5.1.1 User unknown");
    EXPECT_EQ(result.refused[1].address, "busy@example.org");
    EXPECT_EQ(result.refused[1].reply.code, 451);
    // Only the two accepted recipients are in the one transaction the server took.
    EXPECT_EQ(server.TakenRecipients(),
              (std::vector<std::vector<std::string>>{{"bob@example.org", "carl@example.org"}}));

    // Every recipient refused: answered, and nothing sent.
    const NextHop::Result none = hop.Deliver({"anna@example.com", {"gone@example.org"}}, "Hi\r\n");
    EXPECT_TRUE(none.answered);
    EXPECT_EQ(none.refused.size(), 1u);
    // The count is still one, so a Deliver whose recipients were all refused sent no message.
    EXPECT_EQ(server.Taken().size(), 1u);

    script.dataEndReply = "554 5.7.1 Error: content rejected";
    ScriptedNextHop refusing(script);
    NextHop toRefusing(refusing.Endpoint());
    const NextHop::Result refused = toRefusing.Deliver({"anna@example.com", {"bob@example.org"}}, "Hi\r\n");
    // A 5xx to the end of the data refuses the message: answered is false and refusal holds the
    // code and text. ScriptedNextHop keeps no message whose end reply does not start with '2'.
    EXPECT_FALSE(refused.answered);
    EXPECT_EQ(refused.refusal.code, 554);
    EXPECT_EQ(refused.refusal.text, "5.7.1 Error: content rejected");
    EXPECT_TRUE(refusing.Taken().empty());
}

// A server that greets with a refusal, or refuses EHLO and goes, has not
// refused the message.
TEST(NextHopTest, OnlyRepliesFromMailOnRefuseTheMessage)
{
    ScriptedNextHop::Script refusingGreeting;
    refusingGreeting.greeting = "554 5.3.2 Service not available";
    ScriptedNextHop::Script refusingEhlo;
    refusingEhlo.ehloReply = "550 5.5.1 EHLO refused";
    // With dropAfterEhlo the server closes the connection right after its refusal of EHLO.
    refusingEhlo.dropAfterEhlo = true;
    for (const auto& script : {refusingGreeting, refusingEhlo}) {
        ScriptedNextHop server(script);
        NextHop hop(server.Endpoint());
        const NextHop::Result result = hop.Deliver({"anna@example.com", {"bob@example.org"}}, "Hi\r\n");
        EXPECT_FALSE(result.answered);
        // Code 0 in refusal marks that neither greeting nor EHLO reply is reported as a refusal of
        // the message.
        EXPECT_EQ(result.refusal.code, 0) << result.refusal.text;
        EXPECT_TRUE(result.refused.empty());
    }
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
    // SIZE=4 is the byte count of "Hi\r\n". SMTPUTF8 is added only for the envelope whose sender
    // has non-ASCII bytes.
    EXPECT_EQ(offering.MailCommands(),
              (std::vector<std::string>{"MAIL FROM:<j\xC3\xB3zef@example.com> SMTPUTF8 SIZE=4",
                                        "MAIL FROM:<anna@example.com> SIZE=4"}));

    // The EHLO reply then lists ETRN in place of SMTPUTF8.
    script.offerSmtpUtf8 = false;
    ScriptedNextHop plain(script);
    NextHop toPlain(plain.Endpoint());
    EXPECT_FALSE(toPlain.Send(international, "Hi\r\n", error));
    EXPECT_NE(error.find("does not offer SMTPUTF8"), std::string::npos) << error;
    // Refusal() holds code 0 because nothing was sent, so the next hop refused nothing.
    EXPECT_EQ(toPlain.Refusal().code, 0);
    // A UTF-8 recipient waits; the others get the message.
    const NextHop::Result result =
        toPlain.Deliver({"anna@example.com", {"b\xC3\xB3" "b@example.org", "bob@example.org"}}, "Hi\r\n");
    EXPECT_TRUE(result.answered) << result.error;
    ASSERT_EQ(result.refused.size(), 1u);
    // The refusal of the UTF-8 recipient is a 4xx made by the client; the plain server never saw
    // that recipient.
    EXPECT_EQ(result.refused[0].reply.code / 100, 4);
    EXPECT_EQ(plain.TakenRecipients(), (std::vector<std::vector<std::string>>{{"bob@example.org"}}));
    for (const std::string& mail : plain.MailCommands())
        EXPECT_EQ(mail.find("SMTPUTF8"), std::string::npos) << mail;
}

// The final dot goes within the send time; the answer to it is waited for
// beyond that, as for a client's message: a late answer costs no second copy.
TEST(NextHopTest, ALateAnswerToTheFinalDotIsWaitedForAndAMessageNotSentInTimeLeavesNothing)
{
    ScriptedNextHop::Script script;
    // The first message waits 4 s before its end reply: past the 2 s send time, within the 10 s
    // command time.
    script.dataEndDelayMs = 4000;
    script.delayOnce = true;
    ScriptedNextHop server(script);
    NextHop::Timing timing;
    timing.command = std::chrono::seconds(10);
    timing.send = std::chrono::seconds(2);
    NextHop hop(server.Endpoint(), timing);
    const NextHop::Result late = hop.Deliver({"anna@example.com", {"bob@example.org"}}, "Hi\r\n");
    EXPECT_TRUE(late.answered) << late.error;
    EXPECT_TRUE(late.refused.empty());
    EXPECT_EQ(server.Taken().size(), 1u);

    // A deadline of now leaves no time to send, so the server's count stays at the one message
    // from before.
    const NextHop::Result unsent =
        hop.Deliver({"anna@example.com", {"bob@example.org"}}, "Hi\r\n", std::chrono::steady_clock::now());
    EXPECT_FALSE(unsent.answered);
    EXPECT_NE(unsent.error.find("no time was left"), std::string::npos) << unsent.error;
    EXPECT_EQ(server.Taken().size(), 1u);
}

}  // namespace
