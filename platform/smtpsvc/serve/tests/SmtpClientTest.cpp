#include <gtest/gtest.h>

#include "platform/smtpsvc/serve/SmtpClient.h"
#include "platform/smtpsvc/serve/tests/DottedLines.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"
#include "platform/smtpsvc/serve/tests/ScriptedNextHop.h"

namespace {

using SmtpSvc::SmtpClient;
using SmtpSvc::SmtpReply;
using SmtpSvcTest::RecordingServer;
using SmtpSvcTest::ScriptedNextHop;

const auto kPatience = std::chrono::seconds(10);

// Connects and begins a transaction with MAIL.
void StartTransaction(SmtpClient& client)
{
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string error;
    ASSERT_TRUE(client.Open(deadline, error)) << error;
    SmtpReply reply{0, {}};
    ASSERT_TRUE(client.Command("MAIL FROM:<anna@example.com>", reply, deadline, error)) << error;
    EXPECT_EQ(reply.code, 250);
}

// The same up to the 354 of DATA.
void StartMessage(SmtpClient& client)
{
    ASSERT_NO_FATAL_FAILURE(StartTransaction(client));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string error;
    SmtpReply reply{0, {}};
    for (const char* command : {"RCPT TO:<bob@example.org>", "DATA"})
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

// Lines longer than a piece of what is sent go in several pieces: a dot is
// doubled at the start of a line only, never where a piece starts inside one.
TEST(SmtpClientTest, LongLinesGoInPiecesWithTheirDotsDoubledOnlyAtTheStartOfALine)
{
    RecordingServer server;
    SmtpClient client(server.Endpoint());
    ASSERT_NO_FATAL_FAILURE(StartMessage(client));
    const std::string a(64 * 1024, 'a'), b(100000, 'b');
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string error;
    SmtpReply reply{0, {}};
    ASSERT_TRUE(client.SendMessage(a + ".mid\n.start\n" + b + "\r\n..two\r" + a + "\n", deadline, error)) << error;
    ASSERT_TRUE(client.ReadReply(reply, deadline, error)) << error;
    EXPECT_EQ(reply.code, 250);
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].data == a + ".mid\r\n.start\r\n" + b + "\r\n..two\r" + a + "\r\n");
}

// A message of many pieces, with lines that start with a dot, bare line
// feeds and bare CRs at every distance from where a piece ends: the server
// reads it back as it was, each bare line feed made CR LF.
TEST(SmtpClientTest, AMessageOfManyPiecesReadsBackAsItWasWhereverAPieceEnds)
{
    std::string message, expected;
    size_t line = 0;
    for (std::string text : SmtpSvcTest::DottedLines(300 * 1024)) {
        const bool bare = ++line % 5 == 0;
        if (line % 11 == 0 && !bare)
            text += ".\r";
        message += text + (bare ? "\n" : "\r\n");
        expected += text + "\r\n";
    }
    RecordingServer server;
    SmtpClient client(server.Endpoint());
    ASSERT_NO_FATAL_FAILURE(StartMessage(client));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string error;
    SmtpReply reply{0, {}};
    ASSERT_TRUE(client.SendMessage(message, deadline, error)) << error;
    ASSERT_TRUE(client.ReadReply(reply, deadline, error)) << error;
    EXPECT_EQ(reply.code, 250);
    const auto received = server.Received();
    ASSERT_EQ(received.size(), 1u);
    EXPECT_TRUE(received[0].data == expected);
}

TEST(SmtpClientTest, AMultiLineReplyIsReadWholeAndARefusedGreetingIsAFault)
{
    ScriptedNextHop::Script script;
    script.recipientReplies = {{"long@example.org", "550-5.1.1 first\r\n550-5.1.1 second\r\n550 5.1.1 third"}};
    ScriptedNextHop server(script);
    SmtpClient client(server.Endpoint());
    ASSERT_NO_FATAL_FAILURE(StartTransaction(client));
    const auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string error;
    SmtpReply reply{0, {}};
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

    // A greeting that does not come: all the server's processes for the
    // port are busy, and the error says where to look.
    script.greeting = "220 next.example ESMTP";
    script.greetingDelayMs = 8000;  // far past the client's second, also on a loaded machine
    ScriptedNextHop busy(script);
    SmtpClient toBusy(busy.Endpoint());
    EXPECT_FALSE(toBusy.Open(std::chrono::steady_clock::now() + std::chrono::seconds(1), error));
    EXPECT_NE(error.find("did not greet in time: every process of its port may be busy (its process limit must be at "
                         "least serve's --connections and one more)"),
              std::string::npos)
        << error;
}

// A message that cannot go whole by its deadline (the server stops reading,
// or reads too slowly) is cut off before its final dot, however far its
// write has come: the server holds nothing. The message is one line of
// 40 MB, more than the socket buffers hold, sent in pieces.
TEST(SmtpClientTest, AMessageNotSentWholeByItsDeadlineLeavesTheServerWithNothing)
{
    ScriptedNextHop::Script stopped;
    stopped.readDelayMs = 60000;  // until the connection is reset
    ScriptedNextHop::Script slow;
    slow.slowReading = true;
    const std::string big(40u * 1024 * 1024, 'x');
    for (const auto& script : {stopped, slow}) {
        ScriptedNextHop server(script);
        SmtpClient client(server.Endpoint());
        ASSERT_NO_FATAL_FAILURE(StartMessage(client));
        std::string error;
        const auto start = std::chrono::steady_clock::now();
        EXPECT_FALSE(client.SendMessage(big, start + std::chrono::milliseconds(300), error));
        // Well before the server would have read it all (50 s when slow).
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(15));
        EXPECT_NE(error.find("no time was left"), std::string::npos) << error;
        EXPECT_FALSE(client.IsOpen());
        ASSERT_TRUE(server.WaitForConnectionsEnded(1));
        EXPECT_TRUE(server.Taken().empty());
    }
}

// A reply counts only when it is whole: one cut off after its first line,
// with lines of different codes or a line that is no reply line is a
// failure that leaves no code. A line longer than a reply line may be is
// cut (not inside a UTF-8 character), keeping its codes; one beyond any
// reason is a failure.
TEST(SmtpClientTest, OnlyAWholeReplyCountsAndItsLinesAreCutToTheLengthOfAReplyLine)
{
    const std::string longText = "5.1.1 " + std::string(1000, 'x');
    std::string accents;
    for (int i = 0; i < 400; ++i)
        accents += "\xC3\xA9";  // two bytes each
    const struct {
        std::string reply;  // to RCPT
        bool drop;          // the connection dropped after it
        int code;           // 0: no reply was taken
        std::string text;
    } cases[] = {
        {"550-5.1.1 first line", true, 0, ""},
        {"550-5.1.1 a\r\n250 2.1.5 b", false, 0, ""},
        {"550-5.1.1 a\r\n55 b", false, 0, ""},
        {"550-5.1.1 a\r\n550 5.1.1 b", true, 550, "5.1.1 a\n5.1.1 b"},
        {"550 " + longText, false, 550, longText.substr(0, 506)},
        {"550 5.1.1 x" + accents, false, 550, "5.1.1 x" + accents.substr(0, 498)},
        {"550 " + std::string(100000, 'x'), false, 0, ""},
    };
    for (const auto& c : cases) {
        ScriptedNextHop::Script script;
        script.recipientReplies = {{"bob@example.org", c.reply}};
        if (c.drop)
            script.dropAfter = "RCPT";
        ScriptedNextHop server(script);
        SmtpClient client(server.Endpoint());
        ASSERT_NO_FATAL_FAILURE(StartTransaction(client));
        const auto deadline = std::chrono::steady_clock::now() + kPatience;
        std::string error;
        SmtpReply reply{0, {}};
        EXPECT_EQ(client.Command("RCPT TO:<bob@example.org>", reply, deadline, error), c.code != 0)
            << c.reply.substr(0, 40);
        EXPECT_EQ(reply.code, c.code) << c.reply.substr(0, 40);
        EXPECT_EQ(reply.text, c.text) << c.reply.substr(0, 40);
        EXPECT_EQ(client.IsOpen(), c.code != 0);  // a failed reply ends the connection
    }
}

}  // namespace
