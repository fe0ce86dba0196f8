// The names root types on the command line of "deliver": a message file or
// an output folder is the one the bytes name (in a Cyrillic, a Polish or a
// folder that is no UTF-8, relative or absolute), never one whose name a
// conversion made up, and never what another account's link leads to.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/FileSystem.h"

namespace {

using SmtpSvcTest::ListFolder;
using SmtpSvcTest::ReadFile;
using SmtpSvcTest::TestInstallation;
using SmtpSvcTest::WriteFile;

// An account that is neither root nor the service.
constexpr SmtpSvcTest::Identity kOtherUser{64997, 64997};

const std::string kCyrillic = "\xd0\x94\xd0\xbe\xd0\xba\xd1\x83\xd0\xbc\xd0\xb5\xd0\xbd\xd1\x82\xd1\x8b";  // Документы
const std::string kPolish = "wiadomo\xc5\x9b" "ci";                                                      // wiadomości
const std::string kNoUtf8 = "caf\xe9";

std::string Message(const std::string& subject)
{
    return "From: anna@example.com\nTo: bob@outside.org\nSubject: " + subject + "\n\nHi Bob.\n";
}

// The names a conversion would make of `osPath`: taken for ANSI text (as
// an argument was), and made ANSI text and back (as the current folder was).
std::vector<std::string> Converted(const std::string& osPath)
{
    return {Platform::ToOsPath(osPath), Platform::ToOsPath(Platform::FromOsPath(osPath))};
}

// The other account makes `path` (its folders too) a link to `target`.
void PlantLink(const std::string& path, const std::string& target)
{
    ASSERT_TRUE(SmtpSvcTest::DoAs(kOtherUser, [&] {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        return symlink(target.c_str(), path.c_str()) == 0;
    })) << path;
}

void MakeFolder(const std::string& path, mode_t mode)
{
    ASSERT_EQ(mkdir(path.c_str(), mode), 0) << path;
    ASSERT_EQ(chmod(path.c_str(), mode), 0) << path;
}

TEST(CommandLineNamesTest, RootDeliversTheFileItNamedOrNone)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to deliver as the service user and plant as another account";
    TestInstallation installation;
    const std::string pickup = installation.Path("Pickup");
    MakeFolder(pickup, 0770);
    ASSERT_EQ(chown(pickup.c_str(), SmtpSvcTest::kServiceUser.uid, SmtpSvcTest::kServiceUser.gid), 0);
    const std::string secret = installation.Path("secret");
    WriteFile(secret, Message("root's secret"));
    ASSERT_EQ(chmod(secret.c_str(), 0600), 0);
    // A shared folder, as /tmp is: anyone may add names to it.
    const std::string shared = installation.Path("T");
    MakeFolder(shared, 01777);
    for (const std::string& name : {kCyrillic, kPolish, kNoUtf8}) {
        MakeFolder(shared + "/" + name, 0777);
        WriteFile(shared + "/" + name + "/m.eml", Message(name));
        ASSERT_EQ(chmod((shared + "/" + name + "/m.eml").c_str(), 0600), 0);
        // Where a conversion would look: the other account's link to the secret.
        for (const std::string& converted : Converted(shared + "/" + name + "/m.eml"))
            if (converted != shared + "/" + name + "/m.eml" && access(converted.c_str(), F_OK) != 0)
                PlantLink(converted, secret);
    }
    PlantLink(shared + "/planted.eml", secret);
    ASSERT_TRUE(SmtpSvcTest::DoAs(kOtherUser, [&] { return mkfifo((shared + "/fifo.eml").c_str(), 0666) == 0; }));
    // Root's own link, in a folder nobody else may write, is followed.
    ASSERT_EQ(symlink((shared + "/" + kPolish + "/m.eml").c_str(), installation.Path("roots-link.eml").c_str()), 0);
    WriteFile(installation.Path("in.sh"), "#!/bin/sh\ncd \"$1\" || exit 99\nshift\nexec '" +
                                              installation.Path("KvSmtpSvc") + "' \"$@\"\n");
    ASSERT_EQ(chmod(installation.Path("in.sh").c_str(), 0755), 0);

    const struct {
        const char* what;
        std::string folder;  // run in
        std::string file;    // as typed
        std::string output;  // as typed; empty: a folder of the service user's
        std::string outputIn;  // where the output folder is then
        int exitCode;
        std::string delivered;  // the subject of the message delivered; empty: none
    } cases[] = {
        {"relative, Cyrillic", shared + "/" + kCyrillic, "m.eml", "", "", 0, kCyrillic},
        {"absolute, Cyrillic", "/", shared + "/" + kCyrillic + "/m.eml", "", "", 0, kCyrillic},
        {"relative, Polish", shared + "/" + kPolish, "./m.eml", "", "", 0, kPolish},
        {"absolute, Polish", "/", shared + "/" + kPolish + "/m.eml", "", "", 0, kPolish},
        {"relative, no UTF-8", shared + "/" + kNoUtf8, "m.eml", "", "", 0, kNoUtf8},
        {"relative --output, Cyrillic", shared + "/" + kCyrillic, "m.eml", "out", shared + "/" + kCyrillic + "/out",
         0, kCyrillic},
        {"absolute --output, Polish", "/", shared + "/" + kPolish + "/m.eml", shared + "/" + kPolish + "/out",
         shared + "/" + kPolish + "/out", 0, kPolish},
        {"another account's link", shared, "planted.eml", "", "", 66, ""},
        {"another account's FIFO", shared, "fifo.eml", "", "", 66, ""},
        {"root's own link", installation.Folder(), "roots-link.eml", "", "", 0, kPolish},
    };
    int run = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string output = c.output, outputIn = c.outputIn;
        if (output.empty()) {
            output = outputIn = installation.Path("Out" + std::to_string(++run));
            MakeFolder(output, 0700);
            ASSERT_EQ(chown(output.c_str(), SmtpSvcTest::kServiceUser.uid, SmtpSvcTest::kServiceUser.gid), 0);
        }
        const auto result = SmtpSvcTest::RunInstalledProgram(
            installation.Folder(), "in.sh",
            {c.folder, "deliver", "--sender=anna@example.com", "--recipient=bob@outside.org", "--output=" + output,
             c.file});
        EXPECT_EQ(result.exitCode, c.exitCode) << result.err;
        const std::vector<std::string> files = ListFolder(outputIn);
        EXPECT_EQ(files.size(), c.delivered.empty() ? 0u : 1u) << result.err;
        for (const std::string& file : files)
            EXPECT_NE(ReadFile(outputIn + "/" + file).find("Subject: " + c.delivered + "\n"), std::string::npos)
                << ReadFile(outputIn + "/" + file);
        std::filesystem::remove_all(outputIn);
    }
}

}  // namespace
