/*
 * Tests ReportLimiter, which admits a problem text only when the state file shared with other
 * limiters shows no report of it within kInterval, and at most kMostPerInterval distinct problems
 * per interval. The FixedClock installed in SetUp moves only when a test adds to `now`, so the
 * edge of the interval can be hit to the second.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/smtpsvc/ReportLimiter.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/Clock.h"

namespace {

using SmtpSvc::ReportLimiter;

class FixedClock : public Platform::Clock {
public:
    time_t Now() override { return now; }
    int Milliseconds() override { return 0; }
    uint64_t ProcessMilliseconds() override { return 0; }
    time_t now = 1800000000;
};

class ReportLimiterTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvlimiter-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
        Platform::SetClockForTests(&m_clock);
    }
    void TearDown() override
    {
        // The test clock is removed here so that later tests get the real clock back.
        Platform::SetClockForTests(nullptr);
        std::filesystem::remove_all(m_folder);
    }

    std::string m_folder;
    FixedClock m_clock;
};

TEST_F(ReportLimiterTest, AProblemIsLetInOnceAnHourAcrossLimitersOfOneStateFile)
{
    // The folder of the state file is made when missing.
    const std::string state = m_folder + "/Pickup/.reported-problems";
    EXPECT_TRUE(ReportLimiter(state).Admit("the settings file is damaged"));
    // Each Admit uses a new limiter, so this refusal comes from the state file rather than from
    // one object's memory; a different text is counted apart.
    EXPECT_FALSE(ReportLimiter(state).Admit("the settings file is damaged"));
    EXPECT_TRUE(ReportLimiter(state).Admit("the directory file is damaged"));

    // One second short of kInterval the problem is still refused; at exactly kInterval it is
    // admitted again.
    m_clock.now += ReportLimiter::kInterval.count() - 1;
    EXPECT_FALSE(ReportLimiter(state).Admit("the settings file is damaged"));
    m_clock.now += 1;
    EXPECT_TRUE(ReportLimiter(state).Admit("the settings file is damaged"));
}

TEST_F(ReportLimiterTest, ManyDifferentProblemsAreCutOffAndAnUnusableStateLetsEverythingIn)
{
    const ReportLimiter limiter(m_folder + "/reported-problems");
    for (size_t i = 0; i < ReportLimiter::kMostPerInterval; ++i)
        EXPECT_TRUE(limiter.Admit("problem " + std::to_string(i)));
    // Once kMostPerInterval distinct problems are admitted in one interval, any new one is refused
    // as well.
    EXPECT_FALSE(limiter.Admit("one problem too many"));

    // A damaged state file counts as empty.
    SmtpSvcTest::WriteFile(m_folder + "/damaged", "no\nnumbers 12\n\x01\x02");
    EXPECT_TRUE(ReportLimiter(m_folder + "/damaged").Admit("a problem"));
    // A state file that cannot be made: no limit.
    SmtpSvcTest::WriteFile(m_folder + "/blocked", "a file");
    // The state file's path runs through a regular file, so it cannot be made, and the same
    // problem is then admitted twice.
    const ReportLimiter blocked(m_folder + "/blocked/reported-problems");
    EXPECT_TRUE(blocked.Admit("a problem"));
    EXPECT_TRUE(blocked.Admit("a problem"));
}

}  // namespace
