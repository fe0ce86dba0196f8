// The whole road through the programs: KvSmtpSvc registers the built sink
// module of an installation folder and delivers messages through it, with a
// stand-in for the processing library.
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "platform/smtpsvc/ProcessingNote.h"
#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"

namespace {

namespace fs = std::filesystem;
using SmtpSvcTest::FinishKvSmtpSvc;
using SmtpSvcTest::ListFolder;
using SmtpSvcTest::ReadFile;
using SmtpSvcTest::ReadOnlyFile;
using SmtpSvcTest::ServedPort;
using SmtpSvcTest::StartKvSmtpSvc;
using SmtpSvcTest::TestInstallation;
using SmtpSvcTest::WriteFile;

const std::string kEnvelope = "x-sender: <anna@example.com>\r\nx-receiver: <bob@outside.org>\r\n";
const std::vector<std::string> kDeliver = {"deliver", "--sender=anna@example.com", "--recipient=bob@outside.org",
                                           "--local-domain=example.com", "--sender-dn=cn=Anna,dc=example,dc=com"};

std::string Message(const std::string& extraHeader = std::string())
{
    return "From: anna@example.com\nTo: bob@outside.org\nSubject: Hello\n" + extraHeader + "\nHi Bob.\n";
}

std::string AsCrLf(const std::string& text)
{
    std::string converted;
    for (const char c : text) {
        if (c == '\n')
            converted += '\r';
        converted += c;
    }
    return converted;
}

const Platform::PickupEnvelope kSmtpEnvelope{"anna@example.com", {"bob@outside.org"}};
constexpr char kPassedOn[] = "was being processed when KvSmtpSvc ended abnormally (it crashed or was killed); it is "
                             "passed on unchanged, not processed again";

bool DiedOf(pid_t process, int signal)
{
    int status = 0;
    return waitpid(process, &status, 0) == process && WIFSIGNALED(status) && WTERMSIG(status) == signal;
}

class SinkDeliveryTest : public testing::Test {
protected:
    void SetUp() override
    {
        m_installation.Install(STUB_PROCESSOR, "KvOrdzProc.so");
        const auto result = m_installation.Run({"register", "KvOrdzSink.so"});
        ASSERT_EQ(result.exitCode, 0) << result.err;
    }

    TestInstallation::Result Deliver(const std::string& message, const std::vector<std::string>& more = {})
    {
        std::vector<std::string> args = kDeliver;
        args.insert(args.end(), more.begin(), more.end());
        return m_installation.Run(args, message);
    }

    // The notes of messages in process.
    std::vector<std::string> Notes() const { return ListFolder(m_installation.Path("Pickup/.processing")); }

    // Starts "serve" and waits until it listens; its port.
    int StartServe(SmtpSvcTest::RecordingServer& nextHop)
    {
        fs::remove(m_installation.Path(".test-stdout"));  // not the line of a service before it
        m_serve = StartKvSmtpSvc(m_installation.Folder(),
                                 {"serve", "--listen=127.0.0.1:0", "--connections=4", "--local-domain=example.com",
                                  "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint())});
        const int port = ServedPort(m_installation.Folder());
        if (port == 0)
            ADD_FAILURE() << "serve does not listen";
        return port;
    }

    TestInstallation m_installation;
    pid_t m_serve = -1;
};

TEST_F(SinkDeliveryTest, AProcessedMessageGoesOutWithItsFooter)
{
    const auto result = Deliver(Message());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + AsCrLf(Message()) + "-- stub footer\r\n");
    const std::string log = ReadOnlyFile(m_installation.Path("Logs"));
    EXPECT_NE(log.find(" Instantiating event sink object.\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Stub processor: ok\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find(" Shutting down global objects container.\r\n"), std::string::npos) << log;
}

TEST_F(SinkDeliveryTest, AProgramGetsWhatTheFolderGets)
{
    const std::string recorded = m_installation.Path("recorded");
    WriteFile(recorded + "/.keep", "");
    const auto result = Deliver(Message(), {"--", "/bin/sh", KV_RECORD_DELIVERY_SCRIPT, recorded, "-G", "-i", "-f",
                                            "%sender%", "--", "%recipients%"});
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadFile(recorded + "/message.eml"), AsCrLf(Message()) + "-- stub footer\r\n");
    EXPECT_EQ(ReadFile(recorded + "/args.txt"), "-G\n-i\n-f\nanna@example.com\n--\nbob@outside.org\n");
}

TEST_F(SinkDeliveryTest, WhenProcessingFailsTheMessageGoesOutUnchanged)
{
    // The stand-in changes the content before it reports the failure.
    const std::string message = Message("X-Stub: fail\n");
    auto result = Deliver(message);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("processing failed; the message goes out unchanged"), std::string::npos) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + message);

    // Without the processing library: the same.
    std::remove(m_installation.Path("Output/" + ListFolder(m_installation.Path("Output"))[0]).c_str());
    std::remove(m_installation.Path("KvOrdzProc.so").c_str());
    result = Deliver(Message());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + Message());
    EXPECT_NE(ReadOnlyFile(m_installation.Path("Logs")).find("Error: Error in post categorize event. Failed to load "),
              std::string::npos);
    // The report of the message names the library and why it was not loaded.
    const std::string library = m_installation.Path("KvOrdzProc.so");
    EXPECT_NE(result.err.find("Failed to load " + library +
                              " module. The loader says: cannot open shared object file: No such file or directory"),
              std::string::npos)
        << result.err;
    WriteFile(library, "no library");
    std::remove(m_installation.Path("Output/" + ListFolder(m_installation.Path("Output"))[0]).c_str());
    result = Deliver(Message());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("Failed to load " + library + " module. The loader says: "), std::string::npos)
        << result.err;
    EXPECT_NE(result.err.find("file too short"), std::string::npos) << result.err;
}

TEST_F(SinkDeliveryTest, AReplacedMessageIsDeliveredAsItsCopyFromThePickupFolder)
{
    auto result = Deliver(Message("X-Stub: replace\n"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_TRUE(ListFolder(m_installation.Path("Pickup")).empty());
    const std::string delivered = ReadOnlyFile(m_installation.Path("Output"));
    EXPECT_NE(delivered.find("X-Kv-Internal: stub\r\n"), std::string::npos) << delivered;
    EXPECT_EQ(delivered.substr(delivered.size() - 16), "-- stub footer\r\n");
    EXPECT_EQ(delivered.rfind(kEnvelope, 0), 0u);

    // Aborted without a copy: the message is not lost.
    std::remove(m_installation.Path("Output/" + ListFolder(m_installation.Path("Output"))[0]).c_str());
    result = Deliver(Message("X-Stub: abort-only\n"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + Message("X-Stub: abort-only\n"));
}

TEST_F(SinkDeliveryTest, AReplacedMessageWhoseCopyCannotGoOutIsLeftToTheMailServer)
{
    // The mail server retries the message itself, so its copy must not stay
    // behind to go out a second time; another waiting file stays.
    WriteFile(m_installation.Path("Pickup/waiting.eml"), kEnvelope + AsCrLf(Message()));
    const auto result = Deliver(Message("X-Stub: replace\n"), {"--", "/bin/false"});
    EXPECT_EQ(result.exitCode, 75) << result.err;
    EXPECT_NE(result.err.find("its processed copy could not be delivered"), std::string::npos) << result.err;
    EXPECT_EQ(ListFolder(m_installation.Path("Pickup")), std::vector<std::string>{"waiting.eml"});
}

// A process killed after a sink dropped the copy that replaces the message:
// the mail server tries the message again, so the copy it left must not go
// out as well.
TEST_F(SinkDeliveryTest, ACopyLeftByAProcessThatDiedIsSetAsideAndTheRetriedMessageGoesOutOnce)
{
    ASSERT_EQ(mkfifo(m_installation.Path("gate").c_str(), 0600), 0);
    const pid_t delivering = StartKvSmtpSvc(m_installation.Folder(), kDeliver, Message("X-Stub: replace-and-hang\n"));
    EXPECT_EQ(ReadFile(m_installation.Path("gate")), "copied\n");
    ASSERT_EQ(kill(delivering, SIGKILL), 0);
    FinishKvSmtpSvc(m_installation.Folder(), delivering);
    const std::vector<std::string> left = ListFolder(m_installation.Path("Pickup"));
    ASSERT_EQ(left.size(), 1u);
    const std::string copy = left[0].substr(1, left[0].find(".eml.") + 3);

    const auto result = Deliver(Message("X-Stub: replace\n"));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("pickup file " + copy + ".orphaned: a copy held by process " +
                              std::to_string(delivering) + ", which ended before it delivered it"),
              std::string::npos)
        << result.err;
    const std::string delivered = ReadOnlyFile(m_installation.Path("Output"));
    EXPECT_NE(delivered.find("X-Stub: replace\r\n"), std::string::npos) << delivered;
    EXPECT_EQ(ListFolder(m_installation.Path("Pickup")), std::vector<std::string>{copy + ".orphaned"});
}

TEST_F(SinkDeliveryTest, AfterUnregisteringNoSinkRuns)
{
    const auto unregistered = m_installation.Run({"unregister", "KvOrdzSink.so"});
    ASSERT_EQ(unregistered.exitCode, 0) << unregistered.err;
    EXPECT_NE(ReadFile(m_installation.Path("register.log")).find("KvOrdanza Unregistration\r\n"), std::string::npos);
    const auto result = Deliver(Message());
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("no sink is bound"), std::string::npos) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + Message());
}

// One message may cost at most one crash: a message that ends the process
// while it is processed goes on unchanged, and reported, the next time it
// comes, and so does every other message the process had in hand.
TEST_F(SinkDeliveryTest, DeliverPassesOnUnchangedAMessageThatCrashedItBefore)
{
    const std::string crashing = AsCrLf(Message("X-Stub: crash\n"));
    const pid_t first = StartKvSmtpSvc(m_installation.Folder(), kDeliver, crashing);
    ASSERT_TRUE(DiedOf(first, SIGABRT));
    EXPECT_TRUE(ListFolder(m_installation.Path("Output")).empty());
    const std::vector<std::string> left = Notes();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].substr(0, 64), SmtpSvc::ProcessingNote::DigestOf(crashing));

    // Tried again, with the trace field a mail server adds on the way.
    const std::string again = "Received: from relay.example.org by mx.example.com; Tue, 15 Dec 2026\r\n" + crashing;
    auto result = Deliver(again);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("KvSmtpSvc: the message " + std::string(kPassedOn)), std::string::npos) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + again);
    EXPECT_TRUE(Notes().empty());

    // Other mail is footed as before, and leaves no note.
    fs::remove_all(m_installation.Path("Output"));
    result = Deliver(AsCrLf(Message()));
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + AsCrLf(Message()) + "-- stub footer\r\n");
    EXPECT_TRUE(Notes().empty());
}

// A note of a process that still runs is no abnormal end; one of a process
// that is gone and was met by nobody goes after some days.
TEST_F(SinkDeliveryTest, OnlyNotesOfProcessesThatAreGoneCount)
{
    const std::string message = AsCrLf(Message());
    const std::string folder = m_installation.Path("Pickup/.processing");
    fs::create_directories(folder);
    const std::string digest = SmtpSvc::ProcessingNote::DigestOf(message);
    // This test's own process (with its start time as /proc gives it).
    std::ifstream statFile("/proc/self/stat");
    std::string stat;
    std::getline(statFile, stat);
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string start;
    for (int field = 3; field <= 22; ++field)
        fields >> start;
    const std::string running = digest + "." + std::to_string(getpid()) + "." + start + ".1";
    SmtpSvcTest::WriteFile(folder + "/" + running, "");
    // A process that is gone, long ago, with another message.
    const pid_t gone = fork();
    if (gone == 0)
        _exit(0);
    waitpid(gone, nullptr, 0);
    const std::string old = std::string(64, 'a') + "." + std::to_string(gone) + ".1.1";
    SmtpSvcTest::WriteFile(folder + "/" + old, "");
    const auto longAgo = fs::file_time_type::clock::now() - SmtpSvc::ProcessingNote::kKept - std::chrono::hours(1);
    fs::last_write_time(folder + "/" + old, longAgo);

    const auto result = Deliver(message);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find(kPassedOn), std::string::npos) << result.err;
    EXPECT_EQ(ReadOnlyFile(m_installation.Path("Output")), kEnvelope + message + "-- stub footer\r\n");
    EXPECT_EQ(Notes(), std::vector<std::string>{running});
}

// What the stub processors write into the fifo "gate", read through one
// descriptor opened for reading and writing: it never reads an end, so no
// line is lost between two readers (a line written just as one reader
// closes the fifo would be).
class GateReader {
public:
    explicit GateReader(const std::string& path) : m_fd(open(path.c_str(), O_RDWR | O_CLOEXEC)) {}
    ~GateReader()
    {
        if (m_fd >= 0)
            close(m_fd);
    }
    GateReader(const GateReader&) = delete;
    GateReader& operator=(const GateReader&) = delete;

    // Waits until `count` more lines `line` came, at most two minutes.
    bool WaitForLines(const std::string& line, size_t count)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        for (size_t seen = 0;;) {
            for (size_t at = m_text.find(line); at != std::string::npos && seen < count; at = m_text.find(line)) {
                m_text.erase(0, at + line.size());
                ++seen;
            }
            if (seen == count)
                return true;
            using std::chrono::milliseconds;
            const auto left = std::chrono::duration_cast<milliseconds>(end - std::chrono::steady_clock::now());
            pollfd readable{m_fd, POLLIN, 0};
            if (m_fd < 0 || left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) != 1)
                return false;
            char buffer[256];
            const ssize_t got = read(m_fd, buffer, sizeof buffer);
            if (got > 0)
                m_text.append(buffer, static_cast<size_t>(got));
        }
    }

private:
    int m_fd;
    std::string m_text;
};

TEST_F(SinkDeliveryTest, ServeRestartedAfterACrashPassesOnEveryMessageItHadInHandAndFootsTheNext)
{
    for (const char* fifo : {"gate", "release", "hold"}) {
        ASSERT_EQ(mkfifo(m_installation.Path(fifo).c_str(), 0600), 0);
        chmod(m_installation.Path(fifo).c_str(), 0666);  // for the service's user
    }
    const std::string crashing = AsCrLf(Message("X-Stub: crash-on-release\n"));
    const std::string waiting = AsCrLf(Message("X-Stub: hold\n"));
    {
        SmtpSvcTest::RecordingServer nextHop;
        const int port = StartServe(nextHop);
        ASSERT_GT(port, 0);
        GateReader gate(m_installation.Path("gate"));
        std::thread first([&] {
            std::string error;
            SmtpSvc::NextHop({"127.0.0.1", port}).Send(kSmtpEnvelope, crashing, error);
        });
        EXPECT_TRUE(gate.WaitForLines("processing\n", 1));
        // While the first is being processed, another message is processed
        // beside it, and an identical copy of the first (as a second sending
        // server's).
        std::vector<std::thread> more;
        for (const std::string* message : {&waiting, &crashing})
            more.emplace_back([&, message] {
                std::string error;
                SmtpSvc::NextHop({"127.0.0.1", port}).Send(kSmtpEnvelope, *message, error);
            });
        EXPECT_TRUE(gate.WaitForLines("processing\n", 2));
        // Each note is named by the digest of its message, made as it arrived.
        std::vector<std::string> digests;
        for (const std::string& note : Notes())
            digests.push_back(note.substr(0, 64));
        std::sort(digests.begin(), digests.end());
        std::vector<std::string> expected = {SmtpSvc::ProcessingNote::DigestOf(crashing),
                                             SmtpSvc::ProcessingNote::DigestOf(crashing),
                                             SmtpSvc::ProcessingNote::DigestOf(waiting)};
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(digests, expected);
        SmtpSvcTest::WriteFile(m_installation.Path("release"), "go\n");
        EXPECT_TRUE(DiedOf(m_serve, SIGABRT));
        first.join();
        for (std::thread& thread : more)
            thread.join();
        EXPECT_TRUE(nextHop.Received().empty());
        EXPECT_EQ(Notes().size(), 3u);
    }
    // A copy processed again now crashes at once, and the held one goes on,
    // instead of waiting.
    for (const char* fifo : {"gate", "release", "hold"}) {
        fs::remove(m_installation.Path(fifo));
        SmtpSvcTest::WriteFile(m_installation.Path(fifo), "");
        chmod(m_installation.Path(fifo).c_str(), 0666);
    }

    // The mail server tries them all again once the service is back.
    SmtpSvcTest::RecordingServer nextHop;
    const int port = StartServe(nextHop);
    ASSERT_GT(port, 0);
    SmtpSvc::NextHop client({"127.0.0.1", port});
    std::string error;
    // The first as a sending server tries it again: with a trace field more in front.
    const std::string traced =
        "Received: from relay.example.org\r\n\tby mx.example.com; Tue, 15 Dec 2026\r\n" + crashing;
    EXPECT_TRUE(client.Send(kSmtpEnvelope, traced, error)) << error;
    EXPECT_TRUE(client.Send(kSmtpEnvelope, waiting, error)) << error;
    EXPECT_TRUE(client.Send(kSmtpEnvelope, crashing, error)) << error;
    EXPECT_TRUE(client.Send(kSmtpEnvelope, AsCrLf(Message()), error)) << error;
    kill(m_serve, SIGTERM);
    const auto result = FinishKvSmtpSvc(m_installation.Folder(), m_serve);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    const auto received = nextHop.Received();
    ASSERT_EQ(received.size(), 4u);
    EXPECT_EQ(received[0].data, traced);
    EXPECT_EQ(received[1].data, waiting);
    EXPECT_EQ(received[2].data, crashing);
    EXPECT_EQ(received[3].data, AsCrLf(Message()) + "-- stub footer\r\n");
    const std::string report = "KvSmtpSvc: the message from <anna@example.com> " + std::string(kPassedOn);
    size_t reports = 0;
    for (size_t at = result.err.find(report); at != std::string::npos; at = result.err.find(report, at + 1))
        ++reports;
    EXPECT_EQ(reports, 3u) << result.err;
    EXPECT_TRUE(Notes().empty());
}

TEST(SinkRegistrationCommandTest, FailuresHaveTheirExitCodes)
{
    TestInstallation installation;
    EXPECT_EQ(installation.Run({"register"}).exitCode, 64);
    EXPECT_EQ(installation.Run({"register", "Missing.so"}).exitCode, 66);
    EXPECT_EQ(installation.Run({"register", "libKvOrdzReg.so"}).exitCode, 70);  // no DllRegisterServer
    // One source of another number: the binding fails, and so does the command.
    WriteFile(installation.Path("registry.reg"),
              "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza\\SmtpSvc]\n\"VirtualServers\"=\"2\"\n");
    const auto result = installation.Run({"register", "KvOrdzSink.so"});
    EXPECT_EQ(result.exitCode, 70);
    EXPECT_NE(result.err.find("SMTP Virtual Service # 1 Source not present...exiting."), std::string::npos)
        << result.err;
}

}  // namespace
