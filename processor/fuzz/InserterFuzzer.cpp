// libFuzzer target: any bytes as an HTML, plain-text or RTF body, the footer
// put below the reply text (see InserterFuzzEntry.h).
#include <cstdlib>

#include "processor/fuzz/InserterFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!InserterFuzz::FooterGoesInWithTheBodyKept(data, size))
        std::abort();
    return 0;
}
