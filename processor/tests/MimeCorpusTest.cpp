// Public MIME test messages (KV_TESTDATA_DIR/mime: the test suites of four
// MIME libraries, many of them deliberately odd or broken) through the
// processing library with a footer rule for every message. Each must come
// out footed with everything else intact or byte for byte as it came, as
// GMime and Python's email package both read it (check_mime_corpus.py).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "processor/tests/support/ProcessorHost.h"

namespace ProcessorTest {
namespace {

namespace fs = std::filesystem;

const std::string kCorpus = std::string(KV_TESTDATA_DIR) + "/mime";
// An ASCII piece of the footer, found whatever charset the body is in.
const char* const kMarker = "Pozdrawiamy";

TestCase FooterCase(const std::string& file)
{
    TestCase testCase;
    testCase.name = fs::path(file).stem().string();
    testCase.envelope = "Sender=alice@example.com\nRecipient=bob@partner.example\nFlags=0\n";
    testCase.settings = {{"ArchiveOutgoing", "0"}};
    // Below the reply text, so the reply markers are searched in every body.
    testCase.rules.push_back(TestRule{{{"Name", "Footer"}, {"Text", "polish.txt"}, {"Html", "polish.html"},
                                       {"ReplyPosition", "0"}},
                                      {}});
    testCase.input = {{"File", file}};
    return testCase;
}

TEST(MimeCorpus, EveryMessageIsFootedIntactOrPassesUnchanged)
{
    if (!fs::is_directory(kCorpus))
        GTEST_SKIP() << "no outside MIME messages in " << kCorpus;
    std::vector<std::string> files;
    for (const auto& entry : fs::directory_iterator(kCorpus))
        if (entry.path().extension() == ".eml")
            files.push_back(entry.path().string());
    std::sort(files.begin(), files.end());
    ASSERT_GE(files.size(), 200u);

    const fs::path folder = fs::temp_directory_path() / ("kv-mime-corpus-" + std::to_string(getpid()));
    fs::remove_all(folder);
    fs::create_directories(folder);
    ProcessorInstallation installation;
    ProcessorHost host(installation);
    for (const std::string& file : files) {
        const TestCase testCase = FooterCase(file);
        const Outcome outcome = host.Run(testCase);
        WriteFile((folder / (testCase.name + ".in")).string(), outcome.input);
        WriteFile((folder / (testCase.name + ".out")).string(), outcome.content);
        // What passes as it came says why in the log.
        if (outcome.content == outcome.input) {
            const bool said = std::any_of(outcome.logLines.begin(), outcome.logLines.end(), [](const std::string& line) {
                return line.rfind("E ", 0) == 0 || line.find("Skipping") != std::string::npos;
            });
            EXPECT_TRUE(said) << testCase.name << " passed unchanged without a reason in the log";
        }
    }
    const std::string command =
        "python3 '" + std::string(KV_TEST_SOURCE_DIR) + "/check_mime_corpus.py' '" + folder.string() + "' " + kMarker;
    const int status = std::system(command.c_str());
    EXPECT_EQ(status, 0) << "the messages and their outcomes are in " << folder;
    if (status == 0)
        fs::remove_all(folder);
}

}  // namespace
}  // namespace ProcessorTest
