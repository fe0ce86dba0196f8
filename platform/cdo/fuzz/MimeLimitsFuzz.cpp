// Any bytes as a message: the limits count no less than GMime builds
// (see MimeLimitsCompare.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "platform/cdo/fuzz/MimeLimitsCompare.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string shortfall = Cdo::ScanShortfall(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!shortfall.empty()) {
        std::fprintf(stderr, "%s\n", shortfall.c_str());
        __builtin_trap();
    }
    return 0;
}
