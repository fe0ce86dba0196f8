// The retry note's lock, held by a process of the service that hangs, costs
// a run one bounded wait and one report, however many files it defers, and
// the retry delays hold meanwhile.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/smtpsvc/PickupRetries.h"

namespace {

namespace fs = std::filesystem;
using SmtpSvc::LockWaitBudget;
using SmtpSvc::PickupRetries;

TEST(PickupRetriesTest, AHeldLockCostsOneRunOneWaitAndOneReport)
{
    std::string pattern = (fs::temp_directory_path() / "kvretries-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    const int held = open((folder + "/.deferred.lock").c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0660);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    LockWaitBudget run(std::chrono::milliseconds(200));
    std::vector<std::string> reports;
    const auto lockReports = [&] {
        return std::count_if(reports.begin(), reports.end(),
                             [](const std::string& line) { return line.find(".deferred.lock") != std::string::npos; });
    };
    // Two passes over the folder in one run, eight files deferred.
    for (int pass = 0; pass < 2; ++pass) {
        PickupRetries retries(folder, [&](const std::string& line) { reports.push_back(line); }, &run);
        retries.Load();
        for (int i = 0; i < 4; ++i) {
            const std::string name = std::to_string(pass) + "-" + std::to_string(i) + ".eml";
            EXPECT_EQ(retries.Deferred(name), PickupRetries::kFirstDelay);
            EXPECT_FALSE(retries.IsDue(name));  // this process's delays hold
        }
    }
    EXPECT_EQ(lockReports(), 1);
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_NE(reports[0].find("longer than 0.2 s in all; it is waited for no longer"), std::string::npos) << reports[0];
    EXPECT_FALSE(fs::exists(folder + "/.deferred"));

    // Let go, the lock is taken again in the same run: the note is written.
    close(held);
    PickupRetries retries(folder, [&](const std::string& line) { reports.push_back(line); }, &run);
    retries.Deferred("late.eml");
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(fs::exists(folder + "/.deferred"));
    fs::remove_all(folder);
}

}  // namespace

// While the lock is held elsewhere, the delays noted before still hold for
// a new run (the note is read without the lock), and what this process
// defers meanwhile reaches the note once the lock is free again.
TEST(PickupRetriesTest, DelaysHoldWhileTheLockIsHeldAndReachTheNoteAfterwards)
{
    std::string pattern = (fs::temp_directory_path() / "kvretries-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    const std::string folder = pattern;
    {
        PickupRetries before(folder);
        before.Deferred("noted.eml");
        before.Deferred("forgotten.eml");
    }
    const int held = open((folder + "/.deferred.lock").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(flock(held, LOCK_EX), 0);

    LockWaitBudget run(std::chrono::milliseconds(100));
    PickupRetries retries(folder, {}, &run);
    retries.Load();
    EXPECT_FALSE(retries.IsDue("noted.eml"));
    EXPECT_TRUE(retries.IsDue("new.eml"));
    EXPECT_EQ(retries.Deferred("new.eml"), PickupRetries::kFirstDelay);
    EXPECT_EQ(retries.Deferred("noted.eml"), 2 * PickupRetries::kFirstDelay);
    retries.Forget("forgotten.eml");
    retries.Load();  // the next pass, the lock still held
    EXPECT_FALSE(retries.IsDue("new.eml"));
    EXPECT_FALSE(retries.IsDue("noted.eml"));
    EXPECT_TRUE(retries.IsDue("forgotten.eml"));

    close(held);
    run.Renew();
    retries.Load();
    const std::string note = [&] {
        std::ifstream in(folder + "/.deferred");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    const PickupRetries::Entries entries = PickupRetries::ParseNote(note);
    EXPECT_EQ(entries.count("new.eml"), 1u) << note;
    EXPECT_EQ(entries.count("forgotten.eml"), 0u) << note;
    ASSERT_EQ(entries.count("noted.eml"), 1u) << note;
    EXPECT_EQ(entries.at("noted.eml").delay, 2 * PickupRetries::kFirstDelay.count());
    fs::remove_all(folder);
}
