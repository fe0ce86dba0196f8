// When the pickup drainer passes through the folder: a message brings the
// next pass forward to its least gap after the last one, however long the
// period, also when it comes while the drainer waits.
#include <poll.h>

#include <gtest/gtest.h>

#include <chrono>
#include <future>

#include "platform/smtpsvc/serve/PickupPassSchedule.h"

namespace {

using SmtpSvc::PickupPassSchedule;
using namespace std::chrono_literals;

template <class Done>
bool WaitFor(Done done, std::chrono::milliseconds limit = 60s)
{
    for (auto end = std::chrono::steady_clock::now() + limit; std::chrono::steady_clock::now() < end;) {
        if (done())
            return true;
        poll(nullptr, 0, 10);
    }
    return done();
}

bool NextPass(PickupPassSchedule& schedule)
{
    return schedule.WaitForPass([] { return false; }, [] {}, 1s);
}

// The period is an hour here: a pass within the bound below came from the
// message, not from the period.
TEST(PickupPassScheduleTest, AMessageRightAfterAPassIsTakenAtTheGapNotThePeriod)
{
    constexpr auto kGap = 2s;
    PickupPassSchedule schedule(1h, kGap);
    ASSERT_TRUE(NextPass(schedule));  // the files left from before: at once
    const auto passed = std::chrono::steady_clock::now();
    for (int message = 0; message < 2; ++message) {
        SCOPED_TRACE(message);
        auto next = std::async(std::launch::async, [&] { return NextPass(schedule); });
        ASSERT_TRUE(WaitFor([&] { return schedule.Waiting(); }));
        schedule.Wake();  // while it waits for the period
        // Far past the gap, even on a loaded machine; far short of the period.
        ASSERT_EQ(next.wait_for(60s), std::future_status::ready) << "the message waited for the period";
        EXPECT_TRUE(next.get());
        if (message == 0) {
            EXPECT_GE(std::chrono::steady_clock::now() - passed, kGap) << "passes woken closer than their gap";
        }
    }

    // Finishing ends a wait at once.
    auto last = std::async(std::launch::async, [&] { return NextPass(schedule); });
    ASSERT_TRUE(WaitFor([&] { return schedule.Waiting(); }));
    schedule.Finish();
    ASSERT_EQ(last.wait_for(60s), std::future_status::ready);
    EXPECT_FALSE(last.get());
    EXPECT_TRUE(schedule.Finishing());
}

// A kept connection is looked at while the drainer waits, and the period
// brings a pass without any message.
TEST(PickupPassScheduleTest, TheKeptConnectionIsLookedAtAndThePeriodBringsAPass)
{
    PickupPassSchedule schedule(300ms, 1h);
    ASSERT_TRUE(NextPass(schedule));
    int looks = 0;
    auto next = std::async(std::launch::async, [&] {
        return schedule.WaitForPass([] { return true; }, [&] { ++looks; }, 10ms);
    });
    ASSERT_EQ(next.wait_for(60s), std::future_status::ready);
    EXPECT_TRUE(next.get());
    EXPECT_GT(looks, 0);
}

}  // namespace
