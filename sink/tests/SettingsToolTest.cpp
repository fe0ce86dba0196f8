// KvOrdzSettingsTool as the README has an administrator use it, checked by
// what the sample message then gets.
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "sink/tests/support/SampleInstallation.h"

namespace {

using SinkTest::SampleInstallation;
using SmtpSvcTest::kServiceUser;

struct stat StatOf(const std::string& path)
{
    // Zeroed first so that, when stat fails and the expectation records it, the caller reads zeros
    // instead of garbage.
    struct stat st {};
    EXPECT_EQ(stat(path.c_str(), &st), 0) << path;
    return st;
}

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
        // Each case gets a fresh installation with rule 2 set to these senders and recipients.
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
    // A keyword that does not exist, a bare domain, a broken pattern, an empty list and addresses
    // holding a space or a tab are all refused.
    for (const char* users : {"everyone", "example.org", "@example.org", "*(a@example.org", " ; ", "* @example.org",
                              "bob@example.org;*@exa\tmple.org"}) {
        SCOPED_TRACE(users);
        const auto refused = installation.Settings({"enable", "2", std::string("--recipients=") + users});
        // Exit code 2 with a message naming the option marks a refused value.
        EXPECT_EQ(refused.exitCode, 2);
        EXPECT_NE(refused.err.find("KvOrdzSettingsTool: --recipients: "), std::string::npos) << refused.err;
    }
    // The refusals left the stored rules exactly as listed before.
    EXPECT_EQ(installation.Settings({"list"}).out, before);
}

// Typed in the terminal's character set, stored in the ANSI code page
// (1250), shown in the character set of whoever lists it.
TEST(SettingsToolTest, RepeatedOptionsAddUpKeywordsIgnoreCaseAndTextFollowsTheTerminal)
{
    const SampleInstallation installation;
    const auto run = [&](const char* locale, const std::vector<std::string>& args) {
        // LC_ALL is set only around one run and then removed, not set back to an earlier value, so
        // tests after this one see no LC_ALL at all.
        setenv("LC_ALL", locale, 1);
        auto result = installation.Settings(args);
        unsetenv("LC_ALL");
        return result;
    };
    // The three --recipients add up: the External users keyword plus two address patterns, later
    // listed joined by ';'.
    const auto set = run("C.UTF-8", {"enable", "2", "--senders=Internal", "--recipients=EXTERNAL",
                                     "--recipients=*@za\u017c\u00f3\u0142\u0107.pl", "--recipients=bob@example.org"});
    ASSERT_EQ(set.exitCode, 0) << set.err;
    // settings.dat is read raw, so the check sees the stored bytes rather than the UTF-8 that was
    // typed.
    EXPECT_NE(SmtpSvcTest::ReadFile(installation.Path("settings.dat")).find("*@za\xbf\xf3\xb3\xe6.pl"),
              std::string::npos);
    const std::string listed = "2. [on] Stopka spersonalizowana\n   senders: Internal users\n"
                               "   recipients: External users, addresses \"*@za";
    EXPECT_NE(run("C.UTF-8", {"list"}).out.find(listed + "\u017c\u00f3\u0142\u0107.pl;bob@example.org\"\n"),
              std::string::npos);
    // The C locale cannot show the four accented letters, so each comes out as '?'.
    EXPECT_NE(run("C", {"list"}).out.find(listed + "????.pl;bob@example.org\"\n"), std::string::npos);

    // The second --senders, in mixed case, leaves the list at "everybody" instead of adding
    // Internal users.
    const auto everybody = run("C", {"enable", "2", "--senders=internal", "--senders=EveryBody"});
    ASSERT_EQ(everybody.exitCode, 0) << everybody.err;
    EXPECT_NE(everybody.out.find("2. [on] Stopka spersonalizowana\n   senders: everybody\n"), std::string::npos)
        << everybody.out;
    const auto untypable = run("C", {"enable", "2", "--recipients=*@za\u017c\u00f3\u0142\u0107.pl"});
    // Under the C locale the UTF-8 bytes are not valid text, and the value is refused with exit
    // code 2.
    EXPECT_EQ(untypable.exitCode, 2);
    EXPECT_NE(untypable.err.find("not valid text in the terminal's character set"), std::string::npos)
        << untypable.err;
}

// Every sample rule has its templates in a fresh installation.
TEST(SettingsToolTest, EachSampleRuleFootsTheSampleMessage)
{
    const SampleInstallation installation;
    // Each rule's mark is text its template adds: mark i - 1 belongs to rule i.
    const char* const marks[] = {"by mistake", "Sales Manager", "CONFIDENTIAL", "environment"};
    for (int rule = 1; rule <= 4; ++rule) {
        SCOPED_TRACE(rule);
        // All four rules are switched off first, so only the rule enabled next can foot the
        // message.
        for (int other = 1; other <= 4; ++other)
            ASSERT_EQ(installation.Settings({"disable", std::to_string(other)}).exitCode, 0);
        const auto enabled = installation.Settings(
            {"enable", std::to_string(rule), "--senders=internal", "--recipients=external"});
        ASSERT_EQ(enabled.exitCode, 0) << enabled.err;
        const auto result = installation.DeliverSample();
        EXPECT_EQ(result.exitCode, 0) << result.err;
        // No "doesn't exist" warning, so the rule's templates were found.
        EXPECT_EQ(result.err.find("doesn't exist"), std::string::npos) << result.err;
        const std::vector<std::string> delivered = installation.TakeDelivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_NE(delivered[0].find(marks[rule - 1]), std::string::npos) << delivered[0];
    }
}

// settings.dat readable by the service's group only: a save as root keeps
// owner, group and mode; a member of the group who may write the file but
// not the folder is told so, and saves once the folder lets the group in.
TEST(SettingsToolTest, ASaveKeepsWhatTheServiceReadsTheFileThrough)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to another user";
    const SampleInstallation installation;
    const std::string settings = installation.Path("settings.dat");
    // Folder owned by root and open to the service's group for reading only: 0750.
    ASSERT_EQ(chown(installation.Folder().c_str(), 0, kServiceUser.gid), 0);
    ASSERT_EQ(chmod(installation.Folder().c_str(), 0750), 0);
    ASSERT_EQ(chown(settings.c_str(), 0, kServiceUser.gid), 0);
    ASSERT_EQ(chmod(settings.c_str(), 0640), 0);

    const auto saved = installation.Settings({"enable", "1"});
    ASSERT_EQ(saved.exitCode, 0) << saved.err;
    struct stat st = StatOf(settings);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, kServiceUser.gid);
    // Mode is masked to permission bits so the file type does not enter the comparison.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    EXPECT_TRUE(SmtpSvcTest::CanReadAs(kServiceUser, settings));

    // The file becomes group-writable, but the folder is still 0750, so the group may write the
    // file and not the folder.
    ASSERT_EQ(chmod(settings.c_str(), 0660), 0);
    const std::string before = SmtpSvcTest::ReadFile(settings);
    const auto refused =
        SmtpSvcTest::RunInstalledProgramAs(kServiceUser, installation.Folder(), "KvOrdzSettingsTool", {"enable", "3"});
    // Exit code 1 here, not 2: the value is fine, but the save cannot be made.
    EXPECT_EQ(refused.exitCode, 1);
    EXPECT_NE(refused.err.find("the folder '" + installation.Folder() + "' cannot be written"), std::string::npos)
        << refused.err;
    // The refused save left the file's bytes unchanged.
    EXPECT_EQ(SmtpSvcTest::ReadFile(settings), before);

    // Group write on the folder is all the member lacked.
    ASSERT_EQ(chmod(installation.Folder().c_str(), 0770), 0);
    const auto member =
        SmtpSvcTest::RunInstalledProgramAs(kServiceUser, installation.Folder(), "KvOrdzSettingsTool", {"enable", "3"});
    EXPECT_EQ(member.exitCode, 0) << member.err;
    st = StatOf(settings);
    EXPECT_EQ(st.st_gid, kServiceUser.gid);
    // The member's save keeps the group and the 0660 mode it found.
    EXPECT_EQ(st.st_mode & 07777, 0660u);
    EXPECT_NE(member.out.find("3. [on]"), std::string::npos) << member.out;
}

}  // namespace
