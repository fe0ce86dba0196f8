/*
 * Checks the path helpers shared by KvFsPathA and KvFsPathW: file name, title, extension, folder,
 * joining and trailing separators. CheckBoth runs each row through both forms, comparing the wide
 * result with the widened expected text. The later tests check conversions. Ordinary narrow bytes
 * are read in the ANSI code page, while a folder registered with KeepKernelFolder converts to its
 * exact OS name in both forms.
 */
#include "base/KvFsPathT.h"

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "base/StrFormat.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/KernelFolders.h"

namespace {

// The expected value is narrow; CheckBoth widens it for the wide form.
struct Row {
    const char* path;
    const char* expected;
};

// Runs every row through the narrow and the wide form.
void CheckBoth(const char* operation, std::initializer_list<Row> rows,
               const std::function<KvFsPathA(const KvFsPathA&)>& narrow,
               const std::function<KvFsPathW(const KvFsPathW&)>& wide)
{
    // Both forms start from the same narrow literal, the wide one built by conversion.
    for (const auto& row : rows) {
        EXPECT_EQ(narrow(KvFsPathA(row.path)), row.expected) << operation << " of " << row.path;
        EXPECT_EQ(wide(KvFsPathW(row.path)), CStringW(row.expected)) << operation << " (wide) of " << row.path;
    }
}

}  // namespace

TEST(KvFsPath, GetFileName)
{
    // A path ending in a separator has an empty file name.
    CheckBoth("GetFileName",
              {{"C:\\Data\\x.eml", "x.eml"},
               {"dir/x.eml", "x.eml"},
               // The last separator of either kind splits: joining writes '/'
               // after folders that may have been stored with '\'.
               {"a\\b/c", "c"},
               {"C:\\Data/x.eml", "x.eml"},
               {"x.eml", "x.eml"},
               {"/opt/kv/", ""},
               {"", ""}},
              [](auto& p) { return p.GetFileName(); }, [](auto& p) { return p.GetFileName(); });
}

TEST(KvFsPath, GetTitle)
{
    // Only the last extension is dropped, a dot in a folder name is not counted, and a name
    // starting with a dot has an empty title.
    CheckBoth("GetTitle",
              {{"C:\\Data\\x.tar.gz", "x.tar"},
               {"C:\\Data.d\\readme", "readme"},
               {"/home/u/.profile", ""},
               {"name.", "name"},
               {"", ""}},
              [](auto& p) { return p.GetTitle(); }, [](auto& p) { return p.GetFileTitle(); });
    // The narrow form answers to both GetTitle and GetFileTitle.
    EXPECT_EQ(KvFsPathA("a/b.c").GetFileTitle(), "b");
}

TEST(KvFsPath, GetExtension)
{
    // The extension comes without its dot and with its case as stored; a trailing dot gives an
    // empty one.
    CheckBoth("GetExtension",
              {{"C:\\Data.d\\readme", ""}, {"C:\\a\\b.EML", "EML"}, {"x.tar.gz", "gz"}, {"/a/b.", ""}, {"", ""}},
              [](auto& p) { return p.GetExtension(); }, [](auto& p) { return p.GetExtension(); });
}

TEST(KvFsPath, GetFolder)
{
    // A path with no folder part, or only a leading separator, comes back whole rather than empty.
    CheckBoth("GetFolder",
              {{"C:\\Data\\x.eml", "C:\\Data\\"},
               {"/opt/kv/bin/KvOrdzProc.so", "/opt/kv/bin/"},
               {"x.eml", "x.eml"},
               {"\\x.eml", "\\x.eml"},
               {"/x.eml", "/x.eml"},
               {"", ""}},
              [](auto& p) { return p.GetFolder(); }, [](auto& p) { return p.GetFolder(); });
}

TEST(KvFsPath, CombineAndAppendWriteSlash)
{
    // A '/' is added only when the path does not already end in a separator of either kind; an
    // empty path gets none.
    CheckBoth("Combine",
              {{"C:\\Data\\", "C:\\Data\\x"}, {"/opt/kv/", "/opt/kv/x"}, {"/opt/kv", "/opt/kv/x"}, {"", "x"}},
              [](auto& p) { return p.Combine("x"); }, [](auto& p) { return p.Combine(u"x"); });

    KvFsPathA path("/opt");
    path.Append("kv").Append("Logs");
    EXPECT_EQ(path, "/opt/kv/Logs");
    // Appending nothing still adds a separator to a non-empty path, but not to an empty one.
    EXPECT_EQ(KvFsPathA("a").Append(nullptr), "a/");
    EXPECT_EQ(KvFsPathA("").Append(nullptr), "");
    // Paths pass to StrFormat as %s in narrow form and as %S in wide form, which comes back
    // converted to narrow.
    EXPECT_EQ(StrFormat("'%s' '%S'", path, KvFsPathW(path)), "'/opt/kv/Logs' '/opt/kv/Logs'");
}

TEST(KvFsPath, AppendAndRemoveTrailingSeparators)
{
    struct Case {
        const char* path;
        const char* withSeparator;
        const char* withoutSlash;
        const char* withoutSeparator;
    };
    // AppendSeparator keeps any existing trailing separator; RemoveTrailingChar drops one '/'
    // only; RemoveTrailingSeparator drops one of either kind, so "/" becomes empty.
    const Case cases[] = {
        {"", "", "", ""},
        {"a", "a/", "a", "a"},
        {"a\\", "a\\", "a\\", "a"},
        {"a/", "a/", "a", "a"},
        {"a//", "a//", "a/", "a/"},
        {"/", "/", "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KvFsPathA(c.path).AppendSeparator(), c.withSeparator) << c.path;
        EXPECT_EQ(KvFsPathA(c.path).RemoveTrailingChar('/'), c.withoutSlash) << c.path;
        EXPECT_EQ(KvFsPathA(c.path).RemoveTrailingSeparator(), c.withoutSeparator) << c.path;
    }
    // The separator to add can be chosen instead of '/'.
    EXPECT_EQ(KvFsPathA("a").AppendSeparator('\\'), "a\\");
}

TEST(KvFsPath, WideFromNarrowUsesTheAnsiCodePage)
{
    // 0xB3 is U+0142 in code page 1250, the default ANSI code page.
    EXPECT_EQ(KvFsPathW("C:\\\xB3\\x.htm").GetFolder(), CStringW(u"C:\\\u0142\\"));
}

TEST(KvFsPath, APathIntoAKeptFolderNamesTheSameFileInBothForms)
{
    // mkdtemp replaces the X's and creates the folder, giving a fresh name for this run.
    char pattern[] = "/tmp/kvpath-XXXXXX";
    ASSERT_NE(nullptr, mkdtemp(pattern));
    // No letter of this name is in code page 1250: read in it, its bytes
    // would spell another folder's name.
    const std::string kept = std::string(pattern) + "/\u041F\u043E\u0447\u0442\u0430";
    // Registering the folder is what lets paths under it convert exactly in the checks below.
    ASSERT_TRUE(Platform::KeepKernelFolder(kept));
    const std::string osFile = kept + "/Templates/a.htm";
    // The narrow form of an OS path that lies inside the kept folder.
    const std::string narrow = Platform::FromOsPath(osFile);

    const KvFsPathW wide(narrow.c_str());
    // OS path to narrow to wide and back gives the same bytes, for the file and for its folder.
    EXPECT_EQ(Platform::ToOsPath(wide.view()), osFile);
    EXPECT_EQ(Platform::ToOsPath(wide.GetFolder().view()), kept + "/Templates/");
    // Converting the wide form back to narrow gives the narrow text it came from.
    EXPECT_EQ(KvFsPathA(wide.GetString()), CStringA(narrow.c_str()));
    // What follows the kept folder is still the code page's.
    EXPECT_EQ(KvFsPathW((narrow + "/\xB3").c_str()), CStringW(Platform::FromOsPathWide(osFile) + u"/\u0142"));
    ::rmdir(pattern);
}
