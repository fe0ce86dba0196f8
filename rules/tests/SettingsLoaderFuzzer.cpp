// Fuzz target for the settings.dat loader: any image loads without a crash;
// what was kept saves as an image that loads intact, and from then on saving
// and loading change nothing. (The first save may differ from the second: a
// file without tool settings gets the default folders when it is read.)
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/KvMemoryArchive.h"
#include "rules/CSettingsRules.h"

namespace {

// Loads `image` into a new store; aborts when it is not read intact.
void SaveReloaded(KvMemoryArchive& image, KvMemoryArchive& saved)
{
    image.Rewind();
    CSettingsRules settings(nullptr);
    if (settings.LoadFromArchive(image) != CSettingsRules::LoadResult::Loaded)
        std::abort();
    settings.SaveToArchive(saved);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    KvMemoryArchive image;
    image.Write(data, static_cast<DWORD>(size));
    image.Rewind();
    CSettingsRules settings(nullptr);
    settings.LoadFromArchive(image);

    KvMemoryArchive first;
    settings.SaveToArchive(first);
    KvMemoryArchive second;
    SaveReloaded(first, second);
    KvMemoryArchive third;
    SaveReloaded(second, third);
    if (third.GetSize() != second.GetSize() || std::memcmp(third.GetData(), second.GetData(), second.GetSize()) != 0)
        std::abort();
    return 0;
}
