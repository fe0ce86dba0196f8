// libFuzzer target: any bytes as a pickup file (see PickupFuzzEntry.h).
#include <cstdlib>

#include "platform/smtpsvc/fuzz/PickupFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!PickupFuzz::RewrittenFileReadsBackTheSame(data, size))
        std::abort();
    return 0;
}
