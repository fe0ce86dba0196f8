// Problems that let the message go on are reported on every road, on
// standard error (and in the system log): through "KvSmtpSvc serve" (its
// own process, with the sample installation's sink and processing library)
// and through "deliver". Log and statistics files the service cannot write;
// and what a message says in them (a charset's name) shown escaped.
#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <functional>

#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"
#include "sink/tests/support/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using SmtpSvcTest::ReadFile;
using SmtpSvcTest::WriteFile;

// The sample message `count` times (or `messages` each once) through one
// "serve" of the installation, `before` called before each; what the
// service wrote to standard error.
std::string ServeSample(const SinkTest::SampleInstallation& installation, int count = 1,
                        const std::function<void(int message)>& before = {},
                        const std::vector<std::string>& messages = {})
{
    if (!messages.empty())
        count = static_cast<int>(messages.size());
    SmtpSvcTest::RecordingServer nextHop;
    std::vector<std::string> args = {"serve", "--listen=127.0.0.1:0",
                                     "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint())};
    for (const std::string& option : SinkTest::SampleSenderOptions())
        if (option.rfind("--local-domain=", 0) == 0)
            args.push_back(option);
    const pid_t service = SmtpSvcTest::StartKvSmtpSvc(installation.Folder(), args);
    const int port = SmtpSvcTest::ServedPort(installation.Folder());
    EXPECT_GT(port, 0);
    SmtpSvc::NextHop client({"127.0.0.1", port});
    std::string error;
    for (int i = 0; i < count; ++i) {
        if (before)
            before(i);
        EXPECT_TRUE(client.Send({"anna@example.com", {"bob@example.org"}},
                                messages.empty() ? SinkTest::SampleMessage() : messages[static_cast<size_t>(i)],
                                error))
            << error;
    }
    kill(service, SIGTERM);
    const auto result = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(nextHop.Received().size(), static_cast<size_t>(count));
    return result.err;
}

// Each message that loses its log lines to a Logs folder that became full
// while the service ran (a small file system of its own, filled up after
// the first message) says so.
TEST(ServeFileReportTest, AFullLogsFolderIsReportedThroughServe)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to mount a small file system";
    SinkTest::SampleInstallation installation;
    const std::string logs = installation.Path("Logs");
    fs::create_directories(logs);
    if (mount("tmpfs", logs.c_str(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "no file system can be mounted here";
    const struct Unmount {
        std::string path;
        ~Unmount() { umount2(path.c_str(), MNT_DETACH); }
    } unmount{logs};
    const auto fillUp = [&logs](int message) {
        if (message != 1)
            return;
        // The log's last page full too: its next line needs a new one.
        for (const fs::directory_entry& log : fs::directory_iterator(logs))
            WriteFile(log.path().string(),
                      ReadFile(log.path().string()) + std::string(4096 - log.file_size() % 4096, '.'));
        const int filler = open((logs + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        const std::string block(4096, 'x');
        while (filler >= 0 && write(filler, block.data(), block.size()) > 0) {
        }
        close(filler);
    };
    const std::string err = ServeSample(installation, 4, fillUp);
    size_t reports = 0;
    for (size_t at = 0; (at = err.find("The log file '" + logs + "/", at)) != std::string::npos; ++at)
        ++reports;
    EXPECT_EQ(reports, 3u) << err;
    EXPECT_NE(err.find("cannot be written: "), std::string::npos) << err;
}

// The same without root: the service inherits a file-size limit below its
// log's size, which fails the log's writes as a full disk does.
TEST(ServeFileReportTest, ALogWhoseWritesFailIsReportedThroughServe)
{
    SinkTest::SampleInstallation installation;
    ASSERT_EQ(installation.DeliverSample().exitCode, 0);
    installation.TakeDelivered();
    std::string err;
    SinkTest::WithLogWritesFailing(installation, [&] { err = ServeSample(installation); });
    EXPECT_NE(err.find("The log file '" + installation.Path("Logs/")), std::string::npos) << err;
    EXPECT_NE(err.find("cannot be written: "), std::string::npos) << err;
}

// Today's statistics file cannot be opened (here a folder of its name,
// which keeps out root as well as the file of another user keeps out the
// service's user): the row is lost, and said so on both roads.
TEST(ServeFileReportTest, AStatisticsFileThatCannotBeWrittenIsReportedOnEveryRoad)
{
    SinkTest::SampleInstallation installation;
    ASSERT_EQ(installation.DeliverSample().exitCode, 0);
    installation.TakeDelivered();
    std::vector<fs::path> files;
    for (const fs::directory_entry& file : fs::directory_iterator(installation.Path("Statistics")))
        files.push_back(file.path());
    ASSERT_EQ(files.size(), 1u) << "today's file";
    fs::remove(files[0]);
    fs::create_directory(files[0]);

    const auto delivered = installation.DeliverSample();
    EXPECT_EQ(delivered.exitCode, 0) << delivered.err;
    EXPECT_EQ(installation.TakeDelivered().size(), 1u);
    const std::string served = ServeSample(installation);
    const std::string said = "The statistics file in '" + installation.Path("Statistics") + "' cannot be written: ";
    for (const std::string& err : {delivered.err, served}) {
        EXPECT_NE(err.find(said), std::string::npos) << err;
        EXPECT_NE(err.find("The message's row is lost."), std::string::npos) << err;
    }
}

// A charset's name is the sender's text: its controls (OSC, CSI, C1 as
// UTF-8 and as a bare byte) reach neither the terminal nor the log raw,
// through "deliver" or "serve".
TEST(ServeFileReportTest, AMessagesCharsetIsShownEscapedOnEveryRoad)
{
    const struct {
        const char* what;
        std::string charset;
        std::string shown;
    } cases[] = {
        {"OSC", "x\x1b]0;owned\x07", "x\\x1b]0;owned\\x07"},
        {"CSI", "x\x1b[2J", "x\\x1b[2J"},
        {"C1 in UTF-8", "x\xc2\x9b" "6n", "x\\xc2\\x9b6n"},
        {"a bare C1 byte", "x\x9b" "c", "x\\xc2\\x9bc"},  // the header's bytes read as Latin-1
    };
    const auto messageWith = [](const std::string& charset) {
        return "From: anna@example.com\r\nTo: bob@example.org\r\nSubject: Hi\r\nMIME-Version: 1.0\r\n"
               "Content-Type: text/plain; charset=\"" + charset + "\"\r\n\r\nHi Bob.\r\n";
    };
    const auto expectEscaped = [](const std::string& err, const std::string& shown) {
        EXPECT_NE(err.find("charset '" + shown + "'"), std::string::npos) << err;
        EXPECT_EQ(err.find('\x1b'), std::string::npos) << err;
        EXPECT_EQ(err.find('\x9b'), std::string::npos) << err;
    };
    SinkTest::SampleInstallation installation;
    // "deliver" first: "serve" gives the installation's folders to its user.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(installation.Path("message.eml"), messageWith(c.charset));
        std::vector<std::string> args{"deliver"};
        for (const std::string& option : SinkTest::SampleSenderOptions())
            args.push_back(option);
        args.insert(args.end(), {"--recipient=bob@example.org", "--output=" + installation.Path("Output"),
                                 installation.Path("message.eml")});
        const auto delivered = installation.Run(args);
        EXPECT_EQ(delivered.exitCode, 0) << delivered.err;
        EXPECT_EQ(installation.TakeDelivered().size(), 1u);
        expectEscaped(delivered.err, c.shown);
    }
    std::vector<std::string> messages;
    for (const auto& c : cases)
        messages.push_back(messageWith(c.charset));
    const std::string served = ServeSample(installation, 1, {}, messages);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        expectEscaped(served, c.shown);
    }
}

}  // namespace
