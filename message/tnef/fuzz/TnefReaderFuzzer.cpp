// libFuzzer target: the TNEF reader and the MAPI property lists.
#include <cstdlib>

#include "message/tnef/fuzz/TnefFuzzEntries.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TnefFuzz::TnefStream(data, size))
        std::abort();
    return 0;
}
