#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <future>
#include <map>
#include <csignal>
#include <set>
#include <sstream>

#include "platform/cdo/PickupFile.h"
#include "platform/eventlog/EventLog.h"
#include "platform/smtpsvc/DeliverCommand.h"
#include "platform/smtpsvc/tests/support/TemporaryRegistryTest.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/Module.h"

namespace {

using SmtpSvcTest::FinishKvSmtpSvc;
using SmtpSvcTest::ListFolder;
using SmtpSvcTest::ReadFile;
using SmtpSvcTest::ReadOnlyFile;
using SmtpSvcTest::StartKvSmtpSvc;
using SmtpSvcTest::TestInstallation;
using SmtpSvcTest::WriteFile;

const std::string kMessage = "From: anna@example.com\nTo: bob@outside.org\nSubject: Hello\n\nHi Bob.\n";
const std::string kEnvelope = "x-sender: <anna@example.com>\r\nx-receiver: <bob@outside.org>\r\n";

const std::vector<std::string> kEnvelopeArgs = {"--sender=anna@example.com", "--recipient=bob@outside.org",
                                                "--local-domain=example.com"};

std::vector<std::string> With(std::vector<std::string> args, const std::vector<std::string>& more)
{
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

// A Pickup folder of the service user's, as the README's install makes it.
std::string MakeServicePickup(TestInstallation& installation)
{
    const std::string pickup = installation.Path("Pickup");
    EXPECT_EQ(mkdir(pickup.c_str(), 0770), 0);
    EXPECT_EQ(chown(pickup.c_str(), SmtpSvcTest::kServiceUser.uid, SmtpSvcTest::kServiceUser.gid), 0);
    return pickup;
}

TEST(KvSmtpSvcDeliverTest, WithoutSinksTheMessageGoesOutAsItCame)
{
    TestInstallation installation;
    const auto result = installation.Run(With({"deliver"}, kEnvelopeArgs),
                                         kMessage);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("no sink is bound on virtual server 1"), std::string::npos) << result.err;
    EXPECT_EQ(ReadOnlyFile(installation.Path("Output")), kEnvelope + kMessage);
}

TEST(KvSmtpSvcDeliverTest, ABindingStoreThatCannotBeReadStillLetsTheMessageThrough)
{
    TestInstallation installation;
    WriteFile(installation.Path("registry.reg"), "this is no registry\n");
    const auto result = installation.Run(With({"deliver"}, kEnvelopeArgs), kMessage);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("The bindings cannot be read"), std::string::npos) << result.err;
    EXPECT_EQ(ReadOnlyFile(installation.Path("Output")), kEnvelope + kMessage);
}

TEST(KvSmtpSvcDeliverTest, AProgramGetsTheSameMessageAndTheEnvelopeAsArguments)
{
    TestInstallation installation;
    WriteFile(installation.Path("message.eml"), kMessage);
    const std::string recorded = installation.Path("recorded");
    WriteFile(recorded + "/.keep", "");
    const auto result = installation.Run(With(With({"deliver"}, kEnvelopeArgs),
                                              {"--recipient=carl@example.com", "message.eml", "--", "/bin/sh",
                                               KV_TEST_SOURCE_DIR "/data/record-delivery.sh", recorded, "-G", "-i",
                                               "-f", "%sender%", "--", "%recipients%"}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(recorded + "/message.eml"), kMessage);
    EXPECT_EQ(ReadFile(recorded + "/args.txt"), "-G\n-i\n-f\nanna@example.com\n--\nbob@outside.org\ncarl@example.com\n");
    EXPECT_TRUE(ListFolder(installation.Path("Output")).empty());
}

// A relative --output names a folder of the current one (the installation
// folder here), made when missing.
TEST(KvSmtpSvcDeliverTest, ARelativeOutputFolderLiesInTheCurrentFolder)
{
    TestInstallation installation;
    for (const std::string folder : {"out", "mail/out"}) {
        SCOPED_TRACE(folder);
        const auto result = installation.Run(With(With({"deliver"}, kEnvelopeArgs), {"--output=" + folder}), kMessage);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ListFolder(installation.Path(folder)).size(), 1u);
    }
}

TEST(KvSmtpSvcDeliverTest, WhatCannotBeDeliveredIsLeftToTheMailServer)
{
    TestInstallation installation;
    // The program fails: a temporary failure, so the mail server keeps the message.
    auto result = installation.Run(With(With({"deliver"}, kEnvelopeArgs), {"--", "/bin/false"}), kMessage);
    EXPECT_EQ(result.exitCode, 75);
    EXPECT_NE(result.err.find("was not delivered"), std::string::npos) << result.err;
    // A program without its path, or no sender, could never be delivered
    // to: a wrong command line, not a failure for the mail server to retry.
    result = installation.Run(With(With({"deliver"}, kEnvelopeArgs), {"--", "no-path-sendmail"}), kMessage);
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("must be given with its path"), std::string::npos) << result.err;
    result = installation.Run({"deliver", "--recipient=bob@outside.org", "--", "/bin/true"}, kMessage);
    EXPECT_EQ(result.exitCode, 64);
    EXPECT_NE(result.err.find("no sender (--sender; \"--sender=\" for the null sender of a bounce)"),
              std::string::npos)
        << result.err;
    // A folder that cannot be made.
    WriteFile(installation.Path("blocked"), "a file");
    result = installation.Run(With(With({"deliver"}, kEnvelopeArgs), {"--output=blocked/sub"}), kMessage);
    EXPECT_EQ(result.exitCode, 75);

    EXPECT_EQ(installation.Run(With(With({"deliver"}, kEnvelopeArgs), {"missing.eml"})).exitCode, 66);
    EXPECT_EQ(installation.Run({"deliver", "--sender=anna@example.com"}).exitCode, 64);
    EXPECT_EQ(
        installation.Run({"deliver", "--sender=", "--recipient=-x@y.org", "--", "/bin/true", "%recipients%"}).exitCode,
        65);
    EXPECT_TRUE(ListFolder(installation.Path("Output")).empty());
}

// The messages the sendmail stand-in queued, in no order.
std::vector<std::string> QueuedMessages(const std::string& folder)
{
    std::vector<std::string> messages;
    for (const std::string& name : ListFolder(folder))
        if (name.rfind("queued.", 0) == 0)
            messages.push_back(ReadFile(folder + "/" + name));
    return messages;
}

// Lets the stand-in behind `gate` go on, when it still runs, and waits for
// its end (`process`: a pid file descriptor).
void OpenGateAndWait(const std::string& gate, int process)
{
    pollfd ended{process, POLLIN, 0};
    while (poll(&ended, 1, 0) == 0) {
        const int go = open((gate + ".go").c_str(), O_WRONLY | O_NONBLOCK);
        if (go >= 0) {
            EXPECT_EQ(write(go, "go\n", 3), 3);
            close(go);
            poll(&ended, 1, -1);
            break;
        }
        poll(&ended, 1, 10);  // not at the gate yet
    }
    close(process);
}

// sendmail takes the end of its input for the end of the message. When the
// process that feeds it dies, the mail server delivers the message again, so
// nothing of it may have gone out: not a part, not a whole copy.
TEST(KvSmtpSvcDeliverTest, AProcessKilledWhileTheProgramReadsTheMessageDeliversNothingOfIt)
{
    TestInstallation installation;
    const std::string queued = installation.Path("queued");
    const std::string gate = installation.Path("gate");
    WriteFile(queued + "/.keep", "");
    ASSERT_EQ(mkfifo(gate.c_str(), 0600), 0);
    ASSERT_EQ(mkfifo((gate + ".go").c_str(), 0600), 0);
    // Far more than a pipe holds.
    std::string message = kMessage;
    while (message.size() < 1024 * 1024)
        message += "A line of the body that makes the message long enough.\n";
    const std::vector<std::string> program = {"--", "/bin/sh", KV_TEST_SOURCE_DIR "/data/sendmail-stand-in.sh", queued};

    const pid_t delivering =
        StartKvSmtpSvc(installation.Folder(), With(With(With({"deliver"}, kEnvelopeArgs), program), {gate}), message);
    const pid_t reading = std::stoi(ReadFile(gate));  // the stand-in has read the first kilobyte
    const int readingEnd = static_cast<int>(syscall(SYS_pidfd_open, reading, 0));
    ASSERT_GE(readingEnd, 0);
    ASSERT_EQ(kill(delivering, SIGKILL), 0);
    FinishKvSmtpSvc(installation.Folder(), delivering);
    OpenGateAndWait(gate, readingEnd);
    EXPECT_EQ(QueuedMessages(queued).size(), 0u);

    // The mail server's next try.
    const auto result = installation.Run(With(With({"deliver"}, kEnvelopeArgs), program), message);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> messages = QueuedMessages(queued);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_TRUE(messages[0] == message) << messages[0].size() << " bytes of " << message.size();
}

bool HasEnded(pid_t process)
{
    const std::string stat = ReadFile("/proc/" + std::to_string(process) + "/stat");
    const size_t name = stat.rfind(')');
    return name == std::string::npos || stat.compare(name, 3, ") Z") == 0;
}

// A delivery program's time limit of one second.
void GiveDeliveryOneSecond(const TestInstallation& installation)
{
    WriteFile(installation.Path("registry.reg"),
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza\\SmtpSvc]\n"
              "\"DeliveryTimeLimit\"=dword:00000001\n");
}

TEST(KvSmtpSvcDeliverTest, AProgramPastItsTimeLimitIsStoppedWithWhatItStartedAndTheMessageIsLeftToTheMailServer)
{
    TestInstallation installation;
    GiveDeliveryOneSecond(installation);
    // A program that never ends, with a child of its own.
    const auto result = installation.Run(
        With(With({"deliver"}, kEnvelopeArgs), {"--", "/bin/sh", "-c", "sleep 600 & echo $! > child.pid; wait"}),
        kMessage);
    EXPECT_EQ(result.exitCode, 75);
    EXPECT_NE(result.err.find("\"/bin/sh\" did not end within 1 s and was stopped"), std::string::npos) << result.err;
    EXPECT_TRUE(HasEnded(std::stoi(ReadFile(installation.Path("child.pid")))));
}

// The time limit holds whatever KvSmtpSvc's own output is: here a FIFO that
// nobody reads, which takes 64 KB of the program's lines and no more.
TEST(KvSmtpSvcDeliverTest, TheTimeLimitHoldsWhenNobodyReadsTheOutput)
{
    const struct {
        const char* program;
        int exitCode;
    } cases[] = {
        {"cat >/dev/null; while :; do echo 'a line of output that nobody reads'; done", 75},  // never ends
        {"cat >/dev/null; head -c 1000000 /dev/zero", 0},  // ends, its output unread
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.program);
        TestInstallation installation;
        GiveDeliveryOneSecond(installation);
        WriteFile(installation.Path("message.eml"), kMessage);
        WriteFile(installation.Path("unread-output.sh"),
                  "#!/bin/sh\nmkfifo unread && exec 3<>unread && exec ./KvSmtpSvc \"$@\" >unread\n");
        ASSERT_EQ(chmod(installation.Path("unread-output.sh").c_str(), 0755), 0);
        const pid_t process = SmtpSvcTest::StartInstalledProgram(
            installation.Folder(), "unread-output.sh",
            With(With({"deliver"}, kEnvelopeArgs), {"message.eml", "--", "/bin/sh", "-c", c.program}));
        // Far past the limit, even on a loaded machine; a relay that waits
        // on the output runs until it is killed.
        const auto result = SmtpSvcTest::FinishKvSmtpSvcWithin(installation.Folder(), process, std::chrono::seconds(120));
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
    }
}

// The time limit holds on a terminal (a pseudo-terminal the test makes)
// whether it is read or not, also while the program writes without a pause
// (three writers keep its pipe full, their controls shown escaped), and
// into a regular file, which gets 1 MB of the program's lines at most.
TEST(KvSmtpSvcDeliverTest, TheTimeLimitHoldsOnATerminalReadOrNotAndIntoAFile)
{
    enum class Output { ReadTerminal, UnreadTerminal, File };
    const std::string flood = "cat >/dev/null; l=\"$(printf '\\033[2J\\233')\"; yes \"$l\" & yes \"$l\" & exec yes \"$l\"";
    const struct {
        const char* what;
        Output output;
        std::string program;
        int exitCode;
    } cases[] = {
        {"a terminal that is read", Output::ReadTerminal, flood, 75},
        {"a terminal nobody reads", Output::UnreadTerminal, flood, 75},
        {"a terminal nobody reads, a program that ends", Output::UnreadTerminal,
         "cat >/dev/null; head -c 1000000 /dev/zero", 0},
        {"a file", Output::File, "cat >/dev/null; head -c 20000000 /dev/zero; exec sleep 600", 75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestInstallation installation;
        GiveDeliveryOneSecond(installation);
        const std::vector<std::string> args =
            With(With({"deliver"}, kEnvelopeArgs), {"--", "/bin/sh", "-c", c.program});
        if (c.output == Output::File) {
            const pid_t process = StartKvSmtpSvc(installation.Folder(), args, kMessage);
            const auto result = SmtpSvcTest::FinishKvSmtpSvcWithin(installation.Folder(), process, std::chrono::seconds(120));
            EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
            EXPECT_LE(result.out.size(), size_t{1} << 20);
            continue;
        }
        const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        ASSERT_EQ(grantpt(terminal), 0);
        ASSERT_EQ(unlockpt(terminal), 0);
        const pid_t process =
            SmtpSvcTest::StartKvSmtpSvcOnTerminal(installation.Folder(), args, kMessage, ptsname(terminal));
        // Read until every copy of the terminal's other side is closed (EIO).
        std::future<std::string> shown = std::async(std::launch::async, [&] {
            std::string seen;
            char buffer[65536];
            for (ssize_t got; c.output == Output::ReadTerminal && (got = read(terminal, buffer, sizeof buffer)) > 0;)
                if (seen.size() < 4096)
                    seen.append(buffer, static_cast<size_t>(got));
            return seen;
        });
        // Far past the limit, even on a loaded machine; a relay that waits
        // on the terminal, or reads on while the program writes, runs until
        // it is killed.
        const auto result = SmtpSvcTest::FinishKvSmtpSvcWithin(installation.Folder(), process, std::chrono::seconds(120));
        EXPECT_EQ(result.exitCode, c.exitCode);
        const std::string seen = shown.get();
        close(terminal);
        if (c.output == Output::ReadTerminal) {
            EXPECT_NE(seen.find("\\x1b[2J\\x9b"), std::string::npos) << seen;
            EXPECT_EQ(seen.find('\x1b'), std::string::npos) << seen;
        }
    }
}

// A wrapper script that hands the message to a process of its own (as one
// around sendmail does): killed with KvSmtpSvc, it delivers nothing, since
// the mail server delivers the message again.
TEST(KvSmtpSvcDeliverTest, WhatTheProgramStartedEndsWithAKilledService)
{
    TestInstallation installation;
    const pid_t delivering = StartKvSmtpSvc(
        installation.Folder(),
        With(With({"deliver"}, kEnvelopeArgs),
             {"--", "/bin/sh", "-c",
              "(sleep 1; cat > delivered) & echo $! > child.pid.new; mv child.pid.new child.pid; wait"}),
        kMessage);
    const std::string childPid = installation.Path("child.pid");
    for (int i = 0; i < 500 && access(childPid.c_str(), F_OK) != 0; ++i)
        usleep(10000);
    ASSERT_EQ(kill(delivering, SIGKILL), 0);
    FinishKvSmtpSvc(installation.Folder(), delivering);
    const pid_t child = std::stoi(ReadFile(childPid));
    for (int i = 0; i < 300 && !HasEnded(child); ++i)
        usleep(10000);
    EXPECT_TRUE(HasEnded(child));
    EXPECT_NE(access(installation.Path("delivered").c_str(), F_OK), 0) << "a copy went out";
}

// What KvSmtpSvc `args` writes to a terminal it has as standard output
// and error, read until it ended.
std::string RunOnATerminal(const TestInstallation& installation, const std::vector<std::string>& args,
                           const std::string& input)
{
    const int terminal = posix_openpt(O_RDWR | O_NOCTTY);
    EXPECT_GE(terminal, 0);
    if (terminal < 0 || grantpt(terminal) != 0 || unlockpt(terminal) != 0)
        return std::string();
    const pid_t child = SmtpSvcTest::StartKvSmtpSvcOnTerminal(installation.Folder(), args, input, ptsname(terminal));
    std::string shown;
    char buffer[4096];
    // Read until every copy of the terminal's other side is closed (EIO).
    for (pollfd watch{terminal, POLLIN, 0}; poll(&watch, 1, 120000) > 0;) {
        const ssize_t got = read(terminal, buffer, sizeof buffer);
        if (got <= 0)
            break;
        shown.append(buffer, static_cast<size_t>(got));
    }
    close(terminal);
    int status = 0;
    EXPECT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << shown;
    return shown;
}

// The delivery program is a process of the service user: on root's terminal
// what it writes must not move the cursor, clear the screen, set the title
// or ask the terminal to answer. Each of its controls is shown escaped, on
// standard output and on standard error; into a pipe it goes as it came.
TEST(KvSmtpSvcDeliverTest, TheControlsOfTheProgramsOutputAreShownEscapedOnATerminal)
{
    TestInstallation installation;
    const std::string script =
        "cat >/dev/null; printf 'out\\033[2J\\302\\2336n\\233c\\177 \\342\\202\\254\\n';"
        " printf 'err\\033]0;title\\007\\r\\n' >&2";
    const std::vector<std::string> args = With(With({"deliver"}, kEnvelopeArgs), {"--", "/bin/sh", "-c", script});
    const std::string shown = RunOnATerminal(installation, args, kMessage);
    EXPECT_NE(shown.find("out\\x1b[2J\\xc2\\x9b6n\\x9bc\\x7f \xe2\x82\xac"), std::string::npos) << shown;
    EXPECT_NE(shown.find("err\\x1b]0;title\\x07\\r"), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
    EXPECT_EQ(shown.find('\x9b'), std::string::npos) << shown;

    const auto piped = installation.Run(args, kMessage);
    EXPECT_EQ(piped.exitCode, 0) << piped.err;
    EXPECT_NE(piped.out.find("out\x1b[2J\xc2\x9b" "6n\x9b" "c\x7f \xe2\x82\xac\n"), std::string::npos) << piped.out;
    EXPECT_NE(piped.err.find("err\x1b]0;title\x07\r\n"), std::string::npos) << piped.err;
}

TEST(KvSmtpSvcDeliverTest, ABatchDeliversEveryFileItCanAndReportsTheFirstFailure)
{
    TestInstallation installation;
    WriteFile(installation.Path("a.eml"), kMessage);
    WriteFile(installation.Path("c.eml"), kMessage + "Third.\n");
    const auto result = installation.Run(With(With({"deliver"}, kEnvelopeArgs), {"a.eml", "missing.eml", "c.eml"}));
    EXPECT_EQ(result.exitCode, 66) << result.err;
    const std::vector<std::string> delivered = ListFolder(installation.Path("Output"));
    ASSERT_EQ(delivered.size(), 2u);
    std::vector<std::string> contents;
    for (const std::string& name : delivered)
        contents.push_back(ReadFile(installation.Path("Output/" + name)));
    std::sort(contents.begin(), contents.end());
    EXPECT_EQ(contents, (std::vector<std::string>{kEnvelope + kMessage, kEnvelope + kMessage + "Third.\n"}));
    EXPECT_NE(result.err.find("missing.eml"), std::string::npos) << result.err;
}

// Behind a mail server only the system log shows that a message went out
// unprocessed: the exit code is 0 then.
class DeliverSystemLogTest : public SmtpSvcTest::TemporaryRegistryTest {
protected:
    void SetUp() override
    {
        TemporaryRegistryTest::SetUp();
        Platform::SetModuleFolderForTests(m_folder);  // the pickup folder goes there
        m_previousHook = Platform::SetEventReportHookForTests(
            [this](const Platform::ReportedEvent& event) { m_events.push_back(event); });
        WriteFile(m_folder + "/message.eml", kMessage);
    }
    void TearDown() override
    {
        Platform::SetEventReportHookForTests(m_previousHook);
        Platform::SetModuleFolderForTests("");
        TemporaryRegistryTest::TearDown();
    }

    int Deliver(const std::string& output)
    {
        std::ostringstream out;
        m_err.str("");
        return SmtpSvc::RunDeliver(With(kEnvelopeArgs, {"--output=" + output, m_folder + "/message.eml"}), out, m_err);
    }

    std::ostringstream m_err;

    std::vector<Platform::ReportedEvent> m_events;
    Platform::EventReportHook m_previousHook;
};

TEST_F(DeliverSystemLogTest, AMessageThatWentOutUnchangedOrNotAtAllIsReported)
{
    // The binding store cannot be read: processing fails.
    WriteFile(RegistryFile(), "this is no registry\n");
    EXPECT_EQ(Deliver(m_folder + "/Output"), 0);
    ASSERT_FALSE(m_events.empty());
    EXPECT_EQ(m_events.back().source, "KvSmtpSvc");
    EXPECT_EQ(m_events.back().type, EVENTLOG_WARNING_TYPE);
    EXPECT_EQ(m_events.back().message, "processing failed; the message goes out unchanged");
    EXPECT_EQ(ListFolder(m_folder + "/Output").size(), 1u);
    // Once an hour in the system log, every time on standard error.
    m_events.clear();
    EXPECT_EQ(Deliver(m_folder + "/Output"), 0);
    EXPECT_TRUE(m_events.empty()) << m_events.front().message;
    EXPECT_NE(m_err.str().find("the message " + m_folder + "/message.eml: processing failed; the message goes out "
                               "unchanged\n"),
              std::string::npos)
        << m_err.str();

    m_events.clear();
    WriteFile(m_folder + "/blocked", "a file");
    EXPECT_EQ(Deliver(m_folder + "/blocked/Output"), 75);
    ASSERT_FALSE(m_events.empty());
    EXPECT_EQ(m_events.back().type, EVENTLOG_ERROR_TYPE);
    EXPECT_NE(m_events.back().message.find("was not delivered"), std::string::npos) << m_events.back().message;
}

TEST(KvSmtpSvcDeliverTest, ThePickupFolderIsDrainedAfterTheMessage)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string queued = "x-sender: <>\r\nx-receiver: carl@example.com\r\nSubject: queued\r\n\r\nBody\r\n";
    WriteFile(pickup + "/11111111-1111-1111-1111-111111111111.eml", queued);
    WriteFile(pickup + "/22222222-2222-2222-2222-222222222222.eml", "no envelope here\r\n");
    // A claim whose process is gone goes back into the queue.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    WriteFile(pickup + "/.33333333-3333-3333-3333-333333333333.eml." + std::to_string(gone) + ".claimed", queued);
    // A copy held by a process that is gone is set aside, not delivered; one
    // held by a running process is left to it.
    WriteFile(pickup + "/.44444444-4444-4444-4444-444444444444.eml." + std::to_string(gone) + ".held", queued);
    const std::string running = ".55555555-5555-5555-5555-555555555555.eml." + std::to_string(getpid()) + ".held";
    WriteFile(pickup + "/" + running, queued);
    // What was set aside a week ago goes.
    WriteFile(pickup + "/66666666-6666-6666-6666-666666666666.eml.orphaned", queued);
    const timespec eightDaysAgo[2] = {{time(nullptr) - 8 * 86400, 0}, {time(nullptr) - 8 * 86400, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, (pickup + "/66666666-6666-6666-6666-666666666666.eml.orphaned").c_str(),
                        eightDaysAgo, 0),
              0);
    WriteFile(pickup + "/77777777-7777-7777-7777-777777777777.eml.orphaned", queued);

    const auto result = installation.Run(With({"deliver"}, kEnvelopeArgs), kMessage);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ListFolder(pickup), (std::vector<std::string>{running, "22222222-2222-2222-2222-222222222222.eml.bad",
                                                            "44444444-4444-4444-4444-444444444444.eml.orphaned",
                                                            "77777777-7777-7777-7777-777777777777.eml.orphaned"}));
    const std::vector<std::string> delivered = ListFolder(installation.Path("Output"));
    ASSERT_EQ(delivered.size(), 3u);
    int queuedCopies = 0;
    for (const std::string& name : delivered) {
        const std::string bytes = ReadFile(installation.Path("Output/" + name));
        queuedCopies += bytes == "x-sender: <>\r\nx-receiver: <carl@example.com>\r\nSubject: queued\r\n\r\nBody\r\n";
    }
    EXPECT_EQ(queuedCopies, 2);
}

// An envelope that is not one address each, as MAIL and RCPT take them, is
// set aside, never processed: the sink, the directory and the next hop would
// each read it otherwise (a control character), and parameters or a list
// would reach the next hop inside MAIL or RCPT.
TEST(KvSmtpSvcDeliverTest, APickupEnvelopeThatIsNotOneAddressEachIsSetAside)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string body = "Subject: queued\r\n\r\nBody\r\n";
    const struct {
        const char* name;
        std::string envelope;
        const char* problem;
    } cases[] = {
        {"11111111-1111-1111-1111-111111111111.eml",
         std::string("x-sender: alice@example.com\0)(mail=*\r\nx-receiver: carl@example.com\r\n", 68),
         "the envelope sender holds a control character"},
        {"22222222-2222-2222-2222-222222222222.eml", "x-sender: <>\r\nx-receiver: carl@example.com\x1b\r\n",
         "envelope recipient 1 holds a control character"},
        {"33333333-3333-3333-3333-333333333333.eml",
         "x-sender: <>\r\nx-receiver: carl@example.com\r\nx-receiver: dora\r@example.com\r\n",
         "envelope recipient 2 holds a control character"},
        {"44444444-4444-4444-4444-444444444444.eml",
         "x-sender: <>\r\nx-receiver: <bob@example.org> NOTIFY=SUCCESS ORCPT=rfc822;x@evil.example\r\n",
         "envelope recipient 1 is not one address without parameters"},
        {"55555555-5555-5555-5555-555555555555.eml",
         "x-sender: <>\r\nx-receiver: carl@example.com\r\nx-receiver: bob@example.org, eve@evil.example\r\n",
         "envelope recipient 2 is not one address without parameters"},
        {"66666666-6666-6666-6666-666666666666.eml",
         "x-sender: anna@example.com SIZE=1\r\nx-receiver: carl@example.com\r\n",
         "the envelope sender is not one address without parameters"},
        {"77777777-7777-7777-7777-777777777777.eml", "x-sender: <>\r\nx-receiver: <>\r\n",
         "envelope recipient 1 is not one address without parameters"},
        // What SMTPUTF8 would refuse: a lone continuation byte, a lead byte
        // without its continuation, an overlong '.', a surrogate.
        {"a1111111-1111-1111-1111-111111111111.eml", "x-sender: <>\r\nx-receiver: <caf\x85@example.com>\r\n",
         "envelope recipient 1 holds bytes that are no UTF-8"},
        {"a2222222-2222-2222-2222-222222222222.eml", "x-sender: <j\xF6rg@example.com>\r\nx-receiver: <c@example.com>\r\n",
         "the envelope sender holds bytes that are no UTF-8"},
        {"a3333333-3333-3333-3333-333333333333.eml", "x-sender: <>\r\nx-receiver: <a\xC0\xAE""b@example.com>\r\n",
         "envelope recipient 1 holds bytes that are no UTF-8"},
        {"a4444444-4444-4444-4444-444444444444.eml", "x-sender: <>\r\nx-receiver: <\xED\xA0\x80@example.com>\r\n",
         "envelope recipient 1 holds bytes that are no UTF-8"},
    };
    for (const auto& c : cases)
        WriteFile(pickup + "/" + c.name, c.envelope + body);
    // With or without angle brackets (a file written by hand), a quoted
    // local part with a blank is one address, and goes on in brackets.
    WriteFile(pickup + "/88888888-8888-8888-8888-888888888888.eml",
              "x-sender: <anna@example.com>\r\nx-receiver: <\"carl smith\"@example.com>\r\n" + body);
    WriteFile(pickup + "/99999999-9999-9999-9999-999999999999.eml",
              "x-sender: \"anna smith\"@example.com\r\nx-receiver: carl@example.com\r\n" + body);

    const auto result = installation.Run(With({"deliver"}, kEnvelopeArgs), kMessage);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::vector<std::string> delivered = ListFolder(installation.Path("Output"));
    ASSERT_EQ(delivered.size(), 3u) << "the message itself and the good files";
    std::multiset<std::string> good;
    for (const std::string& name : delivered)
        good.insert(ReadFile(installation.Path("Output/" + name)));
    EXPECT_EQ(good.count("x-sender: <anna@example.com>\r\nx-receiver: <\"carl smith\"@example.com>\r\n" + body), 1u);
    EXPECT_EQ(good.count("x-sender: <\"anna smith\"@example.com>\r\nx-receiver: <carl@example.com>\r\n" + body), 1u);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_NE(result.err.find("pickup file " + std::string(c.name) + ": " + c.problem + "; kept as " + c.name +
                                  ".bad"),
                  std::string::npos)
            << result.err;
        EXPECT_EQ(ReadFile(pickup + "/" + c.name + ".bad"), c.envelope + body);
    }
}

// A pickup file the delivery program refuses for good (an unknown user) is
// set aside once as "<name>.refused"; one it cannot take for now stays, and
// is not tried again with the next message but after a delay.
TEST(KvSmtpSvcDeliverTest, ARefusedPickupFileIsSetAsideAndOneThatFailedForNowWaits)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string tries = installation.Path("tries");
    const std::string refused = "11111111-1111-1111-1111-111111111111.eml";
    const std::string later = "22222222-2222-2222-2222-222222222222.eml";
    WriteFile(pickup + "/" + refused, "x-sender: <>\r\nx-receiver: nobody@example.com\r\n\r\nBody\r\n");
    WriteFile(pickup + "/" + later, "x-sender: <>\r\nx-receiver: later@example.com\r\n\r\nBody\r\n");
    // sendmail's way: 67 for an unknown user, 75 for "try again later".
    const std::vector<std::string> program = {
        "--", "/bin/sh", "-c",
        "echo \"$*\" >> '" + tries + "'; case \"$*\" in *nobody@*) exit 67;; *later@*) exit 75;; esac; cat >/dev/null",
        "sh", "--", "%recipients%"};

    for (int run = 0; run < 2; ++run) {
        const auto result = installation.Run(With(With({"deliver"}, kEnvelopeArgs), program), kMessage);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (run == 0) {
            EXPECT_NE(result.err.find("pickup file " + refused + " was not delivered: "), std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find("pickup file " + refused + " was refused for good; kept as " + refused +
                                      ".refused"),
                      std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find("pickup file " + later + " is tried again in 60 seconds"), std::string::npos)
                << result.err;
        } else {
            EXPECT_EQ(result.err.find("pickup file"), std::string::npos) << result.err;
        }
    }
    EXPECT_EQ(ListFolder(pickup), (std::vector<std::string>{refused + ".refused", later}));
    EXPECT_EQ(ReadFile(tries), "-- bob@outside.org\n-- nobody@example.com\n-- later@example.com\n"
                               "-- bob@outside.org\n");
}

// The retry note is shared by root's drainers (a "deliver" run by hand) and
// the service user's: made by root, it has the folder's group and mode 0660,
// and the service user keeps to the delay root noted. A name with a line
// break is noted like any other.
TEST(KvSmtpSvcDeliverTest, TheRetryNoteRootMakesIsReadByTheServiceUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to deliver as the service user";
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    ASSERT_EQ(mkdir(pickup.c_str(), 0770), 0);
    ASSERT_EQ(chown(pickup.c_str(), 0, SmtpSvcTest::kServiceUser.gid), 0);
    ASSERT_EQ(chmod(installation.Folder().c_str(), 0755), 0);
    const std::string tries = installation.Path("tries");
    WriteFile(tries, "");
    ASSERT_EQ(chmod(tries.c_str(), 0666), 0);
    const std::string later = "22222222-2222-2222-2222-222222222222.eml", odd = "odd\nname.eml";
    for (const std::string& name : {later, odd})
        WriteFile(pickup + "/" + name, "x-sender: <>\r\nx-receiver: <later@example.com>\r\n\r\nBody\r\n");
    const std::vector<std::string> args = With(
        With({"deliver"}, kEnvelopeArgs),
        {"--", "/bin/sh", "-c",
         "echo \"$*\" >> '" + tries + "'; case \"$*\" in *later@*) exit 75;; esac; cat >/dev/null", "sh", "--",
         "%recipients%"});

    const auto asRoot = installation.Run(args, kMessage);
    EXPECT_EQ(asRoot.exitCode, 0) << asRoot.err;
    struct stat note {};
    ASSERT_EQ(stat((pickup + "/.deferred").c_str(), &note), 0);
    EXPECT_EQ(note.st_gid, SmtpSvcTest::kServiceUser.gid);
    EXPECT_EQ(note.st_mode & 0777, 0660u);

    const auto asService =
        SmtpSvcTest::RunInstalledProgramAs(SmtpSvcTest::kServiceUser, installation.Folder(), "KvSmtpSvc", args, kMessage);
    EXPECT_EQ(asService.exitCode, 0) << asService.err;
    EXPECT_EQ(asService.err.find(".deferred"), std::string::npos) << asService.err;
    EXPECT_EQ(ReadFile(tries), "-- bob@outside.org\n-- later@example.com\n-- later@example.com\n"
                               "-- bob@outside.org\n");
}

// A damaged line of the retry note is passed over and reported: the
// entries after it keep their delays, and the note is written again without it.
TEST(KvSmtpSvcDeliverTest, ADamagedLineOfTheRetryNoteCostsOnlyItself)
{
    const char* damaged[] = {"garbage", "12 x y.eml", "1 60"};
    for (const char* line : damaged) {
        SCOPED_TRACE(line);
        TestInstallation installation;
        const std::string pickup = installation.Path("Pickup");
        const std::string tries = installation.Path("tries");
        const std::string before = "11111111-1111-1111-1111-111111111111.eml";
        const std::string after = "22222222-2222-2222-2222-222222222222.eml";
        WriteFile(pickup + "/" + before, "x-sender: <>\r\nx-receiver: <before@example.com>\r\n\r\nBody\r\n");
        WriteFile(pickup + "/" + after, "x-sender: <>\r\nx-receiver: <after@example.com>\r\n\r\nBody\r\n");
        const std::string due = std::to_string(time(nullptr) + 3000);
        const std::string entryAfter = due + " 3600 " + after + "\n";
        WriteFile(pickup + "/.deferred", due + " 3600 " + before + "\n" + line + "\n" + entryAfter);
        const auto result = installation.Run(
            With(With({"deliver"}, kEnvelopeArgs),
                 {"--", "/bin/sh", "-c", "echo \"$*\" >> '" + tries + "'; cat >/dev/null", "sh", "--", "%recipients%"}),
            kMessage);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ReadFile(tries), "-- bob@outside.org\n");
        EXPECT_NE(result.err.find("/.deferred: line 2 is no retry entry and passed over"), std::string::npos)
            << result.err;
        EXPECT_EQ(ReadFile(pickup + "/.deferred"), due + " 3600 " + before + "\n" + entryAfter);
    }
}

// A file set aside never replaces one kept before: not when the kernel
// refuses the service user a hard link to a file root dropped, nor once a
// hundred of one name are kept. The log names the file really kept.
TEST(KvSmtpSvcDeliverTest, AFileSetAsideNeverReplacesOneKeptBefore)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to deliver as the service user";
    TestInstallation installation;
    const std::string pickup = MakeServicePickup(installation);
    const std::string stem = "11111111-1111-1111-1111-111111111111", name = stem + ".eml";
    const std::vector<std::string> args =
        With(With({"deliver"}, kEnvelopeArgs), {"--", "/bin/sh", "-c", "cat >/dev/null"});
    const auto setAside = [&](const std::string& bytes) {
        WriteFile(pickup + "/" + name, bytes);  // root's
        EXPECT_EQ(chmod((pickup + "/" + name).c_str(), 0644), 0);
        const auto result = SmtpSvcTest::RunInstalledProgramAs(SmtpSvcTest::kServiceUser, installation.Folder(),
                                                               "KvSmtpSvc", args, kMessage);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::string said = "pickup file " + name + ": it has no envelope; kept as ";
        const size_t at = result.err.find(said);
        EXPECT_NE(at, std::string::npos) << result.err;
        return at == std::string::npos ? std::string()
                                        : result.err.substr(at + said.size(), result.err.find('\n', at) - at - said.size());
    };

    EXPECT_EQ(setAside("first"), name + ".bad");
    EXPECT_EQ(setAside("second"), stem + ".2.eml.bad");
    for (int number = 3; number <= 100; ++number)
        WriteFile(pickup + "/" + stem + "." + std::to_string(number) + ".eml.bad", std::to_string(number));
    const std::string kept = setAside("last");
    EXPECT_EQ(ReadFile(pickup + "/" + kept), "last");
    EXPECT_EQ(ReadFile(pickup + "/" + name + ".bad"), "first");
    EXPECT_EQ(ReadFile(pickup + "/" + stem + ".2.eml.bad"), "second");
    for (int number = 3; number <= 100; ++number)
        EXPECT_EQ(ReadFile(pickup + "/" + stem + "." + std::to_string(number) + ".eml.bad"), std::to_string(number));
    EXPECT_EQ(ListFolder(pickup).size(), 101u);
}

// Anyone may drop files into the pickup folder: a name that is not ASCII
// is delivered like any other, and a claim-like name whose number is no
// pid is left alone.
TEST(KvSmtpSvcDeliverTest, OddNamesInThePickupFolderNeitherStopNorStickTheQueue)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string queued = "x-sender: <>\r\nx-receiver: carl@example.com\r\nSubject: queued\r\n\r\nBody\r\n";
    WriteFile(pickup + "/za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87.eml", queued);
    const std::string notAClaim = ".44444444-4444-4444-4444-444444444444.eml.99999999999999999999.claimed";
    WriteFile(pickup + "/" + notAClaim, queued);

    const auto result = installation.Run(With({"deliver"}, kEnvelopeArgs), kMessage);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ListFolder(pickup), std::vector<std::string>{notAClaim});
    EXPECT_EQ(ListFolder(installation.Path("Output")).size(), 2u) << result.err;
}

// What cannot be delivered from the pickup folder is set aside once, and
// the files after it go: a sparse file far past the size cap (never read,
// never allocated), and names up to the file system's limit, which the
// claim's longer name must still fit.
TEST(KvSmtpSvcDeliverTest, AHugeFileOrALongNameInThePickupFolderIsSetAsideOnceOrDelivered)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string queued = "x-sender: <>\r\nx-receiver: carl@example.com\r\nSubject: queued\r\n\r\nBody\r\n";
    const std::string huge = "11111111-1111-1111-1111-111111111111.eml";
    WriteFile(pickup + "/" + huge, queued);
    ASSERT_EQ(truncate((pickup + "/" + huge).c_str(), 64LL << 30), 0);
    const std::string longest = std::string(NAME_MAX - 18, 'l') + ".eml";
    const std::string longNoEnvelope = std::string(NAME_MAX - 4, 'n') + ".eml";
    WriteFile(pickup + "/" + longest, queued);
    WriteFile(pickup + "/" + longNoEnvelope, "no envelope here\r\n");
    WriteFile(pickup + "/22222222-2222-2222-2222-222222222222.eml", queued);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const auto result = installation.Run(With({"deliver"}, kEnvelopeArgs), kMessage);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        if (run == 0) {
            EXPECT_NE(result.err.find("pickup file " + huge + ": it is larger than 64 MB (MaxPickupFileSize), and "
                                      "is not read; kept as " + huge + ".bad"),
                      std::string::npos)
                << result.err;
            EXPECT_NE(result.err.find("pickup file " + longNoEnvelope + ": it has no envelope; kept as "),
                      std::string::npos)
                << result.err;
        } else {
            EXPECT_EQ(result.err.find("pickup file"), std::string::npos) << result.err;
        }
    }
    const std::vector<std::string> left = ListFolder(pickup);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0], huge + ".bad");
    EXPECT_EQ(left[1].substr(0, 100), longNoEnvelope.substr(0, 100));
    EXPECT_EQ(left[1].substr(left[1].size() - 8), ".eml.bad");
    EXPECT_EQ(ListFolder(installation.Path("Output")).size(), 4u) << "both messages, and the two pickup files";
}

// A process id no process has: one that ran and was waited for.
pid_t GonePid()
{
    const pid_t child = fork();
    if (child == 0)
        _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    return child;
}

// What a folder holds, file by file: its bytes and how many files hold them.
std::map<std::string, int> Contents(const std::string& folder)
{
    std::map<std::string, int> contents;
    for (const std::string& name : ListFolder(folder))
        ++contents[ReadFile(folder + "/" + name)];
    return contents;
}

// Names up to the file system's limit, dropped again and again and set
// aside each time, as a file without an envelope (.bad), one the delivery
// program refuses for good (.refused) or a held copy of a process that is
// gone (.orphaned), and two names alike in their first 247 bytes: each file
// is kept once under a name of its own, and every run ends with its own
// message delivered once.
TEST(KvSmtpSvcDeliverTest, LongNamesSetAsideAgainAndAgainEachKeepANameOfTheirOwn)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string tries = installation.Path("tries");
    const std::string alike = std::string(247, 'a');
    const pid_t gone = GonePid();
    const std::string held = "." + std::to_string(gone) + std::string(Platform::kHeldPickupSuffix);
    struct Case {
        std::string name;  // as dropped
        const char* kind;
    };
    std::vector<Case> cases;
    for (const size_t length : {251, 253, 255}) {
        cases.push_back({std::string(length - 4, 'b') + ".eml", ".bad"});
        cases.push_back({std::string(length - 4, 'r') + ".eml", ".refused"});
    }
    // Bytes that only follow the first byte of a UTF-8 sequence: the name is
    // shortened without losing its first byte, so it never becomes hidden.
    cases.push_back({std::string(247, '\x80') + ".eml", ".bad"});
    cases.push_back({std::string(247, '\xbf') + ".eml", ".refused"});
    cases.push_back({alike + "-one.eml", ".bad"});
    cases.push_back({alike + "-two.eml", ".bad"});
    cases.push_back({alike + "-one.eml", ".refused"});  // and again, refused
    // The longest held copy a name can have.
    cases.push_back({"." + std::string(NAME_MAX - 1 - held.size() - 4, 'h') + ".eml" + held, ".orphaned"});
    const auto content = [](const Case& c, int run, size_t number) {
        const std::string tag = std::string(c.kind) + " " + std::to_string(number) + " run " + std::to_string(run);
        if (std::string(c.kind) == ".bad")
            return "no envelope " + tag + "\r\n";
        return "x-sender: <>\r\nx-receiver: <nobody@example.org>\r\nSubject: " + tag + "\r\n\r\nBody\r\n";
    };

    std::map<std::string, int> expected;
    constexpr int kRuns = 3;
    for (int run = 0; run < kRuns; ++run) {
        SCOPED_TRACE(run);
        // Two cases share a name: the second is dropped once the first went.
        for (size_t i = 0; i < cases.size(); ++i) {
            if (i + 1 == cases.size() - 1)
                continue;
            WriteFile(pickup + "/" + cases[i].name, content(cases[i], run, i));
            ++expected[content(cases[i], run, i)];
        }
        const std::vector<std::string> args =
            With(With({"deliver"}, kEnvelopeArgs),
                 {"--", "/bin/sh", "-c",
                  "echo \"$*\" >> '" + tries + "'; case \"$*\" in *nobody@*) exit 67;; esac; cat >/dev/null", "sh",
                  "--", "%recipients%"});
        for (const bool again : {false, true}) {
            if (again) {
                const Case& last = cases[cases.size() - 2];
                WriteFile(pickup + "/" + last.name, content(last, run, cases.size() - 2));
                ++expected[content(last, run, cases.size() - 2)];
            }
            const auto result = SmtpSvcTest::FinishKvSmtpSvcWithin(
                installation.Folder(), StartKvSmtpSvc(installation.Folder(), args, kMessage), std::chrono::seconds(120));
            EXPECT_EQ(result.exitCode, 0) << result.err;
            EXPECT_EQ(result.err.find("cannot be set aside"), std::string::npos) << result.err;
        }
        EXPECT_EQ(Contents(pickup), expected);
    }
    for (const std::string& name : ListFolder(pickup)) {
        EXPECT_LE(name.size(), size_t(NAME_MAX));
        EXPECT_NE(name.front(), '.') << name;
        EXPECT_TRUE(name.find(".eml.bad") == name.size() - 8 || name.find(".eml.refused") == name.size() - 12 ||
                    name.find(".eml.orphaned") == name.size() - 13)
            << name;
    }
    // Its own message once a run, each refused file once.
    const std::string tried = ReadFile(tries);
    size_t own = 0, refused = 0;
    for (size_t at = 0; (at = tried.find("-- bob@outside.org\n", at)) != std::string::npos; ++at)
        ++own;
    for (size_t at = 0; (at = tried.find("-- nobody@example.org\n", at)) != std::string::npos; ++at)
        ++refused;
    EXPECT_EQ(own, size_t(kRuns * 2));
    EXPECT_EQ(refused, size_t(kRuns * 5));
}

// A claim of a name that is shortened to carry it (247 bytes that only
// follow the first byte of a UTF-8 sequence) left by a run killed while it
// delivered the file: the next run gives it back and delivers it.
TEST(KvSmtpSvcDeliverTest, AClaimLeftByAKilledRunIsReleasedAndDelivered)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string tries = installation.Path("tries");
    const std::string started = installation.Path("started");
    for (const char byte : {'\x80', 'a'}) {
        SCOPED_TRACE(static_cast<int>(byte));
        const std::string name = std::string(247, byte) + ".eml";
        WriteFile(pickup + "/" + name, "x-sender: <>\r\nx-receiver: <picked@example.com>\r\n\r\nBody\r\n");
        std::filesystem::remove(started);
        const pid_t killed = StartKvSmtpSvc(
            installation.Folder(),
            With(With({"deliver"}, kEnvelopeArgs),
                 {"--", "/bin/sh", "-c",
                  "case \"$*\" in *picked@*) : > '" + started + "'; exec sleep 600;; esac; cat >/dev/null", "sh", "--",
                  "%recipients%"}),
            kMessage);
        bool delivering = false;
        for (int i = 0; i < 6000 && !delivering; ++i) {
            delivering = std::filesystem::exists(started);
            poll(nullptr, 0, 20);
        }
        ASSERT_TRUE(delivering);
        ASSERT_EQ(kill(killed, SIGKILL), 0);
        FinishKvSmtpSvc(installation.Folder(), killed);
        const std::vector<std::string> left = ListFolder(pickup);
        ASSERT_EQ(left.size(), 1u);
        EXPECT_EQ(left[0].front(), '.') << "claimed";

        const auto result = installation.Run(
            With(With({"deliver"}, kEnvelopeArgs),
                 {"--", "/bin/sh", "-c", "echo \"$*\" >> '" + tries + "'; cat >/dev/null", "sh", "--", "%recipients%"}),
            kMessage);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(ListFolder(pickup), std::vector<std::string>{}) << result.err;
        EXPECT_NE(ReadFile(tries).find("-- picked@example.com\n"), std::string::npos) << result.err;
        std::filesystem::remove(tries);
    }
}

// A claim left by a process that is gone goes back to the queue without
// replacing a file dropped under its name meanwhile: both are delivered.
TEST(KvSmtpSvcDeliverTest, AClaimLeftByAGoneProcessNeverReplacesAFileOfItsName)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string tries = installation.Path("tries");
    const std::string name = "11111111-1111-1111-1111-111111111111.eml";
    WriteFile(pickup + "/." + name + "." + std::to_string(GonePid()) + ".claimed",
              "x-sender: <>\r\nx-receiver: <claimed@example.org>\r\n\r\nBody\r\n");
    WriteFile(pickup + "/" + name, "x-sender: <>\r\nx-receiver: <dropped@example.org>\r\n\r\nBody\r\n");
    const auto result = installation.Run(
        With(With({"deliver"}, kEnvelopeArgs),
             {"--", "/bin/sh", "-c", "echo \"$*\" >> '" + tries + "'; cat >/dev/null", "sh", "--", "%recipients%"}),
        kMessage);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const std::string tried = ReadFile(tries);
    EXPECT_NE(tried.find("-- claimed@example.org\n"), std::string::npos) << tried;
    EXPECT_NE(tried.find("-- dropped@example.org\n"), std::string::npos) << tried;
    EXPECT_TRUE(ListFolder(pickup).empty());
}

// A note edited with CRLF line ends keeps every delay.
TEST(KvSmtpSvcDeliverTest, ARetryNoteWithCrlfLineEndsKeepsItsDelays)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string tries = installation.Path("tries");
    const std::string waiting = "11111111-1111-1111-1111-111111111111.eml";
    WriteFile(pickup + "/" + waiting, "x-sender: <>\r\nx-receiver: <waiting@example.com>\r\n\r\nBody\r\n");
    WriteFile(pickup + "/.deferred", std::to_string(time(nullptr) + 3000) + " 3600 " + waiting + "\r\n");
    const auto result = installation.Run(
        With(With({"deliver"}, kEnvelopeArgs),
             {"--", "/bin/sh", "-c", "echo \"$*\" >> '" + tries + "'; cat >/dev/null", "sh", "--", "%recipients%"}),
        kMessage);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(tries), "-- bob@outside.org\n") << result.err;
}

// Any user may lock the pickup folder itself, and a process of the service
// may hang holding a note's lock (the retry note's, the reported problems'):
// none holds a delivery up for longer than the run's bound. The file that
// failed for now waits either way.
TEST(KvSmtpSvcDeliverTest, ALockHeldOnThePickupFolderOrItsNoteDelaysNothingBeyondItsBound)
{
    for (const std::string& locked :
         {std::string("."), std::string(".deferred.lock"), std::string(".reported-problems")}) {
        SCOPED_TRACE(locked);
        TestInstallation installation;
        const std::string pickup = installation.Path("Pickup");
        const std::string later = "22222222-2222-2222-2222-222222222222.eml";
        WriteFile(pickup + "/" + later, "x-sender: <>\r\nx-receiver: <later@example.com>\r\n\r\nBody\r\n");
        if (locked != ".")
            WriteFile(pickup + "/" + locked, "");
        const int held = open((pickup + "/" + locked).c_str(), O_RDONLY | O_CLOEXEC);
        ASSERT_GE(held, 0);
        ASSERT_EQ(flock(held, LOCK_EX), 0);
        auto run = std::async(std::launch::async, [&] {
            return installation.Run(With(With({"deliver"}, kEnvelopeArgs),
                                         {"--", "/bin/sh", "-c",
                                          "case \"$*\" in *later@*) exit 75;; esac; cat >/dev/null", "sh", "--",
                                          "%recipients%"}),
                                    kMessage);
        });
        // Far past the bound, even on a loaded machine; a wait with no
        // bound would go on until the lock is let go.
        const bool ended = run.wait_for(std::chrono::seconds(120)) == std::future_status::ready;
        close(held);
        EXPECT_TRUE(ended) << "deliver waited for the lock";
        const auto result = run.get();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find("pickup file " + later + " is tried again in 60 seconds"), std::string::npos)
            << result.err;
        EXPECT_TRUE(std::filesystem::exists(pickup + "/" + later));
    }
}

// However many files a run defers (eight here, over a batch of three
// messages) and however many problems it notes (each message's and each
// file's), hung holders of the notes' locks cost it one bounded wait in
// all, said once; and each file's delay holds for the rest of the run: it
// is tried once, not after every message.
TEST(KvSmtpSvcDeliverTest, HeldNoteLocksAreWaitedForOnceARunInAllAndTheDelaysHold)
{
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    const std::string tries = installation.Path("tries");
    for (int i = 0; i < 8; ++i)
        WriteFile(pickup + "/later" + std::to_string(i) + ".eml",
                  "x-sender: <>\r\nx-receiver: <later@example.com>\r\n\r\nBody\r\n");
    for (const char* file : {"a.eml", "b.eml", "c.eml"})
        WriteFile(installation.Path(file), kMessage);
    std::vector<int> held;
    for (const char* lock : {"/.reported-problems", "/.deferred.lock"}) {
        WriteFile(pickup + lock, "");
        held.push_back(open((pickup + lock).c_str(), O_RDONLY | O_CLOEXEC));
        ASSERT_GE(held.back(), 0);
        ASSERT_EQ(flock(held.back(), LOCK_EX), 0);
    }
    const auto result = installation.Run(
        With(With({"deliver"}, kEnvelopeArgs),
             {"a.eml", "b.eml", "c.eml", "--", "/bin/sh", "-c",
              "case \"$*\" in *later@*) echo \"$*\" >> '" + tries + "'; exit 75;; esac; cat >/dev/null", "sh",
              "--", "%recipients%"}));
    for (const int fd : held)
        close(fd);
    EXPECT_EQ(ReadFile(tries), [] {
        std::string once;
        for (int i = 0; i < 8; ++i)
            once += "-- later@example.com\n";
        return once;
    }());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    size_t said = 0;
    for (size_t at = result.err.find("is held by another process"); at != std::string::npos;
         at = result.err.find("is held by another process", at + 1))
        ++said;
    EXPECT_EQ(said, 1u) << result.err;
    EXPECT_NE(result.err.find("for longer than 5 s in all; it is waited for no longer"), std::string::npos)
        << result.err;
    for (int i = 0; i < 8; ++i)
        EXPECT_NE(result.err.find("pickup file later" + std::to_string(i) + ".eml is tried again in 60 seconds"),
                  std::string::npos)
            << result.err;
}

// Root's "deliver", run from a folder of its own, starts the delivery
// program as the service user in "/": root's working folder would be open
// to that user through /proc/PID/cwd. The names of the command line (a
// message file, the program) still mean what root typed.
TEST(KvSmtpSvcDeliverTest, RootsWorkingFolderDoesNotReachTheServiceUser)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to deliver as the service user";
    TestInstallation installation;
    MakeServicePickup(installation);
    ASSERT_EQ(chmod(installation.Folder().c_str(), 0755), 0);
    const std::string where = installation.Path("where");
    WriteFile(where, "");
    ASSERT_EQ(chmod(where.c_str(), 0666), 0);
    WriteFile(installation.Path("message.eml"), kMessage);
    ASSERT_EQ(chmod(installation.Path("message.eml").c_str(), 0600), 0);
    WriteFile(installation.Path("record.sh"), "#!/bin/sh\npwd -P > '" + where + "'\ncat >/dev/null\n");
    ASSERT_EQ(chmod(installation.Path("record.sh").c_str(), 0755), 0);
    const auto result =
        installation.Run(With(With({"deliver"}, kEnvelopeArgs), {"message.eml", "--", "./record.sh"}));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(where), "/\n");
}

// A hard link to a file the service user may not read (root's, made where
// the kernel does not protect hard links) is set aside once, not tried and
// reported at every pass.
TEST(KvSmtpSvcDeliverTest, AHardLinkToAFileTheServiceCannotReadIsSetAsideOnce)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to deliver as the service user";
    TestInstallation installation;
    const std::string pickup = MakeServicePickup(installation);
    const std::string secret = installation.Path("secret");
    WriteFile(secret, "root's");
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    const std::string name = "11111111-1111-1111-1111-111111111111.eml";
    ASSERT_EQ(link(secret.c_str(), (pickup + "/" + name).c_str()), 0);
    const std::vector<std::string> args =
        With(With({"deliver"}, kEnvelopeArgs), {"--", "/bin/sh", "-c", "cat >/dev/null"});
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        const auto result = SmtpSvcTest::RunInstalledProgramAs(SmtpSvcTest::kServiceUser, installation.Folder(),
                                                               "KvSmtpSvc", args, kMessage);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_EQ(result.err.find("pickup file " + name + ": it is a file of more than one name (a hard link); kept as " +
                                  name + ".bad") != std::string::npos,
                  run == 0)
            << result.err;
        EXPECT_EQ(result.err.find(name + ": it cannot be read"), std::string::npos) << result.err;
    }
    EXPECT_EQ(ListFolder(pickup), std::vector<std::string>{name + ".bad"});
    EXPECT_EQ(ReadFile(secret), "root's");
}

}  // namespace
