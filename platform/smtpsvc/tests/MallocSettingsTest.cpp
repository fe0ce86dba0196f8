// The resident service's idle trim: memory a large message needs again soon
// is kept warm for a while, and nothing beyond it is kept.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>

#include "platform/smtpsvc/MallocSettings.h"

namespace {

using SmtpSvc::IdleMemoryTrim;
using SmtpSvc::MessageActivity;

// One message of `bytes` delivered, and the tick that sees it.
void Deliver(IdleMemoryTrim& trim, size_t bytes)
{
    { const MessageActivity activity(bytes); }
    EXPECT_FALSE(trim.Tick(0));
}

TEST(IdleMemoryTrimTest, TheLargestRecentMessagesMemoryStaysWarmForAWhileAndNoMore)
{
    constexpr size_t kMessage = 3 * 1024 * 1024;
    constexpr int kTicksKept = IdleMemoryTrim::kReserveIdle / IdleMemoryTrim::kIdlePeriod;
    IdleMemoryTrim trim;
    Deliver(trim, 1);
    EXPECT_TRUE(trim.Tick(SIZE_MAX));  // what other tests of the process delivered is let go
    EXPECT_EQ(IdleMemoryTrim::Reserve(), 0u);

    // Within the working set of the largest message: kept, then given back.
    Deliver(trim, kMessage);
    Deliver(trim, kMessage / 3);
    const size_t reserve = IdleMemoryTrim::Reserve();
    EXPECT_EQ(reserve, kMessage * IdleMemoryTrim::kReserveFactor);
    for (int tick = 1; tick < kTicksKept; ++tick)
        EXPECT_FALSE(trim.Tick(reserve)) << tick;
    EXPECT_TRUE(trim.Tick(reserve));
    EXPECT_EQ(IdleMemoryTrim::Reserve(), 0u);
    EXPECT_FALSE(trim.Tick(reserve));  // once

    // More than that goes back after one idle period; so does all of it
    // when no message came since the last trim.
    Deliver(trim, kMessage);
    EXPECT_TRUE(trim.Tick(reserve + 1));
    Deliver(trim, 0);
    EXPECT_TRUE(trim.Tick(1));

    // A very large message keeps no more than the most there is.
    Deliver(trim, size_t{4} << 30);
    EXPECT_EQ(IdleMemoryTrim::Reserve(), IdleMemoryTrim::kMostReserve);
    EXPECT_TRUE(trim.Tick(IdleMemoryTrim::kMostReserve + 1));
}

}  // namespace
