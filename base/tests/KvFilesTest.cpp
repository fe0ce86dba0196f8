// Existence tests, folder trees, unique names and the file classes, in a
// temporary folder of the test's own.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <regex>

#include "base/KvFileRead.h"
#include "base/KvFileWrite.h"
#include "base/KvFolders.h"
#include "base/KvFsPathT.h"
#include "platform/win32/WinError.h"

namespace fs = std::filesystem;

namespace {

class KvFiles : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kvbase-XXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        m_root = pattern;
    }
    void TearDown() override { fs::remove_all(m_root); }

    KvFsPathA Root() const { return KvFsPathA(m_root.c_str()); }
    void Touch(const fs::path& path, const std::string& content = "x") { std::ofstream(path) << content; }

    fs::path m_root;
};

}  // namespace

TEST_F(KvFiles, ExistsAndFolderExists)
{
    Touch(m_root / "m.eml");
    EXPECT_TRUE(Root().Combine("m.eml").Exists());
    EXPECT_FALSE(Root().Combine("m.eml").FolderExists());
    EXPECT_TRUE(KvFsPathA(Root() + "/").Exists());     // one trailing separator ignored
    EXPECT_TRUE(KvFsPathA(Root() + "\\").Exists());    // either kind
    EXPECT_TRUE(KvFsPathA(Root() + "\\").FolderExists());
    EXPECT_TRUE(KvFsPathA("/").Exists());               // the root stays the root
    EXPECT_FALSE(Root().Combine("missing").Exists());
    EXPECT_FALSE(KvFsPathA("").Exists());
    EXPECT_TRUE(KvFsPathW(Root()).Combine(u"m.eml").Exists());
    EXPECT_TRUE(FolderExists(Root()));
}

TEST_F(KvFiles, CreateFolderTreeKeepsAbsolutePaths)
{
    fs::create_directory(m_root / "a");
    // Absolute, with a backslash in it as stored paths may have.
    const KvFsPathA tree = Root() + "/a\\b//c";
    ASSERT_TRUE(CreateFolderTree(tree));
    EXPECT_TRUE(fs::is_directory(m_root / "a" / "b" / "c"));
    EXPECT_TRUE(CreateFolderTree(tree));  // already there

    // Every missing part below the root is made, the first one too.
    ASSERT_TRUE(CreateDirectoryTree(Root().Combine("x/y")));
    EXPECT_TRUE(fs::is_directory(m_root / "x" / "y"));

    // A file in the way stops it, with the reason in the last error.
    Touch(m_root / "file");
    EXPECT_FALSE(CreateFolderTree(Root().Combine("file/sub")));
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);

    // One part is only tested.
    EXPECT_FALSE(CreateFolderTree("C:"));
    EXPECT_FALSE(fs::exists("C:"));
}

TEST_F(KvFiles, MakeUniqueFilePath)
{
    KvFsPathA free = Root().Combine("free.eml");
    ASSERT_TRUE(free.MakeUniqueFilePath());
    EXPECT_EQ(free, Root().Combine("free.eml"));

    Touch(m_root / "m.eml");
    KvFsPathA taken = Root().Combine("m.eml");
    ASSERT_TRUE(taken.MakeUniqueFilePath());
    EXPECT_EQ(taken.GetFolder(), Root().Combine(""));
    std::smatch match;
    const std::string name = taken.GetFileName().GetString();
    ASSERT_TRUE(std::regex_match(name, match, std::regex(R"(m(\d+)\.eml)"))) << name;
    EXPECT_LE(std::stoi(match[1]), 32767);
    EXPECT_FALSE(taken.Exists());

    // No extension leaves a trailing dot.
    Touch(m_root / "noext");
    KvFsPathA bare = Root().Combine("noext");
    ASSERT_TRUE(bare.MakeUniqueFilePath());
    EXPECT_TRUE(std::regex_match(std::string(bare.GetFileName()), std::regex(R"(noext\d+\.)")));
}

TEST_F(KvFiles, WriteAndReadFiles)
{
    const KvFsPathA path = Root().Combine("data.bin");
    {
        KvFileWrite file(path);
        ASSERT_TRUE(file.IsOpen());
        EXPECT_TRUE(file.Write("hello", 5));
        EXPECT_TRUE(file.Close());
    }
    // An exclusive create never shares a name with another writer.
    KvFileWrite exclusive(path, FILE_SHARE_READ, CREATE_NEW);
    EXPECT_FALSE(exclusive.IsOpen());
    EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
    EXPECT_TRUE(exclusive.Open(Root().Combine("new.bin"), FILE_SHARE_READ, CREATE_NEW));

    KvFileRead file(path);
    ASSERT_TRUE(file.IsOpen());
    EXPECT_EQ(file.GetSize(), 5u);
    char buffer[8] = {};
    DWORD read = 0;
    EXPECT_TRUE(file.Read(buffer, 8, &read));  // end of file with a count: fine
    EXPECT_EQ(read, 5u);
    file.Close();
    EXPECT_EQ(file.GetSize(), INVALID_FILE_SIZE);

    ASSERT_TRUE(file.Open(path));
    EXPECT_FALSE(file.Read(buffer, 8));  // without one, a short file fails
    EXPECT_EQ(GetLastError(), ERROR_HANDLE_EOF);

    EXPECT_FALSE(KvFileRead(Root().Combine("missing")).IsOpen());
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_FALSE(KvFileRead(Root()).IsOpen());  // a folder is not a file

    KvFileWrite wide(KvFsPathW(Root()).Combine(u"\u0142.txt"));
    EXPECT_TRUE(wide.IsOpen());
    EXPECT_TRUE(fs::exists(m_root / "\u0142.txt"));
}

TEST(KvFolders, TempFolderIsPrivateAndGuidsHaveRegistryForm)
{
    const KvFsPathA temp = GetTempFolder();
    ASSERT_FALSE(temp.IsEmpty());
    EXPECT_EQ(temp[temp.GetLength() - 1], '/');
    struct stat info {};
    ASSERT_EQ(::stat(temp, &info), 0);
    EXPECT_TRUE(S_ISDIR(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    EXPECT_EQ(GetTempFolderW(), CStringW(temp));

    const std::regex guid(R"(\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\})");
    EXPECT_TRUE(std::regex_match(std::string(NewGuidString()), guid));
    EXPECT_TRUE(std::regex_match(std::string(CStringA(CreateGuidString())), guid));
    EXPECT_NE(NewGuidString(), NewGuidString());
}
