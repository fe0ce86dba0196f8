// The TNEF road end to end: KvSmtpSvc with the sink and the processing
// library in an installation folder delivers messages whose content is a
// TNEF stream (winmail.dat, binary, as the mail server hands it on). The
// received message is replaced by one resubmitted copy, taken from the pickup
// folder; the Debian decoders judge the copy's stream.
#include <signal.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "message/CResubmissionToken.h"
#include "message/TnefTransferEncoding.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/tests/TnefTestSupport.h"
#include "platform/cdo/PickupFile.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/Module.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CSettingsRules.h"

namespace fs = std::filesystem;

namespace {

using SmtpSvcTest::ListFolder;
using SmtpSvcTest::ReadFile;
using SmtpSvcTest::TestInstallation;
using SmtpSvcTest::WriteFile;
using TnefTest::HasTool;
using TnefTest::RunTool;

// Arguments of the installation's deliver command shared by most tests. Deliver appends more after
// them, such as a second --recipient for the blind copy.
const std::vector<std::string> kDeliver = {"deliver", "--sender=anna@example.com", "--recipient=bob@outside.org",
                                           "--local-domain=example.com", "--sender-dn=cn=Anna,dc=example,dc=com"};

// The footers of the two rules, as they read in the bodies.
const char kHtmlFooter[] = "Karvelo Example Ltd., 5 Long Street, Warsaw<br>";
// The text footer is the HTML footer without its trailing <br>. RTF bodies are searched for this
// form.
const char kTextFooter[] = "Karvelo Example Ltd., 5 Long Street, Warsaw";

// The message as the mail server passes it on: the stream as the content.
std::string Wrap(const std::string& tnef, const std::string& extraHeader = std::string(), bool base64 = false)
{
    // extraHeader goes before Content-Type and must end in CRLF itself. With base64 the stream is
    // encoded in lines and declared base64; otherwise the raw bytes follow the blank line,
    // declared binary.
    return "Received: from client.example.com by mail.example.com\r\n"
           "From: Anna <anna@example.com>\r\n"
           "To: Bob <bob@outside.org>\r\n"
           "Subject: Report\r\n"
           "Date: Mon, 10 Jun 2024 09:15:00 +0200\r\n"
           "Message-ID: <tnef-1@example.com>\r\n"
           "MIME-Version: 1.0\r\n" +
           extraHeader +
           "Content-Type: application/ms-tnef; name=\"winmail.dat\"\r\n"
           "Content-Transfer-Encoding: " + (base64 ? "base64" : "binary") + "\r\n"
           "\r\n" +
           (base64 ? Tnef::EncodeBase64Lines(tnef) : tnef);
}

std::string Sample(const std::string& name)
{
    // Reads <name>.tnef from the sample folder and returns its bytes unchanged in a string.
    const TnefTest::Bytes bytes = TnefTest::ReadFile(TnefTest::SampleFolder() / (name + ".tnef"));
    return std::string(bytes.begin(), bytes.end());
}

// One pickup file taken apart: the envelope parsed from the file, and the message split at its
// first blank line.
struct Delivered {
    Platform::PickupEnvelope envelope;
    std::string header; // with its closing empty line
    std::string body;
};

// The files of a folder, by name, with their bytes.
std::map<std::string, std::string> FolderFiles(const fs::path& folder)
{
    // The error_code overload means a folder that does not exist yields an empty map instead of
    // throwing. The map keeps the files ordered by name.
    std::map<std::string, std::string> files;
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(folder, error))
        files[entry.path().filename().string()] = ReadFile(entry.path().string());
    return files;
}

class TnefRoadTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The sink library must be registered with the installation before deliver can run it. The
        // reply pattern files and templates are copied in before the rules that name the templates
        // are written.
        auto registered = m_installation.Run({"register", "KvOrdzSink.so"});
        ASSERT_EQ(registered.exitCode, 0) << registered.err;
        for (const char* kind : {"html", "text", "rtf"}) {
            const std::string name = std::string("reply_") + kind + ".dat";
            fs::create_directories(m_installation.Path("Data"));
            fs::copy_file(std::string(KV_BIN_DIR) + "/Data/" + name, m_installation.Path("Data/" + name));
        }
        fs::copy(std::string(KV_TEST_SOURCE_DIR) + "/data/e2e/templates", m_installation.Path("Templates"),
                 fs::copy_options::recursive);
        WriteSettings();
    }

    // Two rules one after the other: text and HTML footers, then a picture.
    void WriteSettings()
    {
        // Settings are saved relative to the module folder, so it points at the installation only
        // for the save. It is reset before ASSERT_TRUE, so a failed save does not leave it set for
        // later code.
        Platform::SetModuleFolderForTests(m_installation.Folder());
        CSettingsRules settings(KV_THIS_MODULE);
        // Log level 1 and a statistics folder inside the installation. Outgoing archiving is
        // switched off.
        settings.GetToolsSettings().ResetToDefaults();
        settings.GetToolsSettings().SetLogLevel(1);
        settings.GetToolsSettings().SetStatisticsFolder(m_installation.Path("Statistics").c_str());
        settings.GetToolsSettings().SetArchiveOutgoing(0);
        const std::string templates = m_installation.Path("Templates/");
        CRefCountPtr<CRuleDescDisclaimer> company(new CRuleDescDisclaimer);
        company->SetName("Company");
        company->SetTextTemplatePath((templates + "company.txt").c_str());
        company->SetHtmlTemplatePath((templates + "company.html").c_str());
        // Lets the Logo rule run on the same message after this one.
        company->SetProcessFurtherRules(true);
        CRefCountPtr<CRuleDescDisclaimer> logo(new CRuleDescDisclaimer);
        logo->SetName("Logo");
        logo->SetHtmlTemplatePath((templates + "logo.html").c_str());
        logo->SetOnlyWhenAbsent(0); // its text is in the first footer too
        // Any earlier rules are dropped, so exactly these two run, Company first.
        settings.GetRules().clear();
        settings.GetRules().push_back(company);
        settings.GetRules().push_back(logo);
        const bool saved = settings.Save();
        Platform::SetModuleFolderForTests("");
        ASSERT_TRUE(saved);
    }

    TestInstallation::Result Deliver(const std::string& message, const std::vector<std::string>& more = {})
    {
        // A copy, so the shared kDeliver list is never changed.
        std::vector<std::string> args = kDeliver;
        args.insert(args.end(), more.begin(), more.end());
        return m_installation.Run(args, message);
    }

    std::vector<Delivered> Output() const
    {
        std::vector<Delivered> delivered;
        // Each file in Output is parsed. A file that does not parse fails the test with its name,
        // and is still added.
        for (const auto& [name, bytes] : FolderFiles(m_installation.Path("Output"))) {
            Delivered one;
            std::string message;
            EXPECT_TRUE(Platform::ParsePickupFile(bytes, one.envelope, message)) << name;
            const size_t end = message.find("\r\n\r\n");
            one.header = message.substr(0, end + 4);
            // With no blank line in the message, the body is empty.
            one.body = end == std::string::npos ? std::string() : message.substr(end + 4);
            delivered.push_back(std::move(one));
        }
        return delivered;
    }

    std::string Log() const
    {
        // All log files are joined in name order, so a search covers every log the installation
        // wrote.
        std::string text;
        for (const auto& [name, bytes] : FolderFiles(m_installation.Path("Logs")))
            text += bytes;
        return text;
    }

    // The header value of the copy's marker checks out with this
    // installation's secret.
    bool HasValidMarker(const std::string& header) const
    {
        // Looks for CRLF before the name, so a name that is only the tail of another header's
        // name, or the first line, is not matched. start skips CRLF, the name, a colon and a blank
        // (name size plus 4). The value runs to the next CRLF, and a missing header gives "".
        const auto value = [&header](const std::string& name) {
            const size_t at = header.find("\r\n" + name + ": ");
            if (at == std::string::npos)
                return std::string();
            const size_t start = at + name.size() + 4;
            return header.substr(start, header.find("\r\n", start) - start);
        };
        // Verification reads this installation's machine registry file. It is switched in only for
        // the call and then reset.
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_installation.Path("registry.reg"));
        const bool valid = CResubmissionToken().Verify(value("X-Kv-Internal").c_str(), value("Message-ID").c_str());
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
        return valid;
    }

    TestInstallation m_installation;
};

// Runs `tnef` in a folder of its own; its exit code and output.
TnefTest::ToolResult Tnef(const fs::path& folder, const std::string& arguments)
{
    // Runs through a shell after cd, so tnef writes its files into that folder. The folder is
    // quoted with single quotes, so its path cannot contain one.
    return RunTool("cd '" + folder.string() + "' && tnef " + arguments);
}

TEST_F(TnefRoadTest, EachSampleComesOutAsOneFootedCopy)
{
    KV_REQUIRE_SAMPLES();
    // Skips instead of failing where the two decoders are not installed.
    if (!HasTool("tnef") || !HasTool("ytnef"))
        GTEST_SKIP() << "tnef and ytnef are not installed";
    // The HTML body is made for a message without bodies, and the logo goes
    // with the HTML footer.
    const struct {
        const char* name;
        bool html;
        bool rtf;
    } samples[] = {{"body", true, false},     {"data-before-name", false, true}, {"long-filename", false, true},
                   {"rtf", false, true},      {"triples", false, true},          {"unicode-mapi-attr", true, false},
                   {"two-files", true, false}};
    const std::string logo = ReadFile(m_installation.Path("Templates/logo.png"));
    for (const auto& sample : samples) {
        SCOPED_TRACE(sample.name);
        // Output is cleared per sample so Output() sees only this copy. Logs are kept, so the
        // check after the loop covers every sample.
        fs::remove_all(m_installation.Path("Output"));
        const std::string input = Sample(sample.name);
        const auto result = Deliver(Wrap(input));
        ASSERT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.out.find("the message was replaced by its processed copy"), std::string::npos) << result.out;

        // One message goes out: the copy, with the received header (the
        // sender's Message-ID too) and its valid marker.
        const std::vector<Delivered> delivered = Output();
        ASSERT_EQ(delivered.size(), 1u);
        const Delivered& copy = delivered[0];
        EXPECT_EQ(copy.envelope.sender, "anna@example.com");
        EXPECT_EQ(copy.envelope.recipients, std::vector<std::string>{"bob@outside.org"});
        // rfind with position 0 can only match at the very start, so this is a prefix test: the
        // copy's header begins with the received header unchanged.
        EXPECT_EQ(copy.header.rfind("Received: from client.example.com by mail.example.com\r\n"
                                    "From: Anna <anna@example.com>\r\nTo: Bob <bob@outside.org>\r\n"
                                    "Subject: Report\r\nDate: Mon, 10 Jun 2024 09:15:00 +0200\r\n"
                                    "Message-ID: <tnef-1@example.com>\r\nMIME-Version: 1.0\r\n",
                                    0),
                  0u)
            << copy.header;
        // A second Message-ID after the first must not exist: the copy carries only the sender's.
        EXPECT_EQ(copy.header.find("Message-ID:", copy.header.find("Message-ID:") + 1), std::string::npos);
        EXPECT_TRUE(HasValidMarker(copy.header)) << copy.header;
        // Both folders empty: no working files remain, and the resubmitted copy has left the
        // pickup folder.
        EXPECT_TRUE(ListFolder(m_installation.Path("Temp")).empty());
        EXPECT_TRUE(ListFolder(m_installation.Path("Pickup")).empty());

        // The decoders read the stream; the bodies hold the footers; the
        // attachments are the bytes they were, and the logo is one more.
        TnefTest::TempFolder work;
        TnefTest::WriteFile(work.path() / "in.tnef", TnefTest::Bytes(input.begin(), input.end()));
        TnefTest::WriteFile(work.path() / "out.tnef", TnefTest::Bytes(copy.body.begin(), copy.body.end()));
        // -t lists the stream without extracting. Besides a zero exit code, any ERROR in tnef's
        // output fails, and ytnef must accept the same stream.
        const auto listed = Tnef(work.path(), "-t -f out.tnef");
        EXPECT_EQ(listed.exitCode, 0) << listed.output;
        EXPECT_EQ(listed.output.find("ERROR"), std::string::npos) << listed.output;
        const auto ytnef = RunTool("cd '" + work.path().string() + "' && ytnef out.tnef");
        EXPECT_EQ(ytnef.exitCode, 0) << ytnef.output;

        fs::create_directories(work.path() / "before");
        fs::create_directories(work.path() / "after");
        // The original's attachments go to before. The copy's attachments and its body, saved as
        // message.html or message.rtf, go to after.
        Tnef(work.path(), "-C before -f in.tnef");
        const auto saved = Tnef(work.path(), "-C after --save-body=message --body-pref=hr -f out.tnef");
        EXPECT_EQ(saved.exitCode, 0) << saved.output;
        std::map<std::string, std::string> after = FolderFiles(work.path() / "after");
        if (sample.html) {
            EXPECT_NE(after["message.html"].find(kHtmlFooter), std::string::npos) << after["message.html"];
            EXPECT_NE(after["message.html"].find("<img src=\"cid:"), std::string::npos) << after["message.html"];
        }
        if (sample.rtf) {
            EXPECT_NE(after["message.rtf"].find(kTextFooter), std::string::npos) << after["message.rtf"];
        }
        // With the body files removed, every name in after is either an original attachment, which
        // must keep its bytes, or a new picture, which must equal the logo's bytes.
        after.erase("message.html");
        after.erase("message.rtf");
        const std::map<std::string, std::string> before = FolderFiles(work.path() / "before");
        int pictures = 0;
        for (const auto& [name, bytes] : after) {
            const auto original = before.find(name);
            if (original == before.end()) {
                ++pictures;
                EXPECT_EQ(bytes, logo) << name;
            } else {
                EXPECT_EQ(bytes, original->second) << name;
            }
        }
        EXPECT_EQ(pictures, sample.html ? 1 : 0);
        // With each name already checked, equal sizes also prove that no original attachment was
        // lost from the copy.
        EXPECT_EQ(after.size(), before.size() + pictures);
    }
    // Checked once after the loop, since the log gathers every sample's delivery.
    EXPECT_NE(Log().find("--- Rule 'Logo' excecuted."), std::string::npos);
}

TEST_F(TnefRoadTest, AStreamThatCameBase64GoesOutBase64)
{
    KV_REQUIRE_SAMPLES();
    const auto result = Deliver(Wrap(Sample("rtf"), std::string(), true));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Delivered> delivered = Output();
    ASSERT_EQ(delivered.size(), 1u);
    const Delivered& copy = delivered[0];
    // The encoding the stream arrived in is declared again on the copy.
    EXPECT_NE(copy.header.find("\r\nContent-Transfer-Encoding: base64\r\n"), std::string::npos) << copy.header;
    EXPECT_TRUE(HasValidMarker(copy.header)) << copy.header;
    std::string stream;
    // Decoding gives the rebuilt stream back. Its first four bytes must be the fixed signature,
    // and it must differ from the sample because of the footer.
    ASSERT_TRUE(Tnef::DecodeBase64(copy.body, stream));
    ASSERT_GE(stream.size(), 4u);
    EXPECT_EQ(stream.substr(0, 4), std::string("\x78\x9f\x3e\x22", 4));  // the TNEF signature
    EXPECT_NE(stream, Sample("rtf"));  // rebuilt with the footer
    // Every CRLF-ended line of the body may hold at most 76 characters. A last line with no CRLF
    // after it is not measured.
    for (size_t start = 0, end; (end = copy.body.find("\r\n", start)) != std::string::npos; start = end + 2)
        EXPECT_LE(end - start, 76u);
}

// A blind copy's recipient gets the copy through its envelope and is named
// in no header; bytes the pickup folder could mistake (dots after line
// ends, bare line feeds) arrive as they were sent.
TEST_F(TnefRoadTest, ABlindCopyReachesItsRecipientUnnamed)
{
    KV_REQUIRE_SAMPLES();
    // Bytes chosen to test line handling: dots after CRLF, a doubled dot, a bare LF, a NUL, and a
    // dot at the very end.
    const TnefTest::Bytes attachment = {'\r', '\n', '.', '\r', '\n', '.', '.', 'x', '\n', '.', 0, '\r', '\n', '.'};
    TnefTest::TnefBuilder stream;
    stream.Version().Codepage();
    TnefTest::ByteWriter properties;
    // One MAPI property, the HTML body: a count of 1, PT_BINARY and PR_HTML, one value of 26
    // bytes, then the 26 characters and two zero bytes to pad 26 to 28, a multiple of four.
    properties.U32(1).U16(PT_BINARY).U16(PR_HTML).U32(1).U32(26).Text("<html><body></body></html>").Zeros(2);
    stream.Record(1, attMAPIProps, properties.bytes());
    // Level-2 records describe the one attachment. Its title gives the extracted file name
    // dots.bin.
    stream.Record(2, attAttachRenddata, TnefTest::ByteWriter().U16(1).U32(0).U16(0).U16(0).U32(0).bytes());
    stream.Record(2, attAttachTitle, {'d', 'o', 't', 's', '.', 'b', 'i', 'n', 0});
    stream.Record(2, attAttachData, attachment);
    const std::string input(stream.bytes().begin(), stream.bytes().end());

    // The second recipient comes only through the envelope, written with capitals. No header of
    // the message names it.
    const auto result = Deliver(Wrap(input), {"--recipient=Dave@Outside.org"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Delivered> delivered = Output();
    ASSERT_EQ(delivered.size(), 1u);
    // Both recipients are in the copy's envelope, the added one in lower case and after the To
    // recipient.
    EXPECT_EQ(delivered[0].envelope.recipients, (std::vector<std::string>{"bob@outside.org", "dave@outside.org"}));
    // This fragment matches the added address however its first letter is cased, so no header of
    // the copy may name it.
    EXPECT_EQ(delivered[0].header.find("ave@"), std::string::npos) << delivered[0].header;
    const std::string& body = delivered[0].body;
    // The attachment's bytes must appear verbatim in the body, with no dot doubled and no line end
    // rewritten.
    EXPECT_NE(body.find(std::string(attachment.begin(), attachment.end())), std::string::npos);
    if (HasTool("tnef")) {
        TnefTest::TempFolder work;
        TnefTest::WriteFile(work.path() / "out.tnef", TnefTest::Bytes(body.begin(), body.end()));
        Tnef(work.path(), "-f out.tnef");
        const TnefTest::Bytes extracted = TnefTest::ReadFile(work.path() / "dots.bin");
        EXPECT_EQ(extracted, attachment);
    }
}

TEST_F(TnefRoadTest, AForgedMarkerIsNoMarker)
{
    KV_REQUIRE_SAMPLES();
    // The incoming message carries a marker header with a value that does not verify.
    const auto result = Deliver(Wrap(Sample("body"), "X-Kv-Internal: 1\r\n"));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Delivered> delivered = Output();
    ASSERT_EQ(delivered.size(), 1u);
    // The copy has a valid marker of its own, the forged line is gone, and the footer was added.
    // The forged header did not make the message count as already processed.
    EXPECT_TRUE(HasValidMarker(delivered[0].header)) << delivered[0].header;
    EXPECT_EQ(delivered[0].header.find("X-Kv-Internal: 1\r\n"), std::string::npos);
    EXPECT_NE(delivered[0].body.find("Karvelo Example Ltd."), std::string::npos);
    EXPECT_NE(Log().find("The header 'X-Kv-Internal' carries no valid value; the message is processed as any other."),
              std::string::npos);
}

// A sender and a recipient with a quoted local part with a blank: the
// processed copy's envelope reads back whole, and the copy goes out once,
// footed, on both roads.
TEST_F(TnefRoadTest, AQuotedAddressWithABlankGetsItsFootedCopyOnceOnBothRoads)
{
    // Needs no samples: the stream is built here, holding only an empty HTML body.
    const std::string address = "\"bob smith\"@example.org";
    TnefTest::TnefBuilder stream;
    stream.Version().Codepage();
    TnefTest::ByteWriter properties;
    properties.U32(1).U16(PT_BINARY).U16(PR_HTML).U32(1).U32(26).Text("<html><body></body></html>").Zeros(2);
    stream.Record(1, attMAPIProps, properties.bytes());
    const std::string message = Wrap(std::string(stream.bytes().begin(), stream.bytes().end()));

    // Not kDeliver: the sender and the only recipient are the same quoted address, and no local
    // domain is given.
    const auto result = m_installation.Run({"deliver", "--sender=" + address, "--recipient=" + address}, message);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Delivered> delivered = Output();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_EQ(delivered[0].envelope.sender, address);
    EXPECT_EQ(delivered[0].envelope.recipients, std::vector<std::string>{address});
    EXPECT_TRUE(HasValidMarker(delivered[0].header)) << delivered[0].header;
    EXPECT_TRUE(ListFolder(m_installation.Path("Pickup")).empty());

    // Second road: the service serves SMTP on a port the system picks (":0") and relays to a
    // recording server. The chosen port is then read back from the installation folder.
    SmtpSvcTest::RecordingServer nextHop;
    const pid_t service = SmtpSvcTest::StartKvSmtpSvc(
        m_installation.Folder(),
        {"serve", "--listen=127.0.0.1:0", "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint())});
    const int port = SmtpSvcTest::ServedPort(m_installation.Folder());
    // On failure, the service's captured standard output shows why no port was found.
    ASSERT_GT(port, 0) << ReadFile(m_installation.Path(".test-stdout"));
    SmtpSvc::NextHop client({"127.0.0.1", port});
    std::string error;
    EXPECT_TRUE(client.Send({address, {address}}, message, error)) << error;
    // SIGTERM stops the service, and FinishKvSmtpSvc collects its exit. The next hop must then
    // hold exactly one message, the marked copy, with the address whole in both envelope fields.
    kill(service, SIGTERM);
    const auto served = SmtpSvcTest::FinishKvSmtpSvc(m_installation.Folder(), service);
    EXPECT_EQ(served.exitCode, 0) << served.err;
    const auto received = nextHop.Received();
    ASSERT_EQ(received.size(), 1u) << served.err;
    EXPECT_EQ(received[0].sender, address);
    EXPECT_EQ(received[0].recipients, std::vector<std::string>{address});
    // Only the header block, blank line included, is passed to the marker check.
    EXPECT_TRUE(HasValidMarker(received[0].data.substr(0, received[0].data.find("\r\n\r\n") + 4)));
}

// A property list of a hundred thousand small properties (a form that once
// cost two objects a property) goes out footed, every other property as it
// came and in its place.
TEST_F(TnefRoadTest, AListOfManySmallPropertiesIsFootedAndKeptWhole)
{
    // Each small property takes 8 bytes: type and id, then a 4-byte PT_LONG or a 2-byte PT_I2
    // padded with two zeros. 100000 properties make 800000 bytes, and the ids cycle, so they
    // repeat.
    const DWORD count = 100'000;
    TnefTest::ByteWriter small;
    for (DWORD i = 0; i < count; ++i) {
        if (i % 2)
            small.U16(PT_I2).U16(WORD(0x6000 + i % 0x1000)).U16(WORD(i)).Zeros(2);
        else
            small.U16(PT_LONG).U16(WORD(0x6000 + i % 0x1000)).U32(i);
    }
    TnefTest::ByteWriter properties;
    // The count is one more than the small properties because the HTML body property comes first.
    properties.U32(count + 1).U16(PT_BINARY).U16(PR_HTML).U32(1).U32(26).Text("<html><body></body></html>").Zeros(2);
    properties.Append(small.bytes());
    TnefTest::TnefBuilder stream;
    stream.Version().Codepage().Record(1, attMAPIProps, properties.bytes());

    const auto result = Deliver(Wrap(std::string(stream.bytes().begin(), stream.bytes().end())));
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const std::vector<Delivered> delivered = Output();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_TRUE(HasValidMarker(delivered[0].header)) << delivered[0].header;
    const std::string& body = delivered[0].body;
    // The same count, the footed HTML body first, then the small properties
    // in one piece.
    const std::string countBytes(properties.bytes().begin(), properties.bytes().begin() + 4);
    const size_t html = body.find(countBytes + std::string("\x02\x01\x13\x10", 4));
    const size_t footer = body.find(kHtmlFooter);
    const size_t rest = body.find(std::string(small.bytes().begin(), small.bytes().end()));
    ASSERT_NE(rest, std::string::npos);
    // Order in the copy: the HTML property, its footer, then the small properties as one unbroken
    // block.
    EXPECT_LT(html, footer);
    EXPECT_LT(footer, rest);
}

// What the rewriter must not or cannot change goes out as it came.
TEST_F(TnefRoadTest, SystemMessagesAndUnreadableStreamsPassUnchanged)
{
    KV_REQUIRE_SAMPLES();
    TnefTest::TnefBuilder system;
    system.Version().Codepage();
    TnefTest::ByteWriter properties;
    // A Unicode message class of 32 bytes: 15 characters plus a terminating zero, each two bytes.
    properties.U32(1).U16(PT_UNICODE).U16(PR_MESSAGE_CLASS).U32(1).U32(32);
    for (char c : std::string("IPM.Replication"))
        properties.U16(WORD(c));
    properties.U16(0);
    system.Record(1, attMAPIProps, properties.bytes());

    // Three inputs that must pass unchanged, each with the log line that says why.
    const struct {
        const char* name;
        std::string tnef;
        const char* logged;
    } cases[] = {
        {"system message", std::string(system.bytes().begin(), system.bytes().end()),
         "--- Rule 'Company' and all following rules aborted."},
        {"multi-valued property", Sample("multi-value-attribute"),
         "Error: Error while processing rules: 'Error deserializing MAPI property 'Simple property: 1205 Type: "
         "1002'. Error: Usuported MAPI property type. 1002. Cannot deserialize this property."},
        {"no TNEF stream", "Hello, this is no stream.\r\n",
         "Error: Error while processing rules: 'KvTnefStreamCopier::Proceed. Data received is not a valid TNEF "
         "stream. Signature: 6c6c6548'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(m_installation.Path("Output"));
        const std::string message = Wrap(c.tnef);
        const auto result = Deliver(message);
        ASSERT_EQ(result.exitCode, 0) << result.err;
        const auto files = FolderFiles(m_installation.Path("Output"));
        ASSERT_EQ(files.size(), 1u);
        // The single output file is the two envelope lines followed by the message exactly as
        // delivered: no copy was made, and nothing was changed.
        EXPECT_EQ(files.begin()->second, "x-sender: <anna@example.com>\r\nx-receiver: <bob@outside.org>\r\n" + message);
        EXPECT_NE(Log().find(c.logged), std::string::npos) << Log();
        // Nothing was left in Pickup or Temp for any of the three inputs.
        EXPECT_TRUE(ListFolder(m_installation.Path("Pickup")).empty());
        EXPECT_TRUE(ListFolder(m_installation.Path("Temp")).empty());
    }
}

} // namespace
