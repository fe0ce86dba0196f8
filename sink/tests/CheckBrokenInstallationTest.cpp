// "KvSmtpSvc check" on the sample installation, as the service user sees
// it: a sound installation passes; each broken one fails and names what is
// wrong.
#include <sys/stat.h>
#include <sysexits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "sink/tests/support/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using SinkTest::SampleInstallation;
using SmtpSvcTest::kServiceUser;

const char* const kWrittenFolders[] = {"Pickup", "Logs", "Temp", "Archive", "Statistics"};

// The installation as the README sets it up: the service user writes the
// data folders and reads registry.reg and settings.dat through its group.
void HandToTheServiceUser(const SampleInstallation& installation)
{
    ASSERT_EQ(chmod(installation.Folder().c_str(), 0755), 0);
    for (const char* name : kWrittenFolders) {
        fs::create_directories(installation.Path(name));
        ASSERT_EQ(chown(installation.Path(name).c_str(), kServiceUser.uid, kServiceUser.gid), 0);
    }
    for (const char* name : {"registry.reg", "settings.dat"})
        ASSERT_EQ(chown(installation.Path(name).c_str(), 0, kServiceUser.gid), 0);
}

SmtpSvcTest::RunResult CheckAsServiceUser(const SampleInstallation& installation)
{
    return SmtpSvcTest::RunInstalledProgramAs(kServiceUser, installation.Folder(), "KvSmtpSvc", {"check"});
}

TEST(CheckBrokenInstallationTest, ASoundInstallationPassesAndEachBrokenOneIsNamed)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to check as the service user";
    {
        const SampleInstallation installation;
        HandToTheServiceUser(installation);
        const auto sound = CheckAsServiceUser(installation);
        EXPECT_EQ(sound.exitCode, 0) << sound.out << sound.err;
        EXPECT_NE(sound.out.find("Rules: 1 of 4 enabled"), std::string::npos) << sound.out;
        EXPECT_NE(sound.out.find("Directory: DC=example,DC=com"), std::string::npos) << sound.out;
        EXPECT_NE(sound.out.find("No problem found."), std::string::npos) << sound.out;
    }

    const struct {
        const char* name;
        std::function<void(const SampleInstallation&)> breakIt;
        std::vector<std::string> problems;
    } cases[] = {
        {"empty settings.dat", [](const SampleInstallation& i) { SmtpSvcTest::WriteFile(i.Path("settings.dat"), ""); },
         {"is empty or cannot be read by this user"}},
        {"settings.dat the service cannot read",
         [](const SampleInstallation& i) { ASSERT_EQ(chmod(i.Path("settings.dat").c_str(), 0600), 0); },
         {"is empty or cannot be read by this user"}},
        {"no settings.dat", [](const SampleInstallation& i) { fs::remove(i.Path("settings.dat")); },
         {"the sample rules stand in, none of them enabled"}},
        {"no enabled rule",
         [](const SampleInstallation& i) { ASSERT_EQ(i.Settings({"disable", "2"}).exitCode, 0); },
         {"is enabled; no message gets a footer"}},
        {"no directory", [](const SampleInstallation& i) { fs::remove(i.Path("Data/directory.ldif")); },
         {"Directory: cannot be used: "}},
        {"folders the service cannot write",
         [](const SampleInstallation& i) {
             for (const char* name : kWrittenFolders)
                 ASSERT_EQ(chown(i.Path(name).c_str(), 0, 0), 0);
         },
         {"the folder Pickup (", "the folder Logs (", "the folder Temp (", "the folder Archive (",
          "the folder Statistics ("}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const SampleInstallation installation;
        HandToTheServiceUser(installation);
        c.breakIt(installation);
        const auto result = CheckAsServiceUser(installation);
        EXPECT_EQ(result.exitCode, EX_CONFIG) << result.out << result.err;
        EXPECT_NE(result.out.find(std::to_string(c.problems.size()) + (c.problems.size() == 1 ? " problem" : " problems") +
                                  " found."),
                  std::string::npos)
            << result.out;
        for (const std::string& problem : c.problems)
            EXPECT_NE(result.out.find(problem), std::string::npos) << result.out;
    }
}

// Root checks for the service user by becoming it.
TEST(CheckBrokenInstallationTest, RootChecksAsTheUserItIsTold)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    const SampleInstallation installation;
    const auto root = installation.Run({"check"});
    EXPECT_EQ(root.exitCode, 0) << root.out << root.err;
    EXPECT_NE(root.out.find("Checked as: root (who may write everywhere"), std::string::npos) << root.out;
    ASSERT_EQ(chmod(installation.Folder().c_str(), 0755), 0);
    const auto nobody = installation.Run({"check", "--user=nobody"});
    EXPECT_EQ(nobody.exitCode, EX_CONFIG) << nobody.out << nobody.err;
    EXPECT_NE(nobody.out.find("Checked as: nobody\n"), std::string::npos) << nobody.out;
    EXPECT_NE(nobody.out.find("Problem: the folder Logs (" + installation.Path("Logs") + ") cannot be written by nobody"),
              std::string::npos)
        << nobody.out;
}

}  // namespace
