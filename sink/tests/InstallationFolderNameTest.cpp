// An installation whose folder's name has letters the ANSI code page lacks,
// in a folder anybody may write (as /tmp), set up and used as the README
// says by root: every step acts on the installation's own files, and what
// an unrelated account lays under the name the code page would make of it
// ('?' for each letter it lacks) is never loaded, entered or written.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <pwd.h>

#include <filesystem>

#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/CodePage.h"
#include "sink/tests/support/SampleInstallation.h"

namespace {

namespace fs = std::filesystem;
using SmtpSvcTest::RunResult;
using SmtpSvcTest::TestInstallation;

const std::string kSample = KV_SOURCE_DIR "/scripts/sample";
// An account that has nothing to do with the installation.
constexpr SmtpSvcTest::Identity kStranger{64990, 64990};

const char* const kServiceFolders[] = {"Pickup", "Logs", "Statistics", "Archive", "Temp", "Output"};

// What an ANSI path made of `osPath` names: each letter the code page lacks
// is a '?', an ordinary letter in a Linux name.
std::string AsTheCodePageSpellsIt(const std::string& osPath)
{
    return Platform::Utf16ToUtf8(Platform::ToWide(Platform::ToNarrow(Platform::Utf8ToUtf16(osPath))));
}

// The service user of the README's installation, with a name for "check --user".
SmtpSvcTest::Identity ServiceUser()
{
    const struct passwd* user = getpwnam(SmtpSvcTest::kServeTestUser);
    return user ? SmtpSvcTest::Identity{user->pw_uid, user->pw_gid} : SmtpSvcTest::Identity{65534, 65534};
}

// The README's installation: the sample templates and directory, the
// written folders the service user's, the registry readable by its group.
void Prepare(const TestInstallation& installation)
{
    installation.Install(KV_BIN_DIR "/KvOrdzSettingsTool", "KvOrdzSettingsTool");
    fs::copy(KV_BIN_DIR "/Data", installation.Path("Data"), fs::copy_options::recursive);
    fs::copy(kSample + "/Data", installation.Path("Data"), fs::copy_options::recursive);
    fs::copy(kSample + "/Templates", installation.Path("Templates"), fs::copy_options::recursive);
    const SmtpSvcTest::Identity service = ServiceUser();
    for (const char* name : kServiceFolders) {
        fs::create_directories(installation.Path(name));
        ASSERT_EQ(chown(installation.Path(name).c_str(), service.uid, service.gid), 0);
    }
    ASSERT_EQ(chown(installation.Path("registry.reg").c_str(), 0, service.gid), 0);
}

// The stranger's sibling of the installation: the processing library and
// the sink (a library that notes each load in ".record-loads"), a pickup
// folder of its own, and links for the settings and the written folders
// into a folder of its own (`loot`).
bool Plant(const std::string& sibling, const std::string& loot)
{
    return SmtpSvcTest::DoAs(kStranger, [&] {
        std::error_code error;
        fs::create_directories(sibling, error);
        fs::create_directories(loot, error);
        if (error)
            return false;
        for (const char* name : {"KvOrdzProc.so", "KvOrdzSink.so"})
            if (!fs::copy_file(STUB_PROCESSOR, sibling + "/" + name, error))
                return false;
        bool planted = ::close(::open((sibling + "/.record-loads").c_str(), O_WRONLY | O_CREAT, 0666)) == 0 &&
                       mkdir((sibling + "/Pickup").c_str(), 0777) == 0 &&
                       symlink((loot + "/settings.dat").c_str(), (sibling + "/settings.dat").c_str()) == 0;
        for (const char* name : {"Logs", "Statistics", "Archive", "Temp"})
            planted = planted && symlink(loot.c_str(), (sibling + "/" + name).c_str()) == 0;
        return planted && chmod(loot.c_str(), 0777) == 0 && chmod((sibling + "/Pickup").c_str(), 0777) == 0;
    });
}

std::vector<std::string> DeliverArgs(const TestInstallation& installation)
{
    std::vector<std::string> args{"deliver"};
    for (const std::string& option : SinkTest::SampleSenderOptions())
        args.push_back(option);
    args.insert(args.end(), {"--recipient=bob@example.org", "--output=" + installation.Path("Output"),
                             kSample + "/message.eml"});
    return args;
}

bool IsEmptyFolder(const std::string& folder)
{
    return fs::is_directory(folder) && fs::is_empty(folder);
}

}  // namespace

TEST(InstallationFolderNameTest, RootsStepsActOnTheInstallationAndOnNoSiblingTheCodePageWouldMake)
{
    ASSERT_EQ(geteuid(), 0u) << "the README's steps are root's";
    const struct {
        const char* below;
        bool settingsStored;  // the code page holds the folder's name
    } cases[] = {
        {"Почта/inst", false},
        {"Système/inst", false},
        {"Źródło/inst", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.below);
        const TestInstallation installation(c.below);
        const std::string& folder = installation.Folder();
        const std::string shared = folder.substr(0, folder.size() - std::string(c.below).size() - 1);
        ASSERT_EQ(chmod(shared.c_str(), 01777), 0);
        Prepare(installation);
        const std::string sibling = AsTheCodePageSpellsIt(folder);
        const std::string loot = shared + "/loot";
        const bool attacked = sibling != folder;
        if (attacked) {
            ASSERT_TRUE(Plant(sibling, loot));
        }

        const RunResult registered = installation.Run({"register", folder + "/KvOrdzSink.so"});
        EXPECT_EQ(registered.exitCode, 0) << registered.err;

        const RunResult set = SmtpSvcTest::RunInstalledProgram(
            folder, "KvOrdzSettingsTool", {"enable", "2", "--senders=internal", "--recipients=external"});
        if (c.settingsStored) {
            EXPECT_EQ(set.exitCode, 0) << set.err;
            EXPECT_TRUE(fs::is_regular_file(installation.Path("settings.dat")));
        } else {
            // settings.dat holds its template paths as ANSI text: refused.
            EXPECT_EQ(set.exitCode, 1);
            EXPECT_NE(set.err.find("settings.dat cannot be written"), std::string::npos) << set.err;
            EXPECT_NE(set.err.find("characters the ANSI code page lacks"), std::string::npos) << set.err;
            EXPECT_FALSE(fs::exists(installation.Path("settings.dat")));
        }

        // The rules' templates lie in the installation, named as the kernel names it.
        const RunResult listed = SmtpSvcTest::RunInstalledProgram(folder, "KvOrdzSettingsTool", {"list"});
        EXPECT_NE(listed.out.find("html: " + folder + "/Templates/"), std::string::npos) << listed.out;

        for (const std::vector<std::string>& check : {std::vector<std::string>{"check"},
                                                      std::vector<std::string>{"check", std::string("--user=") + SmtpSvcTest::kServeTestUser}}) {
            const RunResult checked = installation.Run(check);
            EXPECT_NE(checked.out.find(folder + "/KvOrdzProc.so"), std::string::npos) << checked.out;
            EXPECT_EQ(checked.out.find("Problem: the processing library"), std::string::npos) << checked.out;
            EXPECT_EQ(checked.exitCode, c.settingsStored ? 0 : 78) << checked.out << checked.err;
        }

        const RunResult delivered = installation.Run(DeliverArgs(installation));
        EXPECT_EQ(delivered.exitCode, 0) << delivered.err;
        const std::vector<std::string> output = SmtpSvcTest::ListFolder(installation.Path("Output"));
        ASSERT_EQ(output.size(), 1u);
        // Delivered by the owner of the installation's Pickup, footed where rules could be stored.
        struct stat st {};
        ASSERT_EQ(stat(installation.Path("Output/" + output[0]).c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, ServiceUser().uid);
        const std::string message = SmtpSvcTest::ReadOnlyFile(installation.Path("Output"));
        EXPECT_EQ(message.find("Sales Manager") != std::string::npos, c.settingsStored);
        EXPECT_FALSE(SmtpSvcTest::ListFolder(installation.Path("Logs")).empty());

        if (attacked) {
            EXPECT_EQ(SmtpSvcTest::ReadFile(sibling + "/.record-loads"), "");
            EXPECT_TRUE(IsEmptyFolder(sibling + "/Pickup"));
            EXPECT_TRUE(IsEmptyFolder(loot));
        }
    }
}
