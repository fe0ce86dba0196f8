// libFuzzer target: any replies of a next hop through the client's
// transaction (see NextHopReplyFuzzEntry.h).
#include <cstdlib>

#include "platform/smtpsvc/serve/fuzz/NextHopReplyFuzzEntry.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!NextHopReplyFuzz::ClientGetsOnlyWholeReplies(data, size))
        std::abort();
    return 0;
}
