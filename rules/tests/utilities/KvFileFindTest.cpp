/*
 * Tests KvFileFind's folder listing by wildcard and its static MatchWildcard. The fixture creates
 * six files, a subfolder and a symlink to it. List calls FindNext until it returns false and
 * records each match's name, directory and dots flags and full path. Listings come back sorted
 * ignoring case, with "." and ".." first for "*.*".
 */
#include "rules/KvFileFind.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "rules/tests/utilities/TestFolder.h"

namespace {

struct Found {
    std::string name;
    bool directory;
    bool dots;
    std::string path;
};

std::vector<Found> List(const std::string& pattern)
{
    std::vector<Found> found;
    KvFileFind find(pattern.c_str());
    while (find.FindNext())
        found.push_back({find.GetFileName().GetString(), find.IsDirectory(), find.IsDots(),
                         find.GetFilePath().GetString()});
    return found;
}

std::vector<std::string> Names(const std::vector<Found>& found)
{
    std::vector<std::string> names;
    for (const Found& f : found)
        names.push_back(f.name);
    return names;
}

class KvFileFindTest : public testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"b.txt", "A.TXT", "c.log", "noext", "a.b.txt", "x.txt.bak"})
            m_folder.Write(name, "x");
        std::filesystem::create_directory(m_folder.Root() / "sub");
        // The link target is relative, so the link resolves inside the folder; a failed link ends
        // the test in SetUp.
        ASSERT_EQ(::symlink("sub", m_folder.Path("link").c_str()), 0);
    }

    TestFolder m_folder;
};

TEST_F(KvFileFindTest, StarDotStarListsEverythingSortedWithDots)
{
    const std::vector<Found> found = List(m_folder.Path("*.*"));
    // "A.TXT" sits between "a.b.txt" and "b.txt", so the order ignores case; "noext" still matches
    // "*.*" without a dot.
    EXPECT_EQ(Names(found), (std::vector<std::string>{".", "..", "a.b.txt", "A.TXT", "b.txt", "c.log", "link",
                                                      "noext", "sub", "x.txt.bak"}));
    for (const Found& f : found) {
        EXPECT_EQ(f.dots, f.name == "." || f.name == "..") << f.name;
        // A link to a folder is not walked into by clean-ups.
        EXPECT_EQ(f.directory, f.dots || f.name == "sub") << f.name;
        EXPECT_EQ(f.path, m_folder.Path(f.name));
    }
}

TEST_F(KvFileFindTest, ExtensionPatternIgnoresCase)
{
    // "x.txt.bak" stays out because the extension must end the name.
    EXPECT_EQ(Names(List(m_folder.Path("*.txt"))), (std::vector<std::string>{"a.b.txt", "A.TXT", "b.txt"}));
    EXPECT_EQ(Names(List(m_folder.Path("B.TXT"))), (std::vector<std::string>{"b.txt"}));
}

TEST_F(KvFileFindTest, NothingMatchingOrNoFolderGivesFalse)
{
    KvFileFind none(m_folder.Path("*.zip").c_str());
    // Asking again after the end still gives false.
    EXPECT_FALSE(none.FindNext());
    EXPECT_FALSE(none.FindNext());
    KvFileFind noFolder(m_folder.Path("missing/*.*").c_str());
    EXPECT_FALSE(noFolder.FindNext());
}

TEST_F(KvFileFindTest, ShortPathIsTheLongPath)
{
    // A pattern without wildcards finds just that one file.
    KvFileFind find(m_folder.Path("c.log").c_str());
    ASSERT_TRUE(find.FindNext());
    EXPECT_EQ(find.GetShortFilePath(), find.GetFilePath());
    EXPECT_FALSE(find.FindNext());
}

TEST(KvFileFindMatch, WindowsWildcardRules)
{
    struct Case {
        const char16_t* pattern;
        const char16_t* name;
        bool match;
    };
    // Among the cases, "*." matches only names without a dot, and brackets are plain characters,
    // not a set.
    const Case cases[] = {
        {u"*.*", u"noext", true},        {u"*.*", u"a.b.c", true},          {u"*", u"x.y", true},
        {u"x.*", u"x", true},            {u"x.*", u"x.y", true},            {u"*.txt", u"a.b.txt", true},
        {u"*.txt", u"a.txt.bak", false}, {u"*.txt", u"A.TXT", true},        {u"*.", u"noext", true},
        {u"*.", u"a.b", false},          {u"a?c", u"abc", true},            {u"a?c", u"ac", false},
        {u"?.txt", u"a.txt", true},      {u"[a].txt", u"[a].txt", true},    {u"[a].txt", u"a.txt", false},
        {u"log*.txt", u"log1.txt", true}, {u"log*.txt", u"xlog1.txt", false}, {u"\u0141.txt", u"\u0142.txt", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvFileFind::MatchWildcard(c.pattern, c.name), c.match)
            << CStringA(CStringW(c.pattern)).GetString() << " ~ " << CStringA(CStringW(c.name)).GetString();
}

}  // namespace
