/*
 * Builds a test installation from the build's settings tool and data plus the sample data and
 * templates, switches rule 2 on through the settings tool and registers the sink. The delivery
 * helpers run the installation's deliver command with the sample sender options, writing into its
 * Output folder, and TakeDelivered reads back and removes what arrived there. The free helpers
 * make messages from the sample file and run an action while the log files cannot grow.
 */
#include "sink/tests/support/SampleInstallation.h"

#include <gtest/gtest.h>

#include <sys/resource.h>

#include <csignal>
#include <filesystem>

#include "platform/cdo/PickupFile.h"
#include "platform/smtpsvc/MailMsgLoader.h"

namespace SinkTest {
namespace {

namespace fs = std::filesystem;
const std::string kSample = KV_SOURCE_DIR "/scripts/sample";

}  // namespace

SampleInstallation::SampleInstallation(const std::string& senders, const std::string& recipients)
{
    Install(KV_BIN_DIR "/KvOrdzSettingsTool", "KvOrdzSettingsTool");
    // Neither copy passes overwrite_existing, so a file in the sample Data with the same name as
    // one in the build's Data makes fs::copy throw.
    fs::copy(KV_BIN_DIR "/Data", Path("Data"), fs::copy_options::recursive);
    fs::copy(kSample + "/Data", Path("Data"), fs::copy_options::recursive);
    fs::copy(kSample + "/Templates", Path("Templates"), fs::copy_options::recursive);
    const auto set = Settings({"enable", "2", "--senders=" + senders, "--recipients=" + recipients});
    // EXPECT rather than ASSERT: a failure is recorded with the tool's stderr, and construction
    // still goes on to the registration.
    EXPECT_EQ(set.exitCode, 0) << set.err;
    const auto registered = Run({"register", "KvOrdzSink.so"});
    EXPECT_EQ(registered.exitCode, 0) << registered.err;
}

SmtpSvcTest::RunResult SampleInstallation::DeliverSample(const std::string& recipient) const
{
    return DeliverFiles(recipient, {kSample + "/message.eml"});
}

SmtpSvcTest::RunResult SampleInstallation::DeliverThenTheSample(const std::string& message) const
{
    SmtpSvcTest::WriteFile(Path("message.eml"), message);
    // Both files go to one deliver run in this order, so the sample shows whether the run is still
    // sound after the first message.
    SmtpSvcTest::WriteFile(Path("next.eml"), SampleMessage());
    return DeliverFiles("bob@example.org", {Path("message.eml"), Path("next.eml")});
}

SmtpSvcTest::RunResult SampleInstallation::DeliverFiles(const std::string& recipient,
                                                        const std::vector<std::string>& files) const
{
    std::vector<std::string> args{"deliver"};
    for (const std::string& option : SampleSenderOptions())
        args.push_back(option);
    // The recipient and Output options come after the sender options and before the message files,
    // which end the argument list.
    args.insert(args.end(), {"--recipient=" + recipient, "--output=" + Path("Output")});
    args.insert(args.end(), files.begin(), files.end());
    return Run(args);
}

std::vector<std::string> SampleInstallation::TakeDelivered() const
{
    std::vector<std::string> messages;
    for (const std::string& name : SmtpSvcTest::ListFolder(Path("Output"))) {
        const std::string path = Path("Output/" + name);
        Platform::PickupEnvelope envelope;
        std::string message;
        // Only the message part is kept; the envelope is discarded. Each file is removed after
        // reading, so the next call sees only newer deliveries.
        EXPECT_TRUE(Platform::ParsePickupFile(SmtpSvcTest::ReadFile(path), envelope, message)) << path;
        messages.push_back(message);
        fs::remove(path);
    }
    return messages;
}

std::string SampleMessage()
{
    return Platform::ToCrLfLineEnds(SmtpSvcTest::ReadFile(kSample + "/message.eml"));
}

std::string SampleWithParts(const std::vector<std::string>& parts)
{
    const std::string sample = SampleMessage();
    // The sample must hold a Content-Type header before its first blank line. Example: "From:
    // a\r\nContent-Type: text/plain\r\nSubject: s\r\n\r\nhi" becomes "From: a" plus the multipart
    // header, then "--outer", then the lines from Content-Type through the body. Headers after
    // Content-Type move into the first part.
    const size_t bodyStart = sample.find("\r\n\r\n") + 4;
    const size_t type = sample.find("Content-Type:");
    std::string message = sample.substr(0, type) + "Content-Type: multipart/mixed; boundary=outer\r\n\r\n--outer\r\n" +
                          sample.substr(type, bodyStart - type) + sample.substr(bodyStart);
    for (const std::string& part : parts)
        message += "--outer\r\n" + part + "\r\nx\r\n";
    return message + "--outer--\r\n";
}

std::vector<std::string> SampleSenderOptions()
{
    return {"--sender=anna@example.com", "--sender-dn=CN=Anna Kowalska,OU=Users,DC=example,DC=com",
            "--local-domain=example.com"};
}

void WithLogWritesFailing(const SampleInstallation& installation, const std::function<void()>& action)
{
    // Each log is padded by 128 KiB before the 64 KiB limit is set, so any further append to it
    // goes past the limit.
    for (const fs::directory_entry& log : fs::directory_iterator(installation.Path("Logs")))
        SmtpSvcTest::WriteFile(log.path().string(),
                               SmtpSvcTest::ReadFile(log.path().string()) + std::string(128 * 1024, '.') + "\r\n");
    struct rlimit before {};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &before), 0);
    const struct rlimit limit {64 * 1024, before.rlim_max};
    // With SIGXFSZ ignored, a write past the limit fails with EFBIG instead of killing the writing
    // process.
    const auto previousHandler = signal(SIGXFSZ, SIG_IGN);
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
    action();
    setrlimit(RLIMIT_FSIZE, &before);
    signal(SIGXFSZ, previousHandler);
}

}  // namespace SinkTest
