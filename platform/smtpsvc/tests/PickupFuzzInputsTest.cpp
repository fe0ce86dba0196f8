// The kept inputs of the pickup file and retry note fuzzers.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/smtpsvc/fuzz/PickupFuzzEntry.h"

namespace {

template <class Check>
void Replay(const char* folder, Check check)
{
    for (const auto& entry : std::filesystem::directory_iterator(std::string(KV_TEST_SOURCE_DIR) + "/data/" + folder)) {
        std::ifstream file(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(check(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << entry.path();
    }
}

// Envelopes with and without brackets, quoted, UTF-8, a route, parameters:
// a file rewritten for the recipients left reads back the same.
TEST(PickupFuzzInputsTest, RewrittenPickupFilesReadBackTheSame)
{
    Replay("fuzz-pickup-file", PickupFuzz::RewrittenFileReadsBackTheSame);
}

// Escaped names, damaged lines, a name given twice: the note rewritten
// reads back the same.
TEST(PickupFuzzInputsTest, RewrittenRetryNotesReadBackTheSame)
{
    Replay("fuzz-retry-note", PickupFuzz::RewrittenNoteReadsBackTheSame);
}

}  // namespace
