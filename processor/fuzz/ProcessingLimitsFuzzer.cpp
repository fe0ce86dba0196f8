// Any bytes as a message through the whole processing: what GMime and the
// processing built of it stays within the limits (ProcessingLimitsEntry.h).
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "processor/fuzz/ProcessingLimitsEntry.h"

// The processing library holds a copy of the static base library, as it
// does in an installation, and so does this program: the same globals
// twice, each used by its own code, which is no fault.
extern "C" const char* __asan_default_options() { return "detect_odr_violation=0"; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string past =
        ProcessingLimits::ProcessedPastTheLimits(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!past.empty()) {
        std::fprintf(stderr, "%s\n", past.c_str());
        __builtin_trap();
    }
    return 0;
}
