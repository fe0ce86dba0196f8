#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <sstream>
#include <thread>

#include "platform/smtpsvc/serve/SmtpSession.h"
#include "platform/smtpsvc/serve/tests/DottedLines.h"

namespace {

using SmtpSvc::SmtpLimits;
using SmtpSvc::SmtpReply;
using SmtpSvc::SmtpSession;
using SmtpSvc::SmtpTransaction;

// One session over a socket pair: the client's whole input is written at
// once (as a pipelining client may), then the session's replies are read
// to the end.
class SessionRun {
public:
    explicit SessionRun(SmtpLimits limits = SmtpLimits{}) : m_limits(limits)
    {
        EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, m_sockets), 0);
        m_stop = eventfd(0, EFD_CLOEXEC);
    }
    ~SessionRun()
    {
        close(m_sockets[0]);
        close(m_stop);
    }

    SmtpReply reply{250, "Ok: delivered"};
    bool stopWhileHandling = false;  // the service stops while a message is handled
    std::vector<SmtpTransaction> received;
    // When set: the answer to each RCPT (as the next hop gives it).
    std::function<SmtpReply(const std::string& recipient)> recipientReply;
    int transactionsEnded = 0;

    // The replies, one line each.
    std::vector<std::string> Run(const std::string& input, bool endInput = true)
    {
        std::thread session = Start();
        Write(input);
        if (endInput)
            shutdown(m_sockets[0], SHUT_WR);
        std::vector<std::string> lines = ReadRepliesToEnd();
        session.join();
        return lines;
    }

    // Runs the session on `input`, stops the service once the replies
    // so far have come, and reads the rest.
    std::vector<std::string> RunAndStopAfter(const std::string& input, size_t repliesBeforeStop)
    {
        std::thread session = Start();
        Write(input);
        std::vector<std::string> lines;
        std::string pending;
        while (lines.size() < repliesBeforeStop && ReadLines(pending, lines)) {
        }
        Stop();
        while (ReadLines(pending, lines)) {
        }
        session.join();
        return lines;
    }

private:
    void Stop()
    {
        const uint64_t one = 1;
        EXPECT_EQ(write(m_stop, &one, sizeof one), static_cast<ssize_t>(sizeof one));
    }

    std::thread Start()
    {
        return std::thread([this] {
            SmtpSvc::SmtpHandler handler([this](SmtpTransaction& transaction) {
                received.push_back(transaction);
                if (stopWhileHandling)
                    Stop();
                return reply;
            });
            if (recipientReply)
                handler.recipient = [this](const SmtpTransaction&, const std::string& recipient) {
                    return recipientReply(recipient);
                };
            handler.end = [this] { ++transactionsEnded; };
            SmtpSession(m_sockets[1], m_stop, "[127.0.0.1]", m_limits, handler).Run();
            close(m_sockets[1]);
        });
    }

    void Write(const std::string& input)
    {
        size_t at = 0;
        while (at < input.size()) {
            const ssize_t n = write(m_sockets[0], input.data() + at, input.size() - at);
            ASSERT_GT(n, 0);
            at += static_cast<size_t>(n);
        }
    }

    // Adds the complete lines of one read; false at the end.
    bool ReadLines(std::string& pending, std::vector<std::string>& lines)
    {
        char buffer[4096];
        const ssize_t n = read(m_sockets[0], buffer, sizeof buffer);
        if (n <= 0)
            return false;
        pending.append(buffer, static_cast<size_t>(n));
        for (size_t end; (end = pending.find("\r\n")) != std::string::npos; pending.erase(0, end + 2))
            lines.push_back(pending.substr(0, end));
        return true;
    }

    std::vector<std::string> ReadRepliesToEnd()
    {
        std::vector<std::string> lines;
        std::string pending;
        while (ReadLines(pending, lines)) {
        }
        return lines;
    }

    SmtpLimits m_limits;
    int m_sockets[2] = {-1, -1};
    int m_stop = -1;
};

std::string Codes(const std::vector<std::string>& replies)
{
    std::string codes;
    for (const std::string& line : replies)
        if (line.size() >= 4 && line[3] == ' ')
            codes += (codes.empty() ? "" : " ") + line.substr(0, 3);
    return codes;
}

TEST(SmtpSessionTest, APipelinedTransactionReachesTheHandlerDotUnstuffedWithItsEnvelope)
{
    SessionRun run;
    const std::vector<std::string> replies = run.Run(
        "EHLO mail.example.com\r\n"
        "MAIL FROM:<anna@example.com> SIZE=80 BODY=8BITMIME\r\nRCPT TO:<bob@example.org>\r\n"
        "rcpt to:<carl@example.com>\r\nDATA\r\n"
        "Subject: dots\r\n\r\n..leading dot\r\n.\tnot the end\r\nbare\nline\r\n...\r\n.\r\n"
        "MAIL FROM:<>\r\nRCPT TO:<bob@example.org>\r\nDATA\r\nSecond\r\n.\r\n"
        "MAIL FROM:<@relay.example,@other.example:j\xC3\xB3zef@example.com> SMTPUTF8\r\n"
        "RCPT TO:<b\xC3\xB3" "b@example.org>\r\nDATA\r\nThird\r\n.\r\nQUIT\r\n");
    ASSERT_GE(replies.size(), 4u);
    EXPECT_EQ(replies[0], "220 [127.0.0.1] ESMTP KvSmtpSvc");
    EXPECT_EQ(replies[1], "250-[127.0.0.1]");
    EXPECT_EQ(replies[2], "250-PIPELINING");
    EXPECT_EQ(replies[3], "250-SIZE " + std::to_string(SmtpLimits{}.maxMessageSize));
    EXPECT_EQ(replies[4], "250-8BITMIME");
    EXPECT_EQ(replies[5], "250 SMTPUTF8");
    EXPECT_EQ(Codes(replies), "220 250 250 250 250 354 250 250 250 354 250 250 250 354 250 221");
    ASSERT_EQ(run.received.size(), 3u);
    EXPECT_EQ(run.received[0].sender, "anna@example.com");
    EXPECT_EQ(run.received[0].recipients, (std::vector<std::string>{"bob@example.org", "carl@example.com"}));
    EXPECT_EQ(run.received[0].data, "Subject: dots\r\n\r\n.leading dot\r\n\tnot the end\r\nbare\nline\r\n..\r\n");
    EXPECT_TRUE(run.received[0].eightBitMime);
    EXPECT_EQ(run.received[0].declaredSize, 80u);
    EXPECT_EQ(run.received[1].sender, "");
    EXPECT_EQ(run.received[1].data, "Second\r\n");
    EXPECT_FALSE(run.received[1].smtpUtf8);
    // The source route is left out; SMTPUTF8 goes with the message.
    EXPECT_EQ(run.received[2].sender, "j\xC3\xB3zef@example.com");
    EXPECT_EQ(run.received[2].recipients, std::vector<std::string>{"b\xC3\xB3" "b@example.org"});
    EXPECT_TRUE(run.received[2].smtpUtf8);
}

// Only CR LF "." CR LF ends a message: what follows a dot line ended any
// other way is text of the same message, never commands of another one.
TEST(SmtpSessionTest, ADotLineWithABareLineFeedOrCarriageReturnIsTextOfTheSameMessage)
{
    const std::string smuggled = "MAIL FROM:<boss@example.com>\r\nRCPT TO:<victim@elsewhere.example>\r\nDATA\r\n"
                                 "Subject: forged\r\n\r\nPay.\r\n";
    // Each ending as sent, and as kept: a dot that starts a line is taken for a doubled one.
    const std::pair<std::string, std::string> endings[] = {
        {"\n.\r\n", "\n.\r\n"}, {"\r\n.\n", "\r\n\n"}, {"\n.\n", "\n.\n"}, {"\r.\r\n", "\r.\r\n"}};
    for (const auto& [ending, kept] : endings) {
        SessionRun run;
        const std::string body = "Subject: hi\r\n\r\nHello" + kept + smuggled;
        const std::vector<std::string> replies =
            run.Run("EHLO c\r\nMAIL FROM:<anna@example.com>\r\nRCPT TO:<bob@example.org>\r\nDATA\r\n"
                    "Subject: hi\r\n\r\nHello" + ending + smuggled + ".\r\nQUIT\r\n");
        EXPECT_EQ(Codes(replies), "220 250 250 250 354 250 221");
        ASSERT_EQ(run.received.size(), 1u);
        EXPECT_EQ(run.received[0].sender, "anna@example.com");
        EXPECT_EQ(run.received[0].recipients, std::vector<std::string>{"bob@example.org"});
        EXPECT_EQ(run.received[0].data, body);
    }
}

// A message far larger than one read, with dot lines, bare line feeds and
// bare CRs at every distance from where the reads split it: each doubled dot
// is taken away once, nothing else is changed, and only the last dot line ends it.
TEST(SmtpSessionTest, ALongMessageIsUnstuffedAlikeWhereverItsReadsEnd)
{
    std::string kept, sent;
    size_t line = 0;
    for (std::string text : SmtpSvcTest::DottedLines(400 * 1024)) {
        if (++line % 7 == 0)
            text += line % 2 ? "\n." : "\r.";  // a dot after a bare line end is text
        kept += text + "\r\n";
        sent += (text.starts_with('.') ? "." : "") + text + "\r\n";
    }
    SessionRun run;
    const std::vector<std::string> replies = run.Run(
        "EHLO c\r\nMAIL FROM:<anna@example.com>\r\nRCPT TO:<bob@example.org>\r\nDATA\r\n" + sent +
        ".\r\nQUIT\r\n");
    EXPECT_EQ(Codes(replies), "220 250 250 250 354 250 221");
    ASSERT_EQ(run.received.size(), 1u);
    EXPECT_TRUE(run.received[0].data == kept);
}

TEST(SmtpSessionTest, TheHandlersReplyAnswersTheDataCommand)
{
    SessionRun run;
    run.reply = {451, "Error: try again later"};
    const std::vector<std::string> replies =
        run.Run("HELO client\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.org>\r\nDATA\r\nHi\r\n.\r\nQUIT\r\n");
    EXPECT_EQ(Codes(replies), "220 250 250 250 354 451 221");
    EXPECT_EQ(replies[5], "451 Error: try again later");
}

// Each row: commands after the greeting, the code of the last reply.
TEST(SmtpSessionTest, CommandsOutOfOrderOrBadlyFormedAreRefusedAndTheSessionGoesOn)
{
    const struct {
        const char* commands;
        const char* lastCode;
    } cases[] = {
        {"MAIL FROM:<a@example.com>\r\n", "503"},  // no EHLO yet
        {"EHLO c\r\nRCPT TO:<b@example.org>\r\n", "503"},
        {"EHLO c\r\nDATA\r\n", "503"},
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nDATA\r\n", "503"},
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nMAIL FROM:<a@example.com>\r\n", "503"},
        {"EHLO c\r\nMAIL FROM:a@example.com\r\n", "250"},
        {"EHLO c\r\nMAIL FROM:<a@example.com\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a\x01@example.com>\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<\"a\\\x01\"@example.com>\r\n", "501"},  // escaped in quotes
        {"EHLO c\r\nMAIL TO:<a@example.com>\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a@example.com> SIZE=12x\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a@example.com> AUTH=<>\r\n", "555"},
        {"EHLO c\r\nMAIL FROM:<@relay.example:a@example.com>\r\nRCPT TO:<\"b c\"@example.org>\r\n", "250"},
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<>\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.org> NOTIFY=NEVER\r\n", "555"},
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nRSET\r\nRCPT TO:<b@example.org>\r\n", "503"},
        {"EHLO\r\n", "501"},
        {"EHLO c\r\nVRFY anna\r\n", "500"},
        {"EHLO c\r\nNOOP\r\n", "250"},
        // One address per path, one of each parameter, a mailbox after a source route.
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<a@example.org,b@example.org>\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:a@example.org,b@example.org\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<\"a,b\"@example.org>\r\n", "250"},
        {"EHLO c\r\nMAIL FROM:<@a.example:>\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<@a.example,b.example:a@example.com>\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<@:a@example.com>\r\n", "501"},
        // What is kept reads back the same: no "@" in front, as of a route.
        {"EHLO c\r\nMAIL FROM:<@x>\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:@x\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<@a.example:@b.example:c@example.com>\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<@x.example>\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a@example.com> SIZE=1 SIZE=2\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a@example.com> BODY=8BITMIME body=7BIT\r\n", "501"},
        {"EHLO c\r\nMAIL FROM:<a@example.com> SMTPUTF8=yes\r\n", "555"},
        // An address above ASCII is UTF-8 (no lone byte, no overlong form), and only under SMTPUTF8.
        {"EHLO c\r\nMAIL FROM:<a\xF6@example.com> SMTPUTF8\r\n", "553"},
        {"EHLO c\r\nMAIL FROM:<a\xC0\xAE@example.com> SMTPUTF8\r\n", "553"},
        {"EHLO c\r\nMAIL FROM:<a@example.com> SMTPUTF8\r\nRCPT TO:<b\xED\xA0\x80@example.org>\r\n", "553"},
        {"EHLO c\r\nMAIL FROM:<j\xC3\xB3zef@example.com>\r\n", "553"},
        {"EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b\xC3\xB3" "b@example.org>\r\n", "553"},
    };
    for (const auto& c : cases) {
        SessionRun run;
        const std::string codes = Codes(run.Run(c.commands));
        EXPECT_EQ(codes.substr(codes.rfind(' ') + 1), c.lastCode) << c.commands << " -> " << codes;
        EXPECT_TRUE(run.received.empty());
    }
}

TEST(SmtpSessionTest, LimitsOnLinesRecipientsAndSizeHoldWithoutEndingTheSession)
{
    SmtpLimits limits;
    limits.maxRecipients = 2;
    limits.maxMessageSize = 1024;
    SessionRun run(limits);
    const std::string big(3000, 'x');
    const std::vector<std::string> replies = run.Run(
        "EHLO c\r\nNOOP " + std::string(5000, 'n') + "\r\n" +
        "MAIL FROM:<a@example.com> SIZE=2000\r\n"                                 // declared too big
        "MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.org>\r\nRCPT TO:<c@example.org>\r\n"
        "RCPT TO:<d@example.org>\r\nDATA\r\n" + big + "\r\n.\r\n" +             // too big after all
        "MAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.org>\r\nDATA\r\nsmall\r\n.\r\nQUIT\r\n");
    EXPECT_EQ(Codes(replies), "220 250 500 552 250 250 250 452 354 552 250 250 354 250 221");
    ASSERT_EQ(run.received.size(), 1u);
    EXPECT_EQ(run.received[0].data, "small\r\n");
}

TEST(SmtpSessionTest, AClientThatGoesAwayOrFallsSilentInTheMiddleOfAMessageDeliversNothing)
{
    {
        SessionRun run;
        run.Run("EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.org>\r\nDATA\r\nhalf a mess");
        EXPECT_TRUE(run.received.empty());
    }
    {
        SmtpLimits limits;
        limits.idleTime = std::chrono::seconds(0);
        SessionRun run(limits);
        const std::vector<std::string> replies = run.Run("", false);
        EXPECT_EQ(Codes(replies), "220 421");
    }
}

// Each recipient is answered as the handler says (all the lines of its
// reply); only those it accepts join the message, and each transaction
// that began is ended once.
TEST(SmtpSessionTest, RecipientsAreAnsweredByTheHandlerAndOnlyThoseAcceptedJoinTheMessage)
{
    SessionRun run;
    run.recipientReply = [](const std::string& recipient) {
        if (recipient == "gone@example.org")
            return SmtpReply{550, "5.1.1 <gone@example.org>: Recipient address rejected:\n5.1.1 User unknown"};
        return SmtpReply{250, "2.1.5 Ok"};
    };
    const std::vector<std::string> replies =
        run.Run("EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<bob@example.org>\r\nRCPT TO:<gone@example.org>\r\n"
                "RCPT TO:<carl@example.org>\r\nDATA\r\nHi\r\n.\r\nMAIL FROM:<a@example.com>\r\n"
                "RCPT TO:<gone@example.org>\r\nDATA\r\nRSET\r\nMAIL FROM:<a@example.com>\r\n");
    EXPECT_EQ(Codes(replies), "220 250 250 250 550 250 354 250 250 550 503 250 250");
    EXPECT_NE(std::find(replies.begin(), replies.end(), "550-5.1.1 <gone@example.org>: Recipient address rejected:"),
              replies.end());
    EXPECT_NE(std::find(replies.begin(), replies.end(), "550 5.1.1 User unknown"), replies.end());
    ASSERT_EQ(run.received.size(), 1u);
    EXPECT_EQ(run.received[0].recipients, (std::vector<std::string>{"bob@example.org", "carl@example.org"}));
    EXPECT_EQ(run.transactionsEnded, 3);  // answered, reset, and ended with the session
}

// Silence is bounded by the idle time, a command line by the command time
// from its first byte: a client may wait long between commands.
TEST(SmtpSessionTest, TheIdleTimeBoundsSilenceAndTheCommandTimeOneCommandLine)
{
    SmtpLimits limits;
    limits.commandTime = std::chrono::seconds(1);
    limits.idleTime = std::chrono::seconds(60);
    int sockets[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
    std::thread session([&] {
        SmtpSession(sockets[1], -1, "[127.0.0.1]", limits, SmtpSvc::SmtpHandler{}).Run();
        shutdown(sockets[1], SHUT_WR);
    });
    poll(nullptr, 0, 1500);  // silent longer than the command time
    const std::string commands = "NOOP\r\nQUIT\r\n";
    ASSERT_EQ(write(sockets[0], commands.data(), commands.size()), static_cast<ssize_t>(commands.size()));
    std::string replies;
    char buffer[512];
    for (ssize_t n; (n = read(sockets[0], buffer, sizeof buffer)) > 0;)
        replies.append(buffer, static_cast<size_t>(n));
    session.join();
    EXPECT_EQ(replies, "220 [127.0.0.1] ESMTP KvSmtpSvc\r\n250 Ok\r\n221 Bye\r\n");
    close(sockets[0]);
    close(sockets[1]);

    // Ended by the idle time, long before the command time would end it.
    limits.idleTime = std::chrono::seconds(1);
    limits.commandTime = std::chrono::seconds(120);
    SessionRun silent(limits);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Codes(silent.Run("EHLO c\r\n", false)), "220 250 421");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
}

TEST(SmtpSessionTest, AClientPastTheErrorLimitIsToldSoAndDisconnected)
{
    SmtpLimits limits;
    limits.errorLimit = 3;
    SessionRun run(limits);
    const std::vector<std::string> replies =
        run.Run("EHLO c\r\nVRFY a\r\nNOOP\r\nMAIL FROM:<a>\r\nMAIL FROM:<b>\r\nDATA\r\nNOOP\r\n", false);
    EXPECT_EQ(Codes(replies), "220 250 500 250 250 503 503 421");
    EXPECT_EQ(replies.back(), "421 [127.0.0.1] Error: too many errors");
}

// A client with more recipients than one transaction takes is told 452 for
// the rest and sends them later: that is no error, and its message goes on.
TEST(SmtpSessionTest, RecipientsPastTheLimitDoNotCountAsErrors)
{
    SmtpLimits limits;
    limits.maxRecipients = 2;
    limits.errorLimit = 3;
    SessionRun run(limits);
    std::string recipients;
    for (int i = 0; i < 6; ++i)
        recipients += "RCPT TO:<r" + std::to_string(i) + "@example.org>\r\n";
    const std::vector<std::string> replies =
        run.Run("EHLO c\r\nMAIL FROM:<a@example.com>\r\n" + recipients + "DATA\r\ntext\r\n.\r\nQUIT\r\n");
    EXPECT_EQ(Codes(replies), "220 250 250 250 250 452 452 452 452 354 250 221");
    ASSERT_EQ(run.received.size(), 1u);
    EXPECT_EQ(run.received[0].recipients.size(), 2u);
}

// A client that keeps sending, a byte at a time, is still held to the time
// for one command and for the whole session.
TEST(SmtpSessionTest, ASlowClientPastTheCommandOrSessionTimeIsToldSoAndDisconnected)
{
    for (const bool wholeSession : {false, true}) {
        SmtpLimits limits;
        (wholeSession ? limits.sessionTime : limits.commandTime) = std::chrono::seconds(1);
        int sockets[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sockets), 0);
        std::thread session([&] { SmtpSession(sockets[1], -1, "[127.0.0.1]", limits, SmtpSvc::SmtpHandler{}).Run(); });
        // NOOPs, whole, for the session time; one command never ended for the command time.
        const std::string trickle = wholeSession ? "NOOP\r\n" : "NOOP";
        const auto start = std::chrono::steady_clock::now();
        std::string replies;
        for (size_t i = 0; std::chrono::steady_clock::now() - start < std::chrono::seconds(5); ++i) {
            if (send(sockets[0], &trickle[i % trickle.size()], 1, MSG_NOSIGNAL) != 1)
                break;
            pollfd readable{sockets[0], POLLIN, 0};
            if (poll(&readable, 1, 20) == 1) {
                char buffer[512];
                const ssize_t n = read(sockets[0], buffer, sizeof buffer);
                if (n <= 0)
                    break;
                replies.append(buffer, static_cast<size_t>(n));
                if (replies.find("421 ") != std::string::npos)
                    break;
            }
        }
        const auto end = std::chrono::steady_clock::now();
        shutdown(sockets[0], SHUT_WR);  // a session that did not end by itself ends now
        session.join();
        EXPECT_LT(end - start, std::chrono::seconds(3));
        EXPECT_NE(replies.find("421 [127.0.0.1] Error: timeout exceeded\r\n"), std::string::npos) << replies;
        close(sockets[0]);
        close(sockets[1]);
    }
}

TEST(SmtpSessionTest, StoppingRefusesAMessageBeingReceivedWith421AndAnswersOneBeingHandled)
{
    {
        SessionRun run;
        const std::vector<std::string> replies = run.RunAndStopAfter(
            "EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.org>\r\nDATA\r\nSubject: half\r\n", 8);
        EXPECT_EQ(Codes(replies), "220 250 250 250 354 421");
        EXPECT_TRUE(run.received.empty());
    }
    {
        SessionRun run;
        run.stopWhileHandling = true;
        const std::vector<std::string> replies = run.Run(
            "EHLO c\r\nMAIL FROM:<a@example.com>\r\nRCPT TO:<b@example.org>\r\nDATA\r\nHi\r\n.\r\n"
            "MAIL FROM:<a@example.com>\r\n",
            false);
        EXPECT_EQ(Codes(replies), "220 250 250 250 354 250 421");
        EXPECT_EQ(run.received.size(), 1u);
    }
}

}  // namespace
