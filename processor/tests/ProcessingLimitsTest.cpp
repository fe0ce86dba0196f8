// The limits' fuzz entry (processor/fuzz/ProcessingLimitsEntry.h) in the
// test run: it sees what GMime builds during the processing, and the inputs
// kept from fuzzing leave nothing past the limits.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "processor/fuzz/ProcessingLimitsEntry.h"

namespace {

using ProcessingLimits::LastWalked;
using ProcessingLimits::ProcessedPastTheLimits;

std::string ReadAll(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The entry holds to the limits what GMime built: with nothing walked it
// would pass anything. The processing reads address fields from the raw
// values the counted parse read, so it parses none of them again.
TEST(ProcessingLimitsTest, WalksTheTreesAndParsesNoAddressAgain)
{
    const std::string message =
        "From: Anna Kowalska <anna@example.com>\r\n"
        "To: bob@partner.example\r\n"
        "Subject: Hello\r\n"
        "MIME-Version: 1.0\r\n"
        "Content-Type: text/plain; charset=us-ascii\r\n"
        "\r\n"
        "Hello Bob.\r\n";
    EXPECT_EQ(ProcessedPastTheLimits(message), "");
    EXPECT_GE(LastWalked().trees, 1u);
    EXPECT_EQ(LastWalked().laterParses, 0u);
}

// Past a limit the message passes as it came, and what the refused parse
// built is not held against it; just within them it is footed and judged.
TEST(ProcessingLimitsTest, JudgesOnlyWhatTheLimitsLetThrough)
{
    const auto withFields = [](int count) {
        std::string message = "From: anna@example.com\r\nTo: bob@partner.example\r\n";
        for (int i = 0; i < count; ++i)
            message += "X-Note-" + std::to_string(i) + ": n\r\n";
        return message + "\r\nHello.\r\n";
    };
    EXPECT_EQ(ProcessedPastTheLimits(withFields(10)), "");  // 12 fields: the limit
    EXPECT_GE(LastWalked().trees, 1u);
    EXPECT_EQ(ProcessedPastTheLimits(withFields(11)), "");
}

TEST(ProcessingLimitsTest, KeptInputsStayWithinTheLimits)
{
    std::vector<std::filesystem::path> files;
    for (const char* folder : {"/../../platform/cdo/tests/data/fuzz", "/../../platform/cdo/tests/data/limits-fuzz"})
        for (const auto& entry : std::filesystem::directory_iterator(std::string(KV_TEST_SOURCE_DIR) + folder))
            files.push_back(entry.path());
    ASSERT_FALSE(files.empty());
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        EXPECT_EQ(ProcessedPastTheLimits(ReadAll(file)), "");
    }
}

}  // namespace
