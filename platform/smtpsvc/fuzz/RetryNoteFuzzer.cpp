// libFuzzer target: any bytes as the pickup folder's retry note (see
// PickupFuzzEntry.h).
#include <cstdlib>

#include "platform/smtpsvc/fuzz/PickupFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!PickupFuzz::RewrittenNoteReadsBackTheSame(data, size))
        std::abort();
    return 0;
}
