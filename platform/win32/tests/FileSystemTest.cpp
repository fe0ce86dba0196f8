/*
 * Checks the translation between program paths (ANSI narrow or UTF-16 text with either separator)
 * and OS paths (UTF-8 with forward slashes). It also checks the private temp folder, which is per
 * user, mode 0700 and the same on every call, together with the lengths GetTempPathA reports.
 * Last, it checks that the app data folder follows XDG_CONFIG_HOME and is created only when asked.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>

#include "platform/win32/CodePage.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/WinError.h"

TEST(FileSystem, OsPathsAreUtf8WithForwardSlashes)
{
    ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
    // A drive letter passes through unchanged; only the separators change.
    EXPECT_EQ("C:/Data/x.eml", Platform::ToOsPath("C:\\Data\\x.eml"));
    EXPECT_EQ("/srv/mixed/sep", Platform::ToOsPath("/srv\\mixed/sep"));
    EXPECT_EQ("/tmp/\xC5\x82\xC3\xB3" "d\xC5\xBA", Platform::ToOsPath("/tmp/\xB3\xF3" "d\x9F"));  // "łódź" in 1250
    // Wide input goes straight to UTF-8, so the surrogate pair of U+1F600 becomes four bytes.
    EXPECT_EQ("a/\xC5\x82/\xF0\x9F\x98\x80", Platform::ToOsPath(u"a\\\u0142\\\U0001F600"));
    EXPECT_EQ("/tmp/\xB3\xF3" "d\x9F", Platform::FromOsPath("/tmp/\xC5\x82\xC3\xB3" "d\xC5\xBA"));
    EXPECT_EQ(u"\U0001F600", Platform::FromOsPathWide("\xF0\x9F\x98\x80"));
}

TEST(FileSystem, PrivateTempFolderIsOursStableAndClosed)
{
    const std::string folder = Platform::GetPrivateTempFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ('/', folder.back());
    EXPECT_EQ(folder, Platform::GetPrivateTempFolder());
    // The folder lives below the temp root, never the shared /tmp itself.
    EXPECT_NE("/tmp/", folder);

    struct stat st;
    // lstat does not follow a symbolic link, so a link standing in for the folder would fail the
    // S_ISDIR check.
    ASSERT_EQ(0, lstat(folder.c_str(), &st));
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    // The mask 07777 drops the file-type bits and keeps the permission, setuid, setgid and sticky
    // bits, which must be exactly 0700.
    EXPECT_EQ(0700u, st.st_mode & 07777);
    EXPECT_EQ(getuid(), st.st_uid);

    char buffer[1024];
    // On success the result counts the characters without the terminator.
    EXPECT_EQ(folder.size(), GetTempPathA(sizeof buffer, buffer));
    EXPECT_EQ(folder, buffer);
    // Too small a buffer gives the size needed, which counts the terminator: the length plus 1.
    EXPECT_EQ(folder.size() + 1, GetTempPathA(2, buffer));  // the size needed
}

// Each test runs in a process of its own, so the folder is made here.
TEST(FileSystem, PrivateTempFolderUnderANameTheCodePageCannotSpellKeepsItsBytes)
{
    char pattern[] = "/tmp/kvtemp-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    const std::string base = std::string(pattern) + "/Почта";
    ASSERT_EQ(0, mkdir(base.c_str(), 0700));
    // With XDG_RUNTIME_DIR unset, TMPDIR decides where the private folder is made.
    unsetenv("XDG_RUNTIME_DIR");
    setenv("TMPDIR", base.c_str(), 1);
    const std::string folder = Platform::GetPrivateTempFolder();
    const std::string osFolder = Platform::ToOsPath(folder);
    // The 9 characters after base are the fixed name prefix of the private folder, which ends in
    // '-'.
    EXPECT_EQ(base + "/ordanza-", osFolder.substr(0, base.size() + 9));
    struct stat st;
    EXPECT_EQ(0, stat(osFolder.c_str(), &st));
    // Its wide form names the same folder.
    EXPECT_EQ(osFolder, Platform::ToOsPath(Platform::ToWidePath(folder)));
    // Narrow, to wide, and back to narrow must give the same bytes, even though the code page
    // cannot spell the folder name.
    EXPECT_EQ(folder, Platform::ToNarrowPath(Platform::ToWidePath(folder)));
    // The deepest folder goes first, because rmdir removes only empty folders.
    rmdir(osFolder.c_str());
    rmdir(base.c_str());
    rmdir(pattern);
}

TEST(FileSystem, AppDataFolderFollowsXdgAndIsCreatedOnlyWhenAsked)
{
    // The old value is saved so that the end of the test can restore or unset it for later tests
    // in the same process.
    const char* saved = getenv("XDG_CONFIG_HOME");
    const std::string savedValue = saved ? saved : "";
    const std::string config = Platform::GetPrivateTempFolder() + "appdata/config";
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    EXPECT_EQ(config, Platform::GetAppDataFolder(false));
    char path[MAX_PATH];
    // Without CSIDL_FLAG_CREATE a folder that does not exist yet is E_FAIL; the next call creates
    // it, and after that the plain request succeeds.
    EXPECT_EQ(E_FAIL, SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_DEFAULT, path));
    EXPECT_EQ(S_OK, SHGetFolderPathA(nullptr, CSIDL_APPDATA | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_DEFAULT, path));
    EXPECT_EQ(config, path);
    struct stat st;
    EXPECT_EQ(0, stat(config.c_str(), &st));
    EXPECT_EQ(S_OK, SHGetFolderPathA(nullptr, CSIDL_APPDATA, nullptr, SHGFP_TYPE_DEFAULT, path));
    EXPECT_EQ(E_FAIL, SHGetFolderPathA(nullptr, 0x001C /* local app data */, nullptr, SHGFP_TYPE_DEFAULT, path));

    // A relative value is no valid XDG folder: ~/.config instead.
    setenv("XDG_CONFIG_HOME", "relative", 1);
    // Only the last 8 characters are checked, because the home folder in front of them differs
    // from machine to machine.
    const std::string fallback = Platform::GetAppDataFolder(false);
    EXPECT_EQ("/.config", fallback.substr(fallback.size() - 8));

    if (saved)
        setenv("XDG_CONFIG_HOME", savedValue.c_str(), 1);
    else
        unsetenv("XDG_CONFIG_HOME");
}
