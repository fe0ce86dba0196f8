// libFuzzer target: any pattern text and body through the reply search,
// against the whole text searched at once (see ReplySearchFuzzEntry.h).
#include <cstdlib>

#include "processor/fuzz/ReplySearchFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!ReplySearchFuzz::SearchAnswersAsTheWholeExpression(data, size))
        std::abort();
    return 0;
}
