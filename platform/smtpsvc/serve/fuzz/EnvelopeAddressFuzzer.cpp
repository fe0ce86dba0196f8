// libFuzzer target: any path text through the envelope address parser
// (see EnvelopeAddressFuzzEntry.h).
#include <cstdlib>

#include "platform/smtpsvc/serve/fuzz/EnvelopeAddressFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!EnvelopeAddressFuzz::WhatWeSendReadsBackAsWhatWeRead(data, size))
        std::abort();
    return 0;
}
