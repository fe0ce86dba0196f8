// libFuzzer target: any bytes as the registry file (see
// RegistryTextFuzzEntry.h).
#include <cstdlib>

#include "platform/registry/fuzz/RegistryTextFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!RegistryTextFuzz::WrittenTextReadsBackTheSame(data, size))
        std::abort();
    return 0;
}
