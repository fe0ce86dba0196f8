// End to end: KvOrdzProc.so loaded from an installation folder as the sink
// loads it, fed the mail messages of the corpus (data/e2e) with the sink's
// real services, and checked by what a receiver and an administrator see:
// the result, the decoded bodies, the statistics row, the archive copy and
// the log.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>

#include "platform/win32/Clock.h"
#include "processor/tests/support/E2eChecks.h"
#include "processor/tests/support/MimeReader.h"
#include "processor/tests/support/ProcessorHost.h"

namespace ProcessorTest {
namespace {

namespace fs = std::filesystem;

// Root of the corpus. Each subfolder is one case. CaseNames and the second-pass test list the
// subfolders through LoadCorpus, and each parameterised test loads one of them by name.
const std::string kCorpus = std::string(KV_TEST_SOURCE_DIR) + "/data/e2e";

// One installation and one host per test program.
class HostEnvironment : public testing::Environment {
public:
    // Releases the host before the installation it was constructed from, the reverse of the order
    // in which Host() builds them.
    void TearDown() override
    {
        host.reset();
        installation.reset();
    }
    // Created on first use. The first call makes the installation and then the host; later calls
    // return the same host. Every test in the program therefore shares one loaded processor and
    // whatever state it keeps.
    ProcessorHost& Host()
    {
        if (!host) {
            installation = std::make_unique<ProcessorInstallation>();
            host = std::make_unique<ProcessorHost>(*installation);
        }
        return *host;
    }
    std::unique_ptr<ProcessorInstallation> installation;
    std::unique_ptr<ProcessorHost> host;
};

HostEnvironment* Environment()
{
    // Registered with googletest once, on the first call, and the static keeps the pointer.
    // Googletest owns the object and calls TearDown after all tests.
    static HostEnvironment* environment =
        static_cast<HostEnvironment*>(testing::AddGlobalTestEnvironment(new HostEnvironment));
    return environment;
}

ProcessorHost& Host()
{
    return Environment()->Host();
}

// Keeps empty fields: "a||b" gives {"a", "", "b"}, and an empty text gives one empty field. This
// lets CheckStatistics count the fields exactly.
std::vector<std::string> Split(const std::string& text, char separator)
{
    std::vector<std::string> parts(1);
    for (char c : text) {
        if (c == separator)
            parts.emplace_back();
        else
            parts.back() += c;
    }
    return parts;
}

std::string Join(const std::vector<std::string>& parts, const char* separator)
{
    std::string text;
    // The separator goes only between parts, so an empty vector gives "" and one part gives
    // itself.
    for (size_t i = 0; i < parts.size(); ++i)
        text += (i ? separator : "") + parts[i];
    return text;
}

// Local date as year-month-day with zero padding, in the form of the dated subfolder that
// CheckArchive expects under the archive folder.
std::string Today()
{
    const struct tm local = Platform::LocalTime(Platform::Time());
    char text[32];
    std::snprintf(text, sizeof text, "%d-%02d-%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return text;
}

std::string InstallationFolder()
{
    // Empty until Host() has made the installation, so before then {install} placeholders expand
    // to nothing.
    return Environment()->installation ? Environment()->installation->Folder() : std::string();
}

// \n and \t written out in case.ini.
std::string Unescaped(std::string text)
{
    // Each pair of backslash and letter becomes one character, for example backslash-n to a line
    // feed. The search resumes one past the replaced spot, so the inserted character is not
    // scanned again.
    for (const auto& [escape, character] : {std::pair{"\\n", "\n"}, std::pair{"\\t", "\t"}}) {
        for (size_t at = text.find(escape); at != std::string::npos; at = text.find(escape, at + 1))
            text.replace(at, 2, character);
    }
    return text;
}

std::string Trimmed(const std::string& text)
{
    // Strips blanks, tabs, CR and LF from both ends. A text made only of these gives "".
    const size_t first = text.find_first_not_of(" \t\r\n");
    const size_t last = text.find_last_not_of(" \t\r\n");
    return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

void CheckLog(const TestCase& testCase, const Outcome& outcome)
{
    const std::string all = Join(outcome.logLines, "\n");
    // LogEmpty=1 requires that no line at all was logged, on top of any expected lines checked
    // below.
    if (Expected(testCase, "LogEmpty") == "1") {
        EXPECT_TRUE(outcome.logLines.empty()) << all;
    }
    // The expected lines in their order; others may come between them.
    size_t next = 0;
    // Each expected line is a copy because {install} (nine characters) is replaced in place by the
    // installation folder. Each search starts again from the beginning of the line.
    for (std::string expected : testCase.expectedLog) {
        for (size_t at = expected.find("{install}"); at != std::string::npos; at = expected.find("{install}"))
            expected.replace(at, 9, InstallationFolder());
        // Each search starts one past the previous match, so the expected lines must appear in
        // their order. A missing line leaves next where it was, and the lines after it are still
        // looked for from the same point.
        const auto found = std::find(outcome.logLines.begin() + static_cast<std::ptrdiff_t>(next),
                                     outcome.logLines.end(), expected);
        EXPECT_NE(found, outcome.logLines.end()) << "missing (in order): " << expected << "\n--- log:\n" << all;
        if (found != outcome.logLines.end())
            next = static_cast<size_t>(found - outcome.logLines.begin()) + 1;
    }
    // Forbidden texts are matched as substrings anywhere in the joined log, not as whole lines.
    for (const std::string& forbidden : testCase.forbiddenLog)
        EXPECT_EQ(all.find(forbidden), std::string::npos) << "unexpected: " << forbidden << "\n--- log:\n" << all;
}

void CheckStatistics(const TestCase& testCase, const Outcome& outcome)
{
    // With no Statistics key, no row may be written at all.
    const std::string expected = Expected(testCase, "Statistics", "none");
    if (expected == "none") {
        // The streamed message calls front() only when the expectation fails, which happens only
        // when at least one row exists.
        EXPECT_TRUE(outcome.statisticsRows.empty()) << Join(outcome.statisticsRows.front(), "|");
        return;
    }
    // Exactly one row of nine fields. Field 1 is a timestamp checked only by its pattern, and
    // field 4 must equal the input's byte count. The other seven, in the order 0, 2, 3, 5, 6, 7,
    // 8, must equal the expected text exactly.
    ASSERT_EQ(outcome.statisticsRows.size(), 1u);
    const std::vector<std::string>& row = outcome.statisticsRows.front();
    ASSERT_EQ(row.size(), 9u) << Join(row, "|");
    const std::vector<std::string> fields = Split(expected, '|');
    ASSERT_EQ(fields.size(), 7u) << "Statistics= needs seven fields";
    EXPECT_TRUE(std::regex_match(row[1], std::regex(R"(\d\d/\d\d/\d\d \d\d:\d\d:\d\d)"))) << row[1];
    EXPECT_EQ(row[4], std::to_string(outcome.input.size()));
    const std::vector<std::string> actual = {row[0], row[2], row[3], row[5], row[6], row[7], row[8]};
    EXPECT_EQ(Join(actual, "|"), expected);
}

void CheckArchive(const TestCase& testCase, const Outcome& outcome)
{
    const std::string expected = Expected(testCase, "Archive", "none");
    if (expected == "none") {
        // As in CheckStatistics, front() is only reached when the expectation fails, that is, when
        // a file exists.
        EXPECT_TRUE(outcome.archiveFiles.empty()) << outcome.archiveFiles.front().first;
        return;
    }
    ASSERT_EQ(outcome.archiveFiles.size(), 1u);
    const auto& [path, bytes] = outcome.archiveFiles.front();
    // The single archive file must lie under the expected folder in today's dated subfolder.
    // ArchiveName, when given, fixes the rest of the path. The bytes must equal the processed
    // content, not the input.
    const std::string folder = expected + "/" + Today() + "/";
    EXPECT_EQ(path.substr(0, folder.size()), folder) << path;
    if (testCase.expect.count("ArchiveName")) {
        EXPECT_EQ(path.substr(folder.size()), testCase.expect.at("ArchiveName"));
    }
    EXPECT_TRUE(bytes == outcome.content) << "the archive copy differs from the content";
}

void CheckOutcome(const TestCase& testCase, const Outcome& outcome)
{
    // Result defaults to 0. Status is checked only when the case gives it, and a missing status
    // counts as 0.
    EXPECT_EQ(outcome.result, std::stoi(Expected(testCase, "Result", "0")));
    if (testCase.expect.count("Status")) {
        EXPECT_EQ(outcome.status.value_or(0), std::stoul(testCase.expect.at("Status")));
    }

    // Content defaults to "changed": unless the case says otherwise, the processor must alter the
    // message.
    const std::string content = Expected(testCase, "Content", "changed");
    if (content == "unchanged") {
        EXPECT_TRUE(outcome.content == outcome.input) << "content changed:\n" << outcome.content.substr(0, 4000);
    } else {
        EXPECT_FALSE(outcome.content == outcome.input) << "content unchanged";
    }

    // Both messages are parsed. Every attachment of the input must reappear equal in the output.
    // The output may carry extra attachments, such as an added picture.
    const MimeView before = ReadMime(outcome.input);
    const MimeView after = ReadMime(outcome.content);
    CheckBody(testCase, "Text", "expect.txt", after.text);
    CheckBody(testCase, "Html", "expect.html", after.html);
    // Nothing the sender attached is lost or altered.
    for (const MimeAttachment& attachment : before.attachments) {
        const bool kept = std::find(after.attachments.begin(), after.attachments.end(), attachment) !=
                          after.attachments.end();
        EXPECT_TRUE(kept) << "attachment lost or changed: " << attachment.fileName << " (" << attachment.mediaType
                          << ")";
    }
    // The output's media types are compared in their order, joined by commas.
    if (testCase.expect.count("MediaTypes")) {
        EXPECT_EQ(Join(after.mediaTypes, ","), testCase.expect.at("MediaTypes"));
    }
    if (testCase.expect.count("Subject")) {
        EXPECT_EQ(after.subject, testCase.expect.at("Subject"));
    }
    if (testCase.expect.count("From")) {
        // The From header loses its CRs and outer blanks before it is compared. Line feeds and
        // tabs in the case's value are written as escapes.
        EXPECT_EQ(Trimmed(WithoutCr(after.from)), Unescaped(testCase.expect.at("From")));
    }
    for (const std::string& text : testCase.contains)
        EXPECT_NE(outcome.content.find(text), std::string::npos) << "the content lacks: " << text;
    // Events defaults to 0, so a case that expects none need not say so.
    EXPECT_EQ(outcome.events.size(), std::stoul(Expected(testCase, "Events", "0")));

    CheckStatistics(testCase, outcome);
    CheckArchive(testCase, outcome);
    CheckLog(testCase, outcome);
}

std::vector<std::string> CaseNames()
{
    std::vector<std::string> names;
    for (const TestCase& testCase : LoadCorpus(kCorpus))
        names.push_back(testCase.name);
    return names;
}

class CorpusTest : public testing::TestWithParam<std::string> {};

TEST_P(CorpusTest, Case)
{
    const TestCase testCase = LoadCase(kCorpus + "/" + GetParam());
    // Archive names are checked as a first message of the day makes them.
    Host();
    std::filesystem::remove_all(Environment()->installation->Path("Archive"));
    const Outcome outcome = Host().Run(testCase);
    CheckOutcome(testCase, outcome);
}

INSTANTIATE_TEST_SUITE_P(E2e, CorpusTest, testing::ValuesIn(CaseNames()),
                         [](const testing::TestParamInfo<std::string>& info) {
                             // Test names may not contain '-', so it becomes '_', as in the corpus
                             // name plain-outgoing.
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// What must come out the same when a case runs again: the archive file's
// name may differ (the first run's copy holds the name), its bytes may not.
std::string Comparable(const Outcome& outcome)
{
    // Builds a text from the result, the status (0 when none), the content, each statistics row
    // with its timestamp masked, each archive file's folder and bytes without its file name, and
    // the log.
    std::string text = "result " + std::to_string(outcome.result) + "\nstatus " +
                       std::to_string(outcome.status.value_or(0)) + "\n" + outcome.content + "\n";
    // The row is copied so that masking field 1 leaves the outcome untouched.
    for (std::vector<std::string> row : outcome.statisticsRows) {
        row[1] = "<date>";
        text += Join(row, "|") + "\n";
    }
    for (const auto& [path, bytes] : outcome.archiveFiles)
        text += "archive " + path.substr(0, path.rfind('/')) + "\n" + bytes + "\n";
    const std::regex archived("Message archived to file: '.*'\\.");
    // Boundaries GMime makes for new multiparts are random.
    text = std::regex_replace(text, std::regex("=-[A-Za-z0-9+/]{20}"), "<boundary>");
    for (const std::string& line : outcome.logLines) {
        // The reply-pattern service says when it reads its files; it keeps
        // them, so only the first message of the process reads.
        if (line.find("regexp definition") != std::string::npos || line.find("Regexp definition") != std::string::npos)
            continue;
        // Only the archive file name in this log line is masked. The rest of the line must match
        // exactly.
        text += std::regex_replace(line, archived, "Message archived to file: <file>.") + "\n";
    }
    return text;
}

TEST(ProcessorE2eSuite, ASecondPassOverTheCorpusGivesTheSameResults)
{
    const std::vector<TestCase> corpus = LoadCorpus(kCorpus);
    // A corpus folder that cannot be found or is nearly empty fails here instead of passing with
    // nothing compared.
    ASSERT_GE(corpus.size(), 30u);
    std::vector<std::string> first;
    // The first pass runs every case before the second pass starts. Each second run therefore sees
    // the shared host after the whole corpus has gone through it once.
    for (const TestCase& testCase : corpus)
        first.push_back(Comparable(Host().Run(testCase)));
    for (size_t i = 0; i < corpus.size(); ++i) {
        const std::string second = Comparable(Host().Run(corpus[i]));
        EXPECT_TRUE(second == first[i]) << corpus[i].name << " differs on the second pass:\n--- first\n"
                                        << first[i].substr(0, 6000) << "\n--- second\n"
                                        << second.substr(0, 6000);
    }
}

}  // namespace
}  // namespace ProcessorTest
