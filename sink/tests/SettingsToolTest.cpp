// KvOrdzSettingsTool as the README has an administrator use it, checked by
// what the sample message then gets.
#include <gtest/gtest.h>

#include "sink/tests/support/SampleInstallation.h"

namespace {

using SinkTest::SampleInstallation;

// The personal signature names Anna's title.
bool IsFooted(const std::string& message)
{
    return message.find("Sales Manager") != std::string::npos;
}

TEST(SettingsToolTest, KeywordsAndPatternsSelectTheUsersTheySay)
{
    const struct {
        const char* senders;
        const char* recipients;
        const char* listed;  // the rule's lines in `list`
        bool footed;         // the sample message from Anna to bob@example.org
    } cases[] = {
        {"internal", "external", "senders: Internal users\n   recipients: External users\n", true},
        {"everybody", "external", "senders: everybody\n   recipients: External users\n", true},
        // An outside recipient has no directory entry: the pattern is
        // compared with the address itself.
        {"internal", "*", "senders: Internal users\n   recipients: addresses \"*\"\n", true},
        {"internal", "*@example.com; bob@example.org",
         "senders: Internal users\n   recipients: addresses \"*@example.com;bob@example.org\"\n", true},
        {"*@example.com", "*@example.com", "senders: addresses \"*@example.com\"\n   recipients: addresses \"*@example.com\"\n",
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.senders) + " to " + c.recipients);
        const SampleInstallation installation(c.senders, c.recipients);
        const auto listed = installation.Settings({"list"});
        EXPECT_EQ(listed.exitCode, 0);
        EXPECT_NE(listed.out.find("2. [on] Stopka spersonalizowana\n   " + std::string(c.listed)), std::string::npos)
            << listed.out;
        const auto result = installation.DeliverSample();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        const std::vector<std::string> delivered = installation.TakeDelivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_EQ(IsFooted(delivered[0]), c.footed);
    }
}

TEST(SettingsToolTest, AValueThatNamesNobodyIsRefusedAndChangesNothing)
{
    const SampleInstallation installation;
    const std::string before = installation.Settings({"list"}).out;
    for (const char* users : {"everyone", "example.org", "@example.org", "*(a@example.org", " ; "}) {
        SCOPED_TRACE(users);
        const auto refused = installation.Settings({"enable", "2", std::string("--recipients=") + users});
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("KvOrdzSettingsTool: --recipients: "), std::string::npos) << refused.err;
    }
    EXPECT_EQ(installation.Settings({"list"}).out, before);
}

}  // namespace
