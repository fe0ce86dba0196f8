/*
 * Runs the two fuzz entry points inside the ordinary test run. Every file of the corpus-tnef and
 * corpus-rtf folders under the test data must keep its properties. Each sample stream must do the
 * same, together with its prefixes and copies with single bytes flipped. Each sample's RTF body
 * gets the same variants through the RTF entry twice, once as flipped and once with its CRC
 * recomputed so that the damage gets past the CRC check.
 */
#include <gtest/gtest.h>

#include "message/tnef/CompressedRtfCodec.h"
#include "message/tnef/fuzz/TnefFuzzEntries.h"
#include "message/tnef/tests/TnefTestSupport.h"

using namespace TnefTest;

namespace {

using Entry = bool (*)(const uint8_t*, size_t);

// Throws when the folder is missing, as directory_iterator does. The paths are sorted because the
// directory order is unspecified and the run order should be stable.
std::vector<std::filesystem::path> CorpusFiles(const char* folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(KV_TEST_SOURCE_DIR) / "data" / folder))
        if (entry.is_regular_file())
            files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

bool RunEntry(Entry entry, const Bytes& bytes) { return entry(bytes.data(), bytes.size()); }

// The input, its prefixes and copies with single bytes changed; `fix` may
// repair a copy (a CRC) so the damage reaches deeper.
void ReplayVariants(Entry entry, const Bytes& input, void (*fix)(Bytes&) = nullptr)
{
    EXPECT_TRUE(RunEntry(entry, input));
    // Tries about 120 positions at most: a 6000-byte input gives step 50, while anything under 240
    // bytes gives step 1 and tries every position.
    const size_t step = std::max<size_t>(1, input.size() / 120);
    for (size_t n = 0; n < input.size(); n += step)
        EXPECT_TRUE(RunEntry(entry, Bytes(input.begin(), input.begin() + long(n)))) << "prefix " << n;
    for (size_t at = 0; at < input.size(); at += step)
        for (BYTE mask : {BYTE(0x01), BYTE(0x80), BYTE(0xFF)}) {
            Bytes flipped = input;
            flipped[at] ^= mask;
            if (fix)
                fix(flipped);
            EXPECT_TRUE(RunEntry(entry, flipped)) << "flip at " << at << " with " << int(mask);
        }
}

// Uses the header layout of the compressed RTF codec: CRC at 12 over bytes 16 onward. Shorter
// copies have no CRC field and are left as they are.
void FixCrc(Bytes& bytes)
{
    if (bytes.size() < 16)
        return;
    const DWORD crc = CompressedRtf::Crc(bytes.data() + 16, bytes.size() - 16);
    for (int i = 0; i < 4; ++i)
        bytes[12 + i] = BYTE(crc >> (8 * i));
}

}  // namespace

TEST(FuzzReplayTest, KeptCorporaPass)
{
    const struct {
        const char* folder;
        Entry entry;
    } corpora[] = {{"corpus-tnef", TnefFuzz::TnefStream}, {"corpus-rtf", TnefFuzz::CompressedRtf}};
    for (const auto& corpus : corpora) {
        const std::vector<std::filesystem::path> files = CorpusFiles(corpus.folder);
        EXPECT_FALSE(files.empty()) << corpus.folder;
        for (const auto& file : files)
            EXPECT_TRUE(RunEntry(corpus.entry, ReadFile(file))) << file;
    }
}

TEST(FuzzReplayTest, SamplesTheirPrefixesAndFlippedBytesPass)
{
    KV_REQUIRE_SAMPLES();
    for (const std::string& name : SampleNames()) {
        SCOPED_TRACE(name);
        const Bytes stream = ReadFile(SampleFolder() / (name + ".tnef"));
        ReplayVariants(TnefFuzz::TnefStream, stream);
        const Bytes rtf = RtfBodyOf(stream);
        if (!rtf.empty()) {
            ReplayVariants(TnefFuzz::CompressedRtf, rtf);
            ReplayVariants(TnefFuzz::CompressedRtf, rtf, FixCrc);
        }
    }
}
