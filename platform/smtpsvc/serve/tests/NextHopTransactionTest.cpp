#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/smtpsvc/serve/NextHopTransaction.h"
#include "platform/smtpsvc/serve/fuzz/NextHopReplyFuzzEntry.h"
#include "platform/smtpsvc/serve/tests/ScriptedNextHop.h"

namespace {

using SmtpSvc::NextHopTransaction;
using SmtpSvc::SmtpReply;
using SmtpSvcTest::ScriptedNextHop;

using Clock = std::chrono::steady_clock;
const auto kPatience = std::chrono::seconds(30);
const Platform::PickupEnvelope kEnvelope{"anna@example.com", {"bob@example.org"}};
const std::string kMessage = "Subject: hi\r\n\r\nHi Bob.\r\n";

// A reply cut off after its first line (the next hop dropped the
// connection) or with lines of different codes is a fault of the next hop:
// the client is told 451, never the code of the reply's first line, and
// nothing is delivered. A whole refusal is passed on.
TEST(NextHopTransactionTest, OnlyAWholeReplyIsPassedOnABrokenOneIsATemporaryFault)
{
    const struct {
        const char* step;  // "MAIL", "RCPT" or "." (the end of the message)
        std::string reply;
        bool drop;
        int code;  // what the client is told; for ".", 0 stands for a fault (451 to the client)
    } cases[] = {
        {"MAIL", "550-5.1.8 first line", true, 451},
        {"MAIL", "550-5.1.8 a\r\n250 2.1.0 b", false, 451},
        {"RCPT", "550-5.1.1 first line", true, 451},
        {"RCPT", "550-5.1.1 a\r\n250 2.1.5 b", false, 451},
        {"RCPT", "550-5.1.1 a\r\n550 5.1.1 b", false, 550},
        {".", "550-5.7.1 first line", true, 0},
        {".", "550-5.7.1 a\r\n250 2.0.0 b", false, 0},
        {".", "554-5.7.1 a\r\n554 5.7.1 b", false, 554},
    };
    for (const auto& c : cases) {
        const std::string step = c.step;
        ScriptedNextHop::Script script;
        if (step == "MAIL")
            script.mailReply = c.reply;
        else if (step == "RCPT")
            script.recipientReplies = {{"bob@example.org", c.reply}};
        else
            script.dataEndReply = c.reply;
        if (c.drop)
            script.dropAfter = step;
        ScriptedNextHop nextHop(script);
        NextHopTransaction transaction(nextHop.Endpoint(), kPatience);
        const SmtpReply mail = transaction.Begin(kEnvelope.sender, {});
        SmtpReply told = mail;
        if (mail.code == 250)
            told = transaction.AddRecipient("bob@example.org");
        if (told.code == 250) {
            std::string error;
            const auto now = Clock::now();
            EXPECT_FALSE(transaction.Send(kEnvelope, kMessage, now + kPatience, now + kPatience, told, error));
        }
        EXPECT_EQ(told.code, c.code) << c.step << " " << c.reply;
        if (c.code == 451) {
            EXPECT_EQ(told.text.substr(0, 6), "4.4.2 ") << told.text;
        }
        transaction.End();
        EXPECT_TRUE(nextHop.Taken().empty()) << c.step << " " << c.reply;
    }
}

// The next hop closes the connection of a transaction opened at the
// client's MAIL while the client still sends its message (a busy mail
// server drops idle connections): the message goes on a fresh connection,
// once, rather than failing at every retry of the client.
TEST(NextHopTransactionTest, AKeptConnectionClosedWhileTheClientSendsIsReplacedOnce)
{
    ScriptedNextHop::Script script;
    script.idleCloseMs = 1000;  // the first connection only
    ScriptedNextHop nextHop(script);
    NextHopTransaction transaction(nextHop.Endpoint(), kPatience);
    EXPECT_EQ(transaction.Begin(kEnvelope.sender, {}).code, 250);
    EXPECT_EQ(transaction.AddRecipient("bob@example.org").code, 250);
    ASSERT_TRUE(nextHop.WaitForConnectionsEnded(1));
    std::string error;
    SmtpReply answer{0, {}};
    const auto now = Clock::now();
    EXPECT_TRUE(transaction.Send(kEnvelope, kMessage, now + kPatience, now + kPatience, answer, error)) << error;
    EXPECT_EQ(answer.code, 250);
    EXPECT_EQ(nextHop.Taken(), std::vector<std::string>{kMessage});
    EXPECT_EQ(nextHop.TakenRecipients(), std::vector<std::vector<std::string>>{{"bob@example.org"}});
    transaction.End();
}

// A next hop that stops reading the message: the write stops at the
// deadline, the connection is reset without the final dot, the client is
// told 451 (no answer of the next hop), and the next hop holds nothing.
TEST(NextHopTransactionTest, AWriteThatBlocksPastTheDeadlineLeavesTheNextHopWithNothing)
{
    ScriptedNextHop::Script script;
    script.readDelayMs = 60000;  // until the connection is reset
    ScriptedNextHop nextHop(script);
    NextHopTransaction transaction(nextHop.Endpoint(), kPatience);
    EXPECT_EQ(transaction.Begin(kEnvelope.sender, {}).code, 250);
    EXPECT_EQ(transaction.AddRecipient("bob@example.org").code, 250);
    std::string error;
    SmtpReply answer{0, {}};
    const std::string big(40u * 1024 * 1024, 'x');
    const auto start = Clock::now();
    EXPECT_FALSE(transaction.Send(kEnvelope, big, start + std::chrono::milliseconds(300), start + kPatience, answer,
                                  error));
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(15));
    EXPECT_EQ(answer.code, 0);
    EXPECT_NE(error.find("no time was left"), std::string::npos) << error;
    ASSERT_TRUE(nextHop.WaitForConnectionsEnded(1));
    EXPECT_TRUE(nextHop.Taken().empty());
}

// Inputs the next-hop reply fuzzer keeps (replies taken, refused whole,
// cut off, mixed, too long, a kept connection closed): the client is given
// only whole replies.
TEST(NextHopTransactionTest, KeptFuzzInputs)
{
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz-next-hop-reply")) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(NextHopReplyFuzz::ClientGetsOnlyWholeReplies(reinterpret_cast<const uint8_t*>(bytes.data()),
                                                                 bytes.size()))
            << entry.path();
    }
}

}  // namespace
