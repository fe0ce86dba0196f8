// Replays damaged settings.dat images through the fuzz target: every prefix
// of a valid image, systematic mutations of it, and saved fuzz inputs
// (tests/data/settings-fuzz, also the fuzzer's seed corpus).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>

#include "rules/tests/support/SettingsImages.h"
#include "rules/tests/support/TempModuleFolder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

// The largest single allocation of this program: no stored count or length
// may turn into a large allocation. Requests above the limit fail at once,
// so a loader that runs away on a stored count fails the test quickly.
constexpr size_t kAllocationLimit = 1 << 20;
std::atomic<size_t> g_largestAllocation{0};

void NoteAllocation(size_t size)
{
    size_t seen = g_largestAllocation.load();
    while (size > seen && !g_largestAllocation.compare_exchange_weak(seen, size)) {
    }
}

}  // namespace

void* operator new(size_t size)
{
    NoteAllocation(size);
    if (size > kAllocationLimit)
        throw std::bad_alloc();
    if (void* p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, size_t) noexcept { std::free(p); }

namespace {

using TestSupport::FullSettingsImage;
using TestSupport::TempModuleFolder;

class SettingsLoaderReplay : public testing::Test {
protected:
    void Replay(const std::vector<uint8_t>& image)
    {
        LLVMFuzzerTestOneInput(image.data(), image.size());
    }
    void ReplayPrefixes(const std::vector<uint8_t>& image)
    {
        for (size_t n = 0; n <= image.size(); ++n)
            Replay(std::vector<uint8_t>(image.begin(), image.begin() + static_cast<std::ptrdiff_t>(n)));
    }

    TempModuleFolder folder;
};

TEST_F(SettingsLoaderReplay, EveryPrefixOfAValidImage)
{
    const std::vector<uint8_t> image = FullSettingsImage(folder / "Logs");
    g_largestAllocation = 0;
    ReplayPrefixes(image);
    EXPECT_LT(g_largestAllocation.load(), kAllocationLimit);
}

TEST_F(SettingsLoaderReplay, MutatedImages)
{
    const std::vector<uint8_t> image = FullSettingsImage(folder / "Logs");
    g_largestAllocation = 0;
    // Single bytes set to telling values.
    for (size_t i = 0; i < image.size(); ++i) {
        for (uint8_t value : {0x00, 0x01, 0xFF}) {
            std::vector<uint8_t> mutated = image;
            mutated[i] = value;
            Replay(mutated);
        }
    }
    // 32-bit fields (counts, lengths, sizes, type ids) set to extremes.
    for (size_t i = 0; i + 4 <= image.size(); ++i) {
        for (uint32_t value : {0x7FFFFFFFu, 0xFFFFFFFFu, 1101u}) {
            std::vector<uint8_t> mutated = image;
            for (int b = 0; b < 4; ++b)
                mutated[i + b] = static_cast<uint8_t>(value >> (8 * b));
            Replay(mutated);
        }
    }
    // Bytes cut out of the middle.
    for (size_t i = 0; i + 1 < image.size(); i += 3) {
        std::vector<uint8_t> mutated = image;
        mutated.erase(mutated.begin() + static_cast<std::ptrdiff_t>(i),
                      mutated.begin() + static_cast<std::ptrdiff_t>(std::min(i + 7, image.size())));
        Replay(mutated);
    }
    EXPECT_LT(g_largestAllocation.load(), kAllocationLimit);
}

TEST_F(SettingsLoaderReplay, PropertyValuesOfOtherKindsWithHugeCounts)
{
    g_largestAllocation = 0;
    for (int valueType : {2, 4}) {
        const std::vector<uint8_t> image = TestSupport::PropertyValueImage(valueType);
        ReplayPrefixes(image);
        // Every count and size set to the largest int, with the image cut
        // anywhere after it: the element loops meet the end of the data
        // in every possible place.
        for (size_t i = 0; i + 4 <= image.size(); ++i) {
            std::vector<uint8_t> mutated = image;
            for (int b = 0; b < 4; ++b)
                mutated[i + b] = b == 3 ? 0x7F : 0xFF;
            for (size_t cut = 0; cut < 8 && cut < mutated.size() - i; ++cut)
                Replay(std::vector<uint8_t>(mutated.begin(), mutated.end() - static_cast<std::ptrdiff_t>(cut)));
        }
    }
    EXPECT_LT(g_largestAllocation.load(), kAllocationLimit);
}

TEST_F(SettingsLoaderReplay, SavedFuzzInputs)
{
    // The seed of the fuzz target and inputs it found that once hung.
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(KV_TEST_SOURCE_DIR "/data/settings-fuzz")) {
        std::ifstream in(entry.path(), std::ios::binary);
        Replay(std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {}));
        ++files;
    }
    EXPECT_GT(files, 0u);
}

}  // namespace
