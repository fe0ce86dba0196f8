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
    Platform::SetModuleFolderForTests(m_folder);
    std::ostringstream out;
    const int exitCode = SmtpSvc::RunInstallationCheck(out);
    Platform::SetModuleFolderForTests("");

    EXPECT_EQ(exitCode, 0);
    const std::string text = out.str();
    EXPECT_NE(text.find("Installation folder: " + m_folder + "\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Registry file (machine): " + m_machineFile + " (product key present)\n"),
              std::string::npos)
        << text;
    EXPECT_NE(text.find("Registry file (user): " + m_userFile + " (absent: empty)\n"), std::string::npos) << text;
    EXPECT_NE(text.find("ANSI code page: "), std::string::npos) << text;
    EXPECT_NE(text.find("Folder Templates: present\nFolder Data: missing\nFolder Logs: present\n"
                        "Folder Statistics: missing\n"),
              std::string::npos)
        << text;
}

}  // namespace
