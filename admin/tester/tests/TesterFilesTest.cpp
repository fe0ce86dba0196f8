// The tester's files: the page written as UTF-16LE with a byte-order mark,
// test folders made and deleted (links inside never followed), and the INI
// file of the last addresses.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "admin/tester/CIniReader.h"
#include "admin/tester/TestFolders.h"
#include "base/KvException.h"
#include "base/KvFolders.h"
#include "platform/win32/Guid.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

namespace fs = std::filesystem;

// Reads in binary, so the byte-order mark and NUL bytes come through unchanged; a missing file
// gives an empty string.
std::string ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

KvFsPathW Wide(const std::string& path) { return KvFsPathW(CStringW(path.c_str())); }

TEST(TestFoldersTest, PageIsUtf16WithByteOrderMark)
{
    TestFolder folder;
    const std::string path = folder.Path("message.html");
    // The older, longer content is written first, so the exact-bytes check also shows that the
    // file is truncated rather than partly overwritten.
    std::ofstream(path) << "an older and longer page that is replaced";
    WriteUnicodePage(Wide(path), u"<p>\u0141\u00F3d\u017A</p>");
    // The length must be given because the expected bytes contain NULs: 2 bytes of mark plus 2 for
    // each of the page's 11 characters make 24.
    EXPECT_EQ(ReadBytes(path), std::string("\xFF\xFE<\0p\0>\0\x41\x01\xF3\0d\0\x7A\x01<\0/\0p\0>\0", 24));

    try {
        // The parent folder "missing" does not exist, so the write must throw a KvException that
        // names the file.
        WriteUnicodePage(Wide(folder.Path("missing/message.html")), u"x");
        FAIL() << "no error";
    } catch (const Error::KvException& e) {
        EXPECT_NE(e.GetErrorText().Find(("Failed to create file '" + folder.Path("missing/message.html") + "'").c_str()),
                  -1)
            << e.GetErrorText().GetString();
    }
}

TEST(TestFoldersTest, FoldersAreNewGuidsInThePrivateTemporaryFolder)
{
    // Two calls must give two different folders, each named by a GUID and placed directly in the
    // temporary folder.
    const KvFsPathW first = CreateTestFolder();
    const KvFsPathW second = CreateTestFolder();
    EXPECT_NE(first, second);
    for (const KvFsPathW& folder : {first, second}) {
        EXPECT_TRUE(folder.FolderExists());
        EXPECT_EQ(CStringW(folder.GetFolder()), CStringW(GetTempFolderW()));
        GUID guid;
        EXPECT_TRUE(Platform::GuidFromString(folder.GetFileName().view(), guid)) << CStringA(folder).GetString();
        DeleteTempFolder(CStringA(folder));
        EXPECT_FALSE(folder.Exists());
    }
}

TEST(TestFoldersTest, DeletingLeavesWhatLinksPointTo)
{
    TestFolder folder;
    folder.Write("outside/keep.txt", "keep");
    folder.Write("test/message.html", "page");
    folder.Write("test/sub/deeper/LOGO.PNG", "png");
    // One directory link and one file link inside the test folder point at files outside it.
    fs::create_directory_symlink(folder.Path("outside"), folder.Path("test/sub/link"));
    fs::create_symlink(folder.Path("outside/keep.txt"), folder.Path("test/file-link"));

    // The trailing slash is accepted. The folder and its links go, and the link targets stay.
    DeleteTempFolder((folder.Path("test") + "/").c_str());
    EXPECT_FALSE(fs::exists(folder.Path("test")));
    EXPECT_EQ(ReadBytes(folder.Path("outside/keep.txt")), "keep");
    // Deleting a folder that is already gone must not throw.
    EXPECT_NO_THROW(DeleteTempFolder(folder.Path("test").c_str())) << "nothing to delete";
}

TEST(CIniReaderTest, ValuesRoundTrip)
{
    TestFolder folder;
    const CStringA path(folder.Path("KarveloOrdanza.ini").c_str());
    const CIniReader ini(path);
    // Before the file exists, reading gives an empty string.
    EXPECT_EQ(ini.GetString("TestRules", "SenderAddress"), "") << "no file yet";
    // The values include separators, quotes, an equals sign, bytes above 0x7F and an empty string;
    // each is read back through a new reader.
    const char* values[] = {"anna.nowak@corp.example", "a@x.pl; b@y.pl, c@z.pl;", "\xA3ukasz \"W\xF3jcik\" = x", ""};
    for (const char* value : values) {
        ini.WriteString("TestRules", "RecipientAddress", value);
        EXPECT_EQ(CIniReader(path).GetString("TestRules", "RecipientAddress"), value);
    }
    ini.WriteString("TestRules", "SenderAddress", "anna.nowak@corp.example");
    EXPECT_EQ(ini.GetString("TestRules", "SenderAddress"), "anna.nowak@corp.example");
    EXPECT_EQ(ini.GetString("Other", "SenderAddress"), "");

    // A file written by hand: an unquoted list of addresses reads as written.
    std::ofstream(path.GetString()) << "[TestRules]\nRecipientAddress=a@x.pl,b@y.pl\n";
    // The same reader sees the rewritten file, so values are read from the file on each call.
    EXPECT_EQ(ini.GetString("TestRules", "RecipientAddress"), "a@x.pl,b@y.pl");
}

}  // namespace
