/*
 * Runs the installation check on a registry test folder that also serves as the module folder, and
 * looks for lines of its report: the registry files, the code page, each folder's state and the
 * problems found. With problems counted, the exit code is EX_CONFIG. An unknown option gives
 * EX_USAGE, and a user that does not exist gives EX_NOUSER.
 */
#include <sysexits.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>

#include "platform/registry/tests/RegistryTestFolder.h"
#include "platform/smtpsvc/InstallationCheck.h"
#include "platform/win32/Module.h"

namespace {

using InstallationCheck = RegistryTestFolder;

TEST_F(InstallationCheck, ReportsFoldersRegistryAndCodePage)
{
    std::filesystem::create_directory(m_folder + "/Templates");
    std::filesystem::create_directory(m_folder + "/Logs");
    WriteFile(m_machineFile, "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\Karvelo\\Ordanza]\n");
    // The check looks for its folders beside the module. Pointing the module folder here makes
    // Templates and Logs present and the other folders missing. It is reset before the checks run,
    // so a failing check cannot leave it set for later tests.
    Platform::SetModuleFolderForTests(m_folder);
    std::ostringstream out, err;
    const int exitCode = SmtpSvc::RunInstallationCheck({}, out, err);
    Platform::SetModuleFolderForTests("");

    const std::string text = out.str();
    EXPECT_NE(text.find("Registry file (machine): " + m_machineFile + " (product key present)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Registry file (user): " + m_userFile + " (absent: empty)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ANSI code page: "), std::string::npos) << text;
    EXPECT_NE(text.find("Folder Templates: present\nFolder Data: missing\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Folder Logs: writable\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Folder Statistics: missing, made when first needed\n"), std::string::npos) << text;
    // Root's deliver would make the missing pickup folder root's, out of a
    // service user's reach: root's check says so.
    if (geteuid() == 0) {
        EXPECT_NE(text.find("Folder Pickup: missing; root's deliver would make it root's"), std::string::npos) << text;
    }
    // Nothing is bound, and this folder has no sink module to ask about the
    // rules and the directory.
    EXPECT_NE(text.find("Problem: no sink is bound to the post-categorize event of virtual server 1"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Problem: the sink module cannot be loaded: "), std::string::npos) << text;
    // The two Problem lines checked above make this count.
    EXPECT_NE(text.find("2 problems found.\n"), std::string::npos) << text;
    EXPECT_EQ(exitCode, EX_CONFIG);
    // The streams still hold the first report, so only exit codes are compared here.
    EXPECT_EQ(SmtpSvc::RunInstallationCheck({"--verbose"}, out, err), EX_USAGE);
    EXPECT_EQ(SmtpSvc::RunInstallationCheck({"--user=no-such-user-of-ours"}, out, err), EX_NOUSER);
}

}  // namespace
