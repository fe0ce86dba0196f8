// Any bytes as a message (see MimeFuzzEntry.h).
#include <cstddef>
#include <cstdint>

#include "platform/cdo/fuzz/MimeFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!Cdo::MimeDocumentSurvives(std::string_view(reinterpret_cast<const char*>(data), size)))
        __builtin_trap();
    return 0;
}
