// An installation folder laid out as the main job lays it out: the build's
// programs and modules, its reply patterns, the sample templates and
// directory (anna@example.com of example.com), settings written by
// KvOrdzSettingsTool and the sink registered with KvSmtpSvc.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/smtpsvc/tests/support/TestInstallation.h"

namespace SinkTest {

class SampleInstallation : public SmtpSvcTest::TestInstallation {
public:
    // The personal signature (rule 2) is switched on for `senders` and
    // `recipients` (KvOrdzSettingsTool's words).
    explicit SampleInstallation(const std::string& senders = "internal", const std::string& recipients = "external");

    SmtpSvcTest::RunResult Settings(const std::vector<std::string>& args) const
    {
        return SmtpSvcTest::RunInstalledProgram(Folder(), "KvOrdzSettingsTool", args);
    }

    // The sample message from Anna to `recipient` through KvSmtpSvc into
    // the folder Output.
    SmtpSvcTest::RunResult DeliverSample(const std::string& recipient = "bob@example.org") const;
    // `message`, then the sample message, from Anna to Bob in one run of
    // KvSmtpSvc deliver into the folder Output.
    SmtpSvcTest::RunResult DeliverThenTheSample(const std::string& message) const;
    // The messages in Output, without their envelope lines; the folder is
    // emptied.
    std::vector<std::string> TakeDelivered() const;

private:
    SmtpSvcTest::RunResult DeliverFiles(const std::string& recipient, const std::vector<std::string>& files) const;
};

// Runs `action` while the installation's log files cannot grow, as on a full
// disk: each is made larger than a file-size limit set for this process and
// the programs it starts, while new, small files are still written.
void WithLogWritesFailing(const SampleInstallation& installation, const std::function<void()>& action);

// The sample message as the mail message holds it: CR LF line ends.
std::string SampleMessage();
// The sample message with `parts` (each a header block and its body)
// attached after its own content, in a multipart/mixed.
std::string SampleWithParts(const std::vector<std::string>& parts);
// The sample message's sender, with the command-line options that make her
// one of ours (her domain and directory name).
std::vector<std::string> SampleSenderOptions();

}  // namespace SinkTest
