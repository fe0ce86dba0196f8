// The processor in-process, with recording services and the module-folder
// seam: the roads the end-to-end corpus cannot reach (failing services,
// names taken in the archive) and the small pieces of the road.
#include "processor/CPostCategorizeProc.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/KvFolders.h"
#include "message/CResubmissionToken.h"
#include "message/tnef/CompressedRtfCodec.h"
#include "message/tnef/MapiPropTypes.h"
#include "message/tnef/tests/TnefTestSupport.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "platform/smtpsvc/MailMsgLoader.h"
#include "platform/win32/Clock.h"
#include "platform/win32/Module.h"
#include "processor/tests/support/FakeProcessorServices.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/tests/support/TempModuleFolder.h"

namespace {

namespace fs = std::filesystem;
using TestSupport::FakeLogFile;
using TestSupport::FakeRemoveOldArchives;
using TestSupport::FakeReplyTextTemplates;
using TestSupport::FakeResultsetCache;
using TestSupport::FakeServicesContainer;
using TestSupport::FakeStatisticsFile;

// The envelope parsed for each run: one sender and one recipient outside the sender's domain, with
// recipient flags 0.
constexpr const char* kOutgoingEnvelope = "Sender=alice@example.com\nRecipient=bob@partner.example\nFlags=0\n";

// A minimal message; extra headers go in before Content-Type, and its Message-ID is the one
// resubmission values are made for below.
std::string PlainMessage(const std::string& extraHeaders = "", const std::string& contentType = "text/plain")
{
    return "From: Alice <alice@example.com>\r\nTo: bob@partner.example\r\nSubject: Hello\r\n"
           "Message-ID: <m1@example.com>\r\n" +
           extraHeaders + "Content-Type: " + contentType + "\r\n\r\nHello Bob.\r\n";
}

// The local date as YYYY-MM-DD, the name of the day folder under an archive direction. tm_year
// counts from 1900 and tm_mon from 0, hence the corrections.
std::string Today()
{
    const struct tm local = Platform::LocalTime(Platform::Time());
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

// Lists the regular files under a folder, relative to it and sorted. A missing folder gives an
// empty list, because the error ends the loop instead of throwing.
std::vector<std::string> Files(const std::string& folder)
{
    std::vector<std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error))
        if (it->is_regular_file())
            files.push_back(it->path().lexically_relative(folder).string());
    std::sort(files.begin(), files.end());
    return files;
}

class CPostCategorizeProcTest : public testing::Test {
protected:
    // Registers each fake under the IID the processor asks for and gives the sender a cache entry.
    // It writes the footer text and saves settings with the disclaimer rule, so each test starts
    // with outgoing statistics and archiving on.
    void SetUp() override
    {
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_folder / "registry.reg");
        m_services->AddService(IID_ILogFile, m_log);
        m_services->AddService(IID_IReplyTextTemplates, m_replies);
        m_services->AddService(IID_IADQueryResultsetCache, m_cache);
        m_services->AddService(IID_IStatisticsFile, m_statistics);
        m_services->AddService(IID_IRemoveOldArchives, m_cleaner);
        m_cache->Put("alice@example.com", {});
        std::ofstream(m_folder / "footer.txt") << "Footer text";
        WriteSettings(true);
    }
    void TearDown() override { Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, ""); }

    // Rewrites the settings from defaults: log level 1, outgoing statistics and archiving on, and
    // the archive under ArchiveRoot. adjust runs after these, so it can override any of them;
    // withRule adds one disclaimer rule, Company, that reads footer.txt.
    void WriteSettings(bool withRule, const std::function<void(CToolsFileSettings&)>& adjust = nullptr)
    {
        CSettingsRules settings(KV_THIS_MODULE);
        CToolsFileSettings& tools = settings.GetToolsSettings();
        tools.ResetToDefaults();
        tools.SetLogLevel(1);
        tools.SetStatisticsOutgoing(1);
        tools.SetArchiveOutgoing(1);
        tools.SetArchiveFolder(ArchiveRoot().c_str());
        if (adjust)
            adjust(tools);
        if (withRule) {
            CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
            rule->SetName("Company");
            rule->SetReplyPosition(1);
            rule->SetTextTemplatePath((m_folder / "footer.txt").c_str());
            settings.GetRules().push_back(rule);
        }
        // An ASSERT in a helper returns only from the helper, so the calling test goes on after a
        // failed save.
        ASSERT_TRUE(settings.Save());
    }

    std::string ArchiveRoot() const { return m_folder / "Archive"; }

    // Parses the envelope, makes a fresh message from the content and lets adjust change it. It
    // keeps the starting content in m_input for comparison, then runs one new processor and
    // returns its result: 0 on the roads that succeed, 1 on those that fail.
    int Run(const std::string& content, const std::string& envelope = kOutgoingEnvelope,
            const std::function<void(IMailMsgProperties*)>& adjust = nullptr)
    {
        MailMsgEnvelope parsed;
        std::string error;
        EXPECT_TRUE(Platform::ParseMailMsgEnvelope(envelope, parsed, error)) << error;
        // Dropping the previous run's message makes each run start anew.
        m_message.Release();
        EXPECT_EQ(Platform::CreateMailMsg(content, parsed, &m_message), S_OK);
        if (adjust)
            adjust(m_message);
        m_input = Content();
        // Made at count 0: the holder takes the first reference.
        IPostCategorizeProc* created = nullptr;
        EXPECT_EQ(CPostCategorizeProc::CreateInstance(&created), S_OK);
        const CComPtr<IPostCategorizeProc> processor(created);
        return processor->ProcessMessage(m_services, m_message, nullptr, nullptr);
    }

    // Reads the raw content by casting to CMailMsg, relying on CreateMailMsg having made that
    // class.
    std::string Content() const { return static_cast<CMailMsg*>(m_message.p)->GetContent(); }

    // Matches lines by prefix: rfind with position 0 looks only at the start of each line.
    bool Logged(const std::string& prefix) const
    {
        const std::vector<std::string> lines = m_log->WrittenTexts();
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    }

    // Each fake records what the processor did with it, and m_services hands them out by IID.
    TestSupport::TempModuleFolder m_folder;
    CComPtr<FakeLogFile> m_log{new FakeLogFile};
    CComPtr<FakeReplyTextTemplates> m_replies{new FakeReplyTextTemplates};
    CComPtr<FakeResultsetCache> m_cache{new FakeResultsetCache};
    CComPtr<FakeStatisticsFile> m_statistics{new FakeStatisticsFile};
    CComPtr<FakeRemoveOldArchives> m_cleaner{new FakeRemoveOldArchives};
    CComPtr<FakeServicesContainer> m_services{new FakeServicesContainer};
    CComPtr<IMailMsgProperties> m_message;
    std::string m_input;
};

TEST_F(CPostCategorizeProcTest, RoadsTheCorpusDoesNotTake)
{
    struct Case {
        const char* name;
        std::string content;
        const char* line;  // a line the road writes
        int rows;
        bool changed;
    };
    // Each case names a log line that marks the road taken, the number of statistics rows
    // expected, and whether the content should change. A signed root is skipped with no row, while
    // a signed part two levels down leaves the message footed.
    const Case cases[] = {
        // Media types compare without case and with their parameters.
        {"signed in capitals",
         PlainMessage("", "Multipart/SIGNED; protocol=\"application/pkcs7-signature\"; boundary=\"s\"") +
             "--s\r\nContent-Type: text/plain\r\n\r\nx\r\n--s--\r\n",
         "Message is signed. Skipping.", 0, false},
        // Only the root and its children are looked at.
        {"signed two levels down",
         PlainMessage("", "multipart/mixed; boundary=\"a\"") +
             "--a\r\nContent-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\nContent-Type: text/plain\r\n\r\n"
             "Inner text.\r\n--b\r\nContent-Type: multipart/signed; boundary=\"c\"\r\n\r\n--c\r\n"
             "Content-Type: text/plain\r\n\r\nSigned.\r\n--c--\r\n--b--\r\n--a--\r\n",
         "Plain text disclaimer inserted.", 1, true},
        {"no message id for the marker", PlainMessage("X-Kv-Internal: 1\r\n"),
         "The header 'X-Kv-Internal' carries no valid value", 1, true},
    };
    for (const Case& c : cases) {
        // Rows are cleared per case, so the count belongs to that run alone.
        m_statistics->rows.clear();
        EXPECT_EQ(Run(c.content), 0) << c.name;
        EXPECT_TRUE(Logged(c.line)) << c.name;
        EXPECT_EQ(m_statistics->rows.size(), static_cast<size_t>(c.rows)) << c.name;
        EXPECT_EQ(Content() != m_input, c.changed) << c.name;
    }
}

TEST_F(CPostCategorizeProcTest, ADirectoryNameOfBlanksIsTakenAsItStands)
{
    // A sender X.500 name of two blanks is logged with its blanks kept, not dropped as empty.
    EXPECT_EQ(Run(PlainMessage(), kOutgoingEnvelope,
                  [](IMailMsgProperties* message) { message->PutStringA(IMMPID_MP_SENDER_ADDRESS_X500, "  "); }),
              0);
    EXPECT_TRUE(Logged("Subject: 'Hello'. Sender: 'alice@example.com' - '  '"));
}

TEST_F(CPostCategorizeProcTest, AFailureAfterTheFootersPutsTheMessageBackAsItCame)
{
    // The statistics write fails after the footer has been added. The run returns 1, logs the
    // cause, restores the received content and leaves no archive copy.
    m_statistics->failWrite = true;
    EXPECT_EQ(Run(PlainMessage()), 1);
    EXPECT_TRUE(Logged("Error processing message. Statistics file is not writable."));
    EXPECT_TRUE(Logged("The changes made to the message were undone; it passes on as it was received."));
    EXPECT_EQ(Content(), m_input);
    EXPECT_TRUE(Files(ArchiveRoot()).empty());
}

// A failure the processing library did not foresee still says what it was:
// running out of memory (an address-space limit of the service) is named
// as such, a standard exception by its text.
TEST_F(CPostCategorizeProcTest, AnUnforeseenFailureIsNamedForWhatItWas)
{
    // bad_alloc gets its own wording, other standard exceptions log their what() text, and
    // anything else logs the generic line. Each case still returns 1 and restores the content.
    const struct {
        const char* name;
        std::function<void()> raise;
        const char* line;
    } cases[] = {
        {"out of memory", [] { throw std::bad_alloc(); },
         "Error processing message. It ran out of memory (the memory or address space the process may use)"},
        {"too long", [] { throw std::length_error("basic_string::_M_create"); },
         "Error processing message. basic_string::_M_create"},
        {"anything else", [] { throw 7; }, "Unknown error processing message."},
    };
    for (const auto& one : cases) {
        SCOPED_TRACE(one.name);
        // The fake statistics service is given the throwing function, so the exception rises from
        // inside processing.
        m_statistics->raise = one.raise;
        EXPECT_EQ(Run(PlainMessage()), 1);
        // On failure every logged line is printed, to show what was written instead.
        EXPECT_TRUE(Logged(one.line)) << testing::PrintToString(m_log->WrittenTexts());
        EXPECT_EQ(Content(), m_input);
    }
}

TEST_F(CPostCategorizeProcTest, ResubmittedCopiesNeedThisInstallationsValue)
{
    // A value made for this message's own Message-ID marks it as already handled: nothing is
    // logged and the content stays as it came.
    const CResubmissionToken token;
    const CStringA value = token.Make("<m1@example.com>");
    ASSERT_FALSE(value.IsEmpty());
    EXPECT_EQ(Run(PlainMessage("X-Kv-Internal: " + value.str() + "\r\n")), 0);
    EXPECT_TRUE(m_log->AllLines().empty());
    EXPECT_EQ(Content(), m_input);

    // A value made for another Message-ID is no value.
    EXPECT_EQ(Run(PlainMessage("X-Kv-Internal: " + token.Make("<other@example.com>").str() + "\r\n")), 0);
    EXPECT_TRUE(Logged("The header 'X-Kv-Internal' carries no valid value"));
    // A value made for another Message-ID is treated as invalid, so the message is processed and
    // the footer changes it.
    EXPECT_NE(Content(), m_input);
}

TEST_F(CPostCategorizeProcTest, StatisticsSwitchedOffStillMoveToTheNewDay)
{
    // With statistics and archiving off, the new-day check still runs once, but no row is written
    // and neither attempt is logged.
    WriteSettings(true, [](CToolsFileSettings& tools) {
        tools.SetStatisticsOutgoing(0);
        tools.SetArchiveOutgoing(0);
    });
    EXPECT_EQ(Run(PlainMessage()), 0);
    EXPECT_EQ(m_statistics->newDayChecks, 1);
    EXPECT_TRUE(m_statistics->rows.empty());
    EXPECT_FALSE(Logged("Attempting to create statistics entry."));
    EXPECT_FALSE(Logged("Attempting to archive message."));
}

TEST_F(CPostCategorizeProcTest, TheRowAndTheSettingsGoToTheStatisticsService)
{
    WriteSettings(true, [](CToolsFileSettings& tools) {
        tools.SetStatisticsFolder("/var/stats");
        tools.SetCsvSeparator("<TAB>");
        tools.SetStatisticsDaysToKeep(12);
    });
    EXPECT_EQ(Run(PlainMessage()), 0);
    ASSERT_EQ(m_statistics->rows.size(), 1u);
    // The columns checked by index are 0 the subject, 2 the sender, 4 the size received in bytes,
    // and 8 the applied rules in brackets.
    const std::vector<std::string>& row = m_statistics->rows.front();
    EXPECT_EQ(row[0], "Hello");
    EXPECT_EQ(row[2], "alice@example.com");
    // The size is that of the input, taken before the footer is added.
    EXPECT_EQ(row[4], std::to_string(m_input.size()));
    EXPECT_EQ(row[8], "[Company]");
    EXPECT_EQ(m_statistics->folder, "/var/stats");
    EXPECT_EQ(m_statistics->separator, "<TAB>");
    EXPECT_EQ(m_statistics->daysToKeep, 12);
    EXPECT_TRUE(m_statistics->enabled);

    // The copy and the folders made for it are for owner and group only.
    const std::vector<std::string> files = Files(ArchiveRoot());
    ASSERT_EQ(files.size(), 1u);
    struct stat info {};
    // The expected modes are 0640 for the copy and 0750 for the Outgoing and day folders.
    for (const auto& [path, mode] : {std::pair{"/" + files[0], 0640u}, std::pair{std::string("/Outgoing"), 0750u},
                                     std::pair{"/Outgoing/" + Today(), 0750u}}) {
        ASSERT_EQ(stat((ArchiveRoot() + path).c_str(), &info), 0) << path;
        // Masking with 0777 keeps only the permission bits, dropping the file-type bits of
        // st_mode.
        EXPECT_EQ(info.st_mode & 0777, mode) << path;
    }
}

TEST_F(CPostCategorizeProcTest, AFailedCleanUpIsLoggedAndTheCopyStillWritten)
{
    // The archive root exists beforehand, and the clean-up service is set to fail.
    fs::create_directories(ArchiveRoot());
    m_cleaner->fail = true;
    EXPECT_EQ(Run(PlainMessage()), 0);
    EXPECT_TRUE(Logged("Error while removing old archives. Invalid archive folder name '1800-13-01'."));
    // The one call is recorded as the root, 30 and "out" joined by '|'; the copy and the row are
    // written despite the failure.
    EXPECT_EQ(m_cleaner->calls, std::vector<std::string>{ArchiveRoot() + "|30|out"});
    EXPECT_EQ(Files(ArchiveRoot()).size(), 1u);
    EXPECT_EQ(m_statistics->rows.size(), 1u);

    // Without the service the clean-up is left out.
    m_services->RemoveService(IID_IRemoveOldArchives);
    // Without the service, the run still succeeds and logs the omission; its copy makes two files.
    EXPECT_EQ(Run(PlainMessage()), 0);
    EXPECT_TRUE(Logged("No archive clean-up service; old archives are not removed."));
    EXPECT_EQ(Files(ArchiveRoot()).size(), 2u);
}

TEST_F(CPostCategorizeProcTest, ArchiveCopiesNeverShareAFile)
{
    // With the fixed name pattern "copy", the file already in place is kept and each run picks
    // another name, giving three files after two runs.
    WriteSettings(true, [](CToolsFileSettings& tools) { tools.SetArchiveFileNamePattern("copy"); });
    const std::string folder = ArchiveRoot() + "/Outgoing/" + Today();
    fs::create_directories(folder);
    std::ofstream(folder + "/copy.eml") << "an earlier copy";
    EXPECT_EQ(Run(PlainMessage()), 0);
    EXPECT_EQ(Run(PlainMessage()), 0);
    const std::vector<std::string> files = Files(ArchiveRoot());
    ASSERT_EQ(files.size(), 3u);
    std::ifstream earlier(folder + "/copy.eml");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(earlier), {}), "an earlier copy");
}

TEST_F(CPostCategorizeProcTest, AnArchiveThatCannotBeWrittenCostsOnlyTheCopy)
{
    // A file where the direction's folder should be.
    fs::create_directories(ArchiveRoot());
    // A plain file named Outgoing blocks the direction folder. Only the archive step fails, while
    // the row and the footer still happen.
    std::ofstream(ArchiveRoot() + "/Outgoing") << "in the way";
    EXPECT_EQ(Run(PlainMessage()), 0);
    EXPECT_TRUE(Logged("Failed to archive the message."));
    EXPECT_EQ(m_statistics->rows.size(), 1u);
    EXPECT_NE(Content(), m_input);
}

TEST_F(CPostCategorizeProcTest, TheTraceIsWrittenAtTheDetailedLevelWithATabPerDepth)
{
    // At level 1 the rule selection trace is logged, indented one tab per depth.
    EXPECT_EQ(Run(PlainMessage()), 0);
    EXPECT_TRUE(Logged("Rule selection track"));
    EXPECT_TRUE(Logged("\tChecking rule 'Company'"));
    EXPECT_TRUE(Logged("\t\tChecking blocked senders."));

    WriteSettings(true, [](CToolsFileSettings& tools) { tools.SetLogLevel(0); });
    // A new log service lets the checks see only the second run; its level shows the processor set
    // it from the settings.
    m_log = new FakeLogFile;
    m_services->RemoveService(IID_ILogFile);
    m_services->AddService(IID_ILogFile, m_log);
    EXPECT_EQ(Run(PlainMessage()), 0);
    EXPECT_EQ(m_log->GetLevel(), 0);
    // At level 0 the trace is gone, but the basic lines remain.
    EXPECT_FALSE(Logged("Rule selection track"));
    EXPECT_TRUE(Logged("Detected new message."));
}

// A message whose content is a TNEF stream of this property list.
std::string TnefMessageOf(const TnefTest::ByteWriter& properties)
{
    TnefTest::TnefBuilder stream;
    stream.Version().Codepage().Record(1, attMAPIProps, properties.bytes());
    return "From: Alice <alice@example.com>\r\nTo: bob@partner.example\r\nSubject: Hello\r\n"
           "Message-ID: <m1@example.com>\r\nContent-Type: application/ms-tnef\r\n"
           "Content-Transfer-Encoding: binary\r\n\r\n" +
           std::string(stream.bytes().begin(), stream.bytes().end());
}

// A message whose content is a TNEF stream with this compressed RTF body.
std::string TnefMessage(const std::vector<BYTE>& compressed)
{
    TnefTest::ByteWriter properties;
    // One property with one value: the count, type PT_BINARY, tag PR_RTF_COMPRESSED, then the byte
    // length and the bytes.
    properties.U32(1).U16(PT_BINARY).U16(PR_RTF_COMPRESSED).U32(1).U32(DWORD(compressed.size())).Append(compressed);
    // Pads the value to a multiple of four: 10 bytes need (4 - 2) % 4 = 2 zeros, 12 bytes need
    // none.
    properties.Zeros((4 - compressed.size() % 4) % 4);
    return TnefMessageOf(properties);
}

// A TNEF message whose only body is plain text of `size` bytes in code
// page 1251: Cyrillic lines.
std::string PlainTextTnefMessage(size_t size)
{
    const std::string line = "\xCF\xF0\xE8\xE2\xE5\xF2, \xEC\xE8\xF0! "
                             "\xD1\xF7\xB8\xF2 \xE7\xE0 \xEA\xE2\xE0\xF0\xF2\xE0\xEB.\r\n";
    std::string text;
    text.reserve(size + line.size());
    // Repeats the line until the text reaches size, then cuts it to exactly size, possibly
    // mid-line.
    while (text.size() < size)
        text += line;
    text.resize(size);
    const size_t length = text.size() + 1;  // with its closing zero
    TnefTest::ByteWriter properties;
    // Two properties, the code page as PT_LONG PR_INTERNET_CPID and then the body as one
    // PT_STRING8 value.
    properties.U32(2).U16(PT_LONG).U16(PR_INTERNET_CPID).U32(1251);
    // Zeros writes the closing zero plus padding to four. For 9 characters the length is 10, so 1
    // + 2 = 3 zero bytes follow.
    properties.U16(PT_STRING8).U16(PR_BODY).U32(1).U32(DWORD(length)).Text(text).Zeros(1 + (4 - length % 4) % 4);
    return TnefMessageOf(properties);
}

std::string TnefMessage()
{
    // A short RTF body, compressed to serve as the message's only body.
    const std::string rtf = "{\\rtf1\\ansi Hello Bob.\\par}";
    return TnefMessage(CompressedRtf::Compress(reinterpret_cast<const BYTE*>(rtf.data()), rtf.size()));
}

TEST_F(CPostCategorizeProcTest, ATnefMessageIsReplacedByItsRebuiltCopy)
{
    fs::create_directories(m_folder / "Pickup");
    // A TNEF message is not changed in place: the original gets abort-delivery status and keeps
    // its content. A rebuilt copy, with x-sender and x-receiver lines first, goes to the Pickup
    // folder.
    EXPECT_EQ(Run(TnefMessage()), 0);
    DWORD status = 0;
    m_message->GetDWORD(IMMPID_MP_MESSAGE_STATUS, &status);
    EXPECT_EQ(status, MP_STATUS_ABORT_DELIVERY);
    EXPECT_EQ(Content(), m_input);
    const std::vector<std::string> copies = Files(m_folder / "Pickup");
    ASSERT_EQ(copies.size(), 1u);
    std::ifstream file(m_folder / "Pickup" + "/" + copies[0], std::ios::binary);
    const std::string copy{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    EXPECT_EQ(copy.rfind("x-sender: <alice@example.com>\r\nx-receiver: <bob@partner.example>\r\nFrom: Alice", 0), 0u);
    // The body starts after the first blank line; its RTF property is extracted and decompressed
    // to look for the footer.
    const std::string body = copy.substr(copy.find("\r\n\r\n") + 4);
    std::string rtf;
    ASSERT_EQ(CompressedRtf::Decompress(TnefTest::RtfBodyOf(TnefTest::Bytes(body.begin(), body.end())).data(),
                                        TnefTest::RtfBodyOf(TnefTest::Bytes(body.begin(), body.end())).size(), rtf),
              CompressedRtf::Status::Ok);
    EXPECT_NE(rtf.find("Footer text"), std::string::npos) << rtf;
    // No temporary files are left, and the row names the rule.
    EXPECT_TRUE(Files(m_folder / "Temp").empty());
    ASSERT_EQ(m_statistics->rows.size(), 1u);
    EXPECT_EQ(m_statistics->rows[0][8], "[Company]");
}

// The copy cannot be made (no secret for its marker without a registry):
// the received message goes on as it came, and no rule counts as applied.
TEST_F(CPostCategorizeProcTest, ATnefMessageWhoseCopyCannotBeMadeGoesOnUnchanged)
{
    fs::create_directories(m_folder / "Pickup");
    // A damaged registry file leaves no secret for the marker, so building the copy fails.
    std::ofstream(m_folder / "registry.reg") << "damaged\n";
    EXPECT_EQ(Run(TnefMessage()), 0);
    DWORD status = 0;
    m_message->GetDWORD(IMMPID_MP_MESSAGE_STATUS, &status);
    // The status stays 0 and the content is unchanged; neither Pickup nor Temp holds a file, and
    // the row lists no rule.
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(Content(), m_input);
    EXPECT_TRUE(Logged("Error while processing rules: 'Failed to submit message to smtp server. 'Cannot make the "
                       "value of the header 'X-Kv-Internal'"));
    EXPECT_TRUE(Files(m_folder / "Pickup").empty());
    EXPECT_TRUE(Files(m_folder / "Temp").empty());
    ASSERT_EQ(m_statistics->rows.size(), 1u);
    EXPECT_EQ(m_statistics->rows[0][8], "");
}

// An RTF body of eight bytes of text per byte, decompressed past what the
// message may hold or past the size its header declares, or a plain-text
// body whose HTML would be more than the message may hold: the message goes
// on unchanged, with the reason, and is not footed from a body cut short.
TEST_F(CPostCategorizeProcTest, ATnefRtfBodyPastItsBoundsLeavesTheMessageUnchanged)
{
    fs::create_directories(m_folder / "Pickup");
    const struct {
        const char* what;
        std::string message;
        const char* reason;
    } cases[] = {
        // 2.5 MB of tokens: 20 MiB of text, past 12 MiB and a thirty-second of the message.
        {"more than the message may hold", TnefMessage(TnefTest::EightFoldRtf("{\\rtf1\\ansi a", 20 << 20, "}")),
         "Error while processing rules: 'The RTF body decompresses to more than "},
        {"more than its header declares", TnefMessage(TnefTest::EightFoldRtf("{\\rtf1\\ansi a", 5000, "}", 1000)),
         "Error while processing rules: 'The compressed RTF body goes on past the size its header declares."},
        // 13 MiB of text: its HTML is past 12 MiB and a thirty-second of the message.
        {"plain text whose HTML is more than the message may hold", PlainTextTnefMessage(13 << 20),
         "Error while processing rules: 'The HTML body made of the plain-text body is larger than "},
    };
    // Each oversized body leaves status 0, the content as received, the reason in the log, and
    // Pickup empty.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Run(c.message), 0);
        DWORD status = 0;
        m_message->GetDWORD(IMMPID_MP_MESSAGE_STATUS, &status);
        EXPECT_EQ(status, 0u);
        EXPECT_EQ(Content(), m_input);
        EXPECT_TRUE(Logged(c.reason));
        EXPECT_TRUE(Files(m_folder / "Pickup").empty());
    }
    // Within both, the same bodies are footed.
    EXPECT_EQ(Run(TnefMessage(TnefTest::EightFoldRtf("{\\rtf1\\ansi a", 5000, "}"))), 0);
    // Each accepted message adds exactly one copy to Pickup.
    EXPECT_EQ(Files(m_folder / "Pickup").size(), 1u);
    EXPECT_EQ(Run(PlainTextTnefMessage(1 << 20)), 0);
    EXPECT_EQ(Files(m_folder / "Pickup").size(), 2u);
}

TEST(PostCategorizeProcPieces, SpecialClassTexts)
{
    // Classes 1, 2 and 4 have their own texts. Any other value is printed as a signed number, so
    // 0xFFFFFFFF shows as -1.
    EXPECT_EQ(GetSpecialClassText(1), CStringA("This is a system message."));
    EXPECT_EQ(GetSpecialClassText(2), CStringA("This is a replication message."));
    EXPECT_EQ(GetSpecialClassText(4), CStringA("This is a Delivery Status Notification message."));
    EXPECT_EQ(GetSpecialClassText(3), CStringA("This is a special message of class 3"));
    EXPECT_EQ(GetSpecialClassText(0xFFFFFFFF), CStringA("This is a special message of class -1"));
}

}  // namespace
