// End to end through the programs: the corpus of the processing library
// (processor/tests/data/e2e) goes through KvSmtpSvc, the registered
// KvOrdzSink.so and the real KvOrdzProc.so of an installation folder, once
// into an output folder and once to a recording program in place of
// sendmail. Both must receive the same message, and it must be what the case
// expects a receiver to see. The directory of a case is the installation's
// embedded one (Data/directory.ldif).
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <sstream>

#include "platform/cdo/PickupFile.h"
#include "platform/registry/RegKey.h"
#include "platform/smtpsvc/MailMsgLoader.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "processor/CMessageCategorizer.h"
#include "processor/tests/support/E2eCase.h"
#include "processor/tests/support/E2eChecks.h"
#include "processor/tests/support/MimeReader.h"
#include "processor/tests/support/ProcessorHost.h"

namespace {

namespace fs = std::filesystem;
using ProcessorTest::TestCase;
using ProcessorTest::MimeView;
using ProcessorTest::CheckBody;
using ProcessorTest::Expected;
using ProcessorTest::WithoutCr;

// Root of the corpus. Each case is a subfolder, loaded as kCorpus + "/" + its name, and the test
// parameter is that name.
const std::string kCorpus = KV_E2E_CORPUS_DIR;

// The installation (with the sink registered) and a host that writes each
// case's settings into it; one per test program.
class DeliveryEnvironment : public testing::Environment {
public:
    // Drops the host before the installation it was built on, the reverse of the order Prepare
    // made them in.
    void TearDown() override
    {
        host.reset();
        installation.reset();
    }
    // Only the first call installs and registers; later calls return at once, so every test may
    // call it. A failing ASSERT here returns only from Prepare, which is why callers wrap it in
    // ASSERT_NO_FATAL_FAILURE.
    void Prepare()
    {
        if (installation)
            return;
        installation = std::make_unique<ProcessorTest::ProcessorInstallation>();
        // KV_BIN_DIR is joined to the name as adjacent string literals, so the built KvSmtpSvc and
        // sink are copied into the fresh installation folder.
        installation->Install(KV_BIN_DIR "/KvSmtpSvc", "KvSmtpSvc");
        installation->Install(KV_BIN_DIR "/KvOrdzSink.so", "KvOrdzSink.so");
        host = std::make_unique<ProcessorTest::ProcessorHost>(*installation);
        // The sink must be registered before any case runs "deliver"; otherwise deliveries pass
        // through without a sink.
        const SmtpSvcTest::RunResult registered = Run({"register", "KvOrdzSink.so"});
        ASSERT_EQ(registered.exitCode, 0) << registered.err;
    }
    // Runs KvSmtpSvc inside the installation folder, so Prepare must have made the installation
    // first.
    SmtpSvcTest::RunResult Run(const std::vector<std::string>& args) const
    {
        return SmtpSvcTest::RunKvSmtpSvc(installation->Folder(), args);
    }
    std::string Path(const std::string& name) const { return installation->Path(name); }

    std::unique_ptr<ProcessorTest::ProcessorInstallation> installation;
    std::unique_ptr<ProcessorTest::ProcessorHost> host;
};

// The static pointer registers the environment with googletest on the first call only, and
// googletest owns it from then on. Every later call returns the same object.
DeliveryEnvironment& Environment()
{
    static DeliveryEnvironment* environment =
        static_cast<DeliveryEnvironment*>(testing::AddGlobalTestEnvironment(new DeliveryEnvironment));
    return *environment;
}

std::string DomainOf(const std::string& address)
{
    std::string domain = address.substr(address.rfind('@') + 1);
    std::transform(domain.begin(), domain.end(), domain.begin(), [](unsigned char c) { return std::tolower(c); });
    return domain;
}

// The deliver options that give the mail message the case's envelope;
// false with the reason when the command line cannot express it.
bool DeliverOptions(const TestCase& testCase, std::vector<std::string>& options, std::string& reason)
{
    MailMsgEnvelope envelope;
    if (!Platform::ParseMailMsgEnvelope(testCase.envelope, envelope, reason))
        return false;
    // "deliver" has no option for a status, a class or a subject, so a case that needs any of them
    // cannot be expressed.
    if (envelope.status.value_or(0) != 0 || envelope.messageClass.value_or(0) != 0 || envelope.subject) {
        reason = "a status, class or subject of its own";
        return false;
    }
    if (envelope.recipients.empty()) {
        reason = "no recipient";
        return false;
    }
    // Without an SMTP sender, the option becomes an empty "--sender=".
    const std::string sender = envelope.senderSmtp ? envelope.senderSmtp->str() : std::string();
    // A sender with a non-empty X500 address counts as local: its domain becomes a local domain,
    // and the X500 address is passed as --sender-dn.
    const bool senderIsLocal = envelope.senderX500 && !envelope.senderX500->IsEmpty();
    std::vector<std::string> localDomains;
    if (senderIsLocal)
        localDomains.push_back(DomainOf(sender));
    // A recipient that carries a domain field makes that domain local. Duplicates are kept and
    // passed as repeated --local-domain options.
    for (const MailMsgEnvelopeRecipient& recipient : envelope.recipients)
        if (recipient.domain)
            localDomains.push_back(DomainOf(recipient.domain->str()));
    options = {"--sender=" + sender};
    for (const MailMsgEnvelopeRecipient& recipient : envelope.recipients) {
        const std::string address = recipient.address.str();
        // Counting instead of a single find lets the duplicate domains pass.
        const bool local = std::count(localDomains.begin(), localDomains.end(), DomainOf(address)) != 0;
        if (local != recipient.domain.has_value() || (local && DomainOf(recipient.domain->str()) != DomainOf(address)) ||
            (!local && recipient.flags.value_or(0) != 0)) {
            reason = "a recipient domain or flags that do not follow from the address";
            return false;
        }
        // Recipients keep the envelope's order, which the checks of the recorded arguments rely
        // on.
        options.push_back("--recipient=" + address);
    }
    for (const std::string& domain : localDomains)
        options.push_back("--local-domain=" + domain);
    if (senderIsLocal)
        options.push_back("--sender-dn=" + envelope.senderX500->str());
    return true;
}

// The case's directory entries as the embedded directory; addresses it
// lists as "none", and all others, are unknown there.
std::string DirectoryLdif(const TestCase& testCase)
{
    // The root entry comes first, then one user entry per listed address. The CN is the part of
    // the address before '@'.
    std::string ldif = "dn: DC=example,DC=com\nobjectClass: domain\ndc: example\n";
    for (const auto& [address, attributes] : testCase.directory) {
        if (attributes == "none")
            continue;
        ldif += "\ndn: CN=" + address.substr(0, address.find('@')) +
                ",DC=example,DC=com\nobjectClass: user\nobjectCategory: person\nmail: " + address +
                "\nproxyAddresses: SMTP:" + address + "\n";
        std::istringstream in(attributes);
        std::string attribute;
        // Extra attributes are separated by '|', each split at its first colon. For example,
        // "title:Sales|department:East" adds "title: Sales" and "department: East".
        while (std::getline(in, attribute, '|')) {
            const size_t colon = attribute.find(':');
            ldif += attribute.substr(0, colon) + ": " + attribute.substr(colon + 1) + "\n";
        }
    }
    return ldif;
}

// Writes what the case needs into the installation besides its message.
void PrepareCase(const TestCase& testCase)
{
    // Needs Prepare to have run, since it uses the host. Each call overwrites the previous case's
    // settings, registry and directory.
    DeliveryEnvironment& environment = Environment();
    environment.host->WriteSettings(testCase);
    ProcessorTest::WriteCaseRegistry(testCase.registry);
    ProcessorTest::WriteFile(environment.Path("Data/directory.ldif"), DirectoryLdif(testCase));
}

struct Delivered {
    std::string message;  // as the folder or the program got it
    std::string input;    // as it was handed in
    Platform::PickupEnvelope envelope;
    // The standard output and standard error of the "deliver" run.
    std::string out;
    std::string err;
};

// The case's message through "deliver" into a fresh output folder and to the
// recording program; both must succeed, and both get the same envelope.
std::pair<Delivered, Delivered> DeliverBothWays(const TestCase& testCase, const std::vector<std::string>& options)
{
    DeliveryEnvironment& environment = Environment();
    Delivered folder, program;
    // Both runs deliver the same in.eml, written once.
    folder.input = program.input = environment.host->InputOf(testCase);
    ProcessorTest::WriteFile(environment.Path("in.eml"), folder.input);
    // Clears the results of the previous case, so the single file in Output and the recording
    // belong to this case only.
    fs::remove_all(environment.Path("Output"));
    fs::remove_all(environment.Path("recorded"));
    fs::create_directories(environment.Path("recorded"));

    std::vector<std::string> args{"deliver"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back("in.eml");
    SmtpSvcTest::RunResult result = environment.Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    folder.out = result.out;
    folder.err = result.err;
    // The folder delivery must leave exactly one pickup file. Its envelope lines are split off the
    // front so that the message can be compared alone.
    const std::vector<std::string> files = ProcessorTest::ListFiles(environment.Path("Output"));
    EXPECT_EQ(files.size(), 1u);
    if (files.size() == 1) {
        EXPECT_TRUE(Platform::ParsePickupFile(ProcessorTest::ReadFile(files[0]), folder.envelope, folder.message))
            << "no envelope lines in front";
    }

    // Reuses the same arguments and appends the program after "--", so the second run differs only
    // in where the message goes. The test expects %sender% and %recipients% to arrive in args.txt
    // as the sender and one line per recipient.
    args.insert(args.end(), {"--", "/bin/sh", KV_RECORD_DELIVERY_SCRIPT, environment.Path("recorded"), "-G", "-i",
                             "-f", "%sender%", "--", "%recipients%"});
    result = environment.Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    program.out = result.out;
    program.err = result.err;
    program.message = ProcessorTest::ReadFile(environment.Path("recorded/message.eml"));
    return {folder, program};
}

// The message with what is made at random (MIME boundaries of new parts,
// content ids of pictures) replaced by numbered names.
std::string WithoutRandomNames(std::string message)
{
    // Searches a lowercased copy, so field names match in any case. The value is cut from the
    // original at the same offsets, which works because tolower keeps the length.
    std::string lower = message;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    std::vector<std::string> names;
    for (const auto& [field, ends] : {std::pair{std::string("boundary="), std::string("\";\r\n")},
                                      std::pair{std::string("content-id:"), std::string(">\r\n")}}) {
        for (size_t at = lower.find(field); at != std::string::npos; at = lower.find(field, at + 1)) {
            // The value starts after spaces, tabs, quotes or '<'. For boundaries it ends at the
            // first quote, ';', CR or LF, and for content ids at '>', CR or LF, since
            // find_first_of treats its argument as a set.
            const size_t start = message.find_first_not_of(" \t\"<", at + field.size());
            const size_t end = message.find_first_of(ends, start);
            if (start != std::string::npos && end != std::string::npos && end > start)
                names.push_back(message.substr(start, end - start));
        }
    }
    int number = 0;
    for (const std::string& name : names) {
        // Names are numbered in the order found, boundaries before content ids. For example,
        // boundary="x7Q" becomes <random-1> everywhere it occurs.
        const std::string replacement = "<random-" + std::to_string(++number) + ">";
        // Each search resumes after the replacement just made, so the inserted text is not
        // searched again.
        for (size_t at = message.find(name); at != std::string::npos; at = message.find(name, at + replacement.size()))
            message.replace(at, name.size(), replacement);
    }
    return message;
}

// What a receiver sees, against the case's expectations.
void CheckDelivered(const TestCase& testCase, const Delivered& delivered)
{
    // The delivered message has CRLF line ends, so the input is converted before they are
    // compared.
    const std::string input = Platform::ToCrLfLineEnds(delivered.input);
    if (Expected(testCase, "Content", "changed") == "unchanged")
        EXPECT_TRUE(delivered.message == input) << "content changed:\n" << delivered.message.substr(0, 4000);
    else
        EXPECT_FALSE(delivered.message == input) << "content unchanged";

    const MimeView before = ProcessorTest::ReadMime(input);
    const MimeView after = ProcessorTest::ReadMime(delivered.message);
    CheckBody(testCase, "Text", "expect.txt", after.text);
    CheckBody(testCase, "Html", "expect.html", after.html);
    // Each original attachment must come through intact. Attachments added by processing are
    // allowed.
    for (const ProcessorTest::MimeAttachment& attachment : before.attachments)
        EXPECT_NE(std::find(after.attachments.begin(), after.attachments.end(), attachment), after.attachments.end())
            << "attachment lost or changed: " << attachment.fileName;
    if (testCase.expect.count("MediaTypes")) {
        std::string types;
        // The media types are joined with commas in the order the parsed message lists them, for
        // example "text/plain,text/html".
        for (const std::string& type : after.mediaTypes)
            types += (types.empty() ? "" : ",") + type;
        EXPECT_EQ(types, testCase.expect.at("MediaTypes"));
    }
    if (testCase.expect.count("Subject")) {
        EXPECT_EQ(after.subject, testCase.expect.at("Subject"));
    }
    for (const std::string& text : testCase.contains)
        EXPECT_NE(delivered.message.find(text), std::string::npos) << "the message lacks: " << text;
}

std::vector<std::string> CaseNames()
{
    std::vector<std::string> names;
    for (const TestCase& testCase : ProcessorTest::LoadCorpus(kCorpus))
        names.push_back(testCase.name);
    return names;
}

class SinkCorpusTest : public testing::TestWithParam<std::string> {};

TEST_P(SinkCorpusTest, Case)
{
    const TestCase testCase = ProcessorTest::LoadCase(kCorpus + "/" + GetParam());
    std::vector<std::string> options;
    std::string reason;
    if (!DeliverOptions(testCase, options, reason))
        GTEST_SKIP() << "the deliver command line cannot give this envelope: " << reason;
    ASSERT_NO_FATAL_FAILURE(Environment().Prepare());
    ASSERT_NO_FATAL_FAILURE(PrepareCase(testCase));

    const auto [folder, program] = DeliverBothWays(testCase, options);
    EXPECT_TRUE(WithoutRandomNames(folder.message) == WithoutRandomNames(program.message))
        << "the folder and the program got different messages";
    // A Status of 2 means the message was replaced by its rebuilt copy. Only the report is
    // checked, because the expectations describe the original message.
    if (Expected(testCase, "Status") == "2") {
        // Replaced by its rebuilt copy, which came back through the pickup
        // folder; the case's expectations describe the original.
        EXPECT_NE(folder.out.find("was replaced by its processed copy"), std::string::npos) << folder.out;
        return;
    }
    // DeliverOptions always puts --sender= first. sizeof of the literal counts its terminator, so
    // subtracting 1 leaves the prefix length, 9.
    Platform::PickupEnvelope expected{options.front().substr(sizeof "--sender=" - 1), {}};
    std::string expectedArgs = "-G\n-i\n-f\n" + expected.sender + "\n--\n";
    for (const std::string& option : options) {
        if (option.rfind("--recipient=", 0) == 0) {
            expected.recipients.push_back(option.substr(sizeof "--recipient=" - 1));
            expectedArgs += expected.recipients.back() + "\n";
        }
    }
    EXPECT_EQ(folder.envelope.sender, expected.sender);
    EXPECT_EQ(folder.envelope.recipients, expected.recipients);
    EXPECT_EQ(ProcessorTest::ReadFile(Environment().Path("recorded/args.txt")), expectedArgs);
    // Only the folder's copy is checked in depth; the program's copy was already shown equal apart
    // from the random names.
    CheckDelivered(testCase, folder);
}

INSTANTIATE_TEST_SUITE_P(E2e, SinkCorpusTest, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             std::string name = info.param;
                             // googletest names allow only letters, digits and underscores, so
                             // "plain-outgoing" becomes "plain_outgoing".
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST(SinkE2eTest, AMessageWhoseProcessingFailsGoesOutUnchanged)
{
    // A rule whose sender pattern is no valid expression stops the processing.
    TestCase testCase = ProcessorTest::LoadCase(kCorpus + "/plain-outgoing");
    // The unbalanced parenthesis makes the pattern invalid, so processing stops with an error.
    testCase.rules.front().values["Senders"] = "alice(@example.com";
    std::vector<std::string> options;
    std::string reason;
    ASSERT_TRUE(DeliverOptions(testCase, options, reason)) << reason;
    ASSERT_NO_FATAL_FAILURE(Environment().Prepare());
    ASSERT_NO_FATAL_FAILURE(PrepareCase(testCase));

    const auto [folder, program] = DeliverBothWays(testCase, options);
    // Byte for byte as it came, and the exit code (0) says it was delivered.
    EXPECT_TRUE(folder.message == folder.input);
    EXPECT_TRUE(program.message == program.input);
    for (const Delivered* delivered : {&folder, &program})
        EXPECT_NE(delivered->err.find("processing failed; the message goes out unchanged"), std::string::npos)
            << delivered->err;
    std::string log;
    // Joins every log file, because the error may be written to any of them.
    for (const std::string& file : ProcessorTest::ListFiles(Environment().Path("Logs")))
        log += ProcessorTest::ReadFile(file);
    const size_t error = log.find("Error: Error processing message. ");
    ASSERT_NE(error, std::string::npos) << log;
    // Searches only after the first error line, so the pattern must be named in or after that
    // report.
    EXPECT_NE(log.find("Invalid address pattern 'alice(@example.com'", error), std::string::npos) << log;
}

}  // namespace
