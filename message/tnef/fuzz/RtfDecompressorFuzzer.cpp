// libFuzzer target: the compressed-RTF decoder (and the encoder on what it
// decodes).
#include <cstdlib>

#include "message/tnef/fuzz/TnefFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TnefFuzz::CompressedRtf(data, size))
        std::abort();
    return 0;
}
