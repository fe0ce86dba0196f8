/*
 * Checks the converter's charset-name-to-code-page lookup. It reads the whole table from a fixture
 * file, checks a few names by hand, expects 0 for unknown names and checks that two threads get
 * the same instance.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "message/CCodePageConverter.h"

namespace {

UINT Lookup(const char16_t* name) { return CCodePageConverter::Instance().GetCodePage(CStringW(name)); }

// The whole table, as published, from the fixture: every name maps to its
// code page in any letter case, and nothing else is in the table.
TEST(CCodePageConverterTest, WholeTable)
{
    std::ifstream file(std::string(KV_TEST_SOURCE_DIR) + "/data/charsets.txt");
    ASSERT_TRUE(file);
    size_t rows = 0;
    std::string name;
    UINT codePage = 0;
    // Each row is a name and a number separated by white space, and the loop stops at the first
    // row that does not parse. The row count therefore also catches a fixture that was read only
    // in part.
    while (file >> name >> codePage) {
        ++rows;
        // Widening each byte into a char16_t gives the right name only when the name is ASCII.
        CStringW wide(std::u16string(name.begin(), name.end()));
        EXPECT_EQ(CCodePageConverter::Instance().GetCodePage(wide), codePage) << name;
        EXPECT_EQ(CCodePageConverter::Instance().GetCodePage(wide.MakeUpper()), codePage) << name;
    }
    EXPECT_EQ(rows, 138u);
    EXPECT_EQ(CCodePageConverter::Instance().GetTableSize(), rows);
}

TEST(CCodePageConverterTest, Lookups)
{
    EXPECT_EQ(Lookup(u"UTF-8"), 65001u);
    EXPECT_EQ(Lookup(u"Utf-8"), 65001u);
    EXPECT_EQ(Lookup(u"windows-1252"), 1252u);
    EXPECT_EQ(Lookup(u"us-ascii"), 20127u);
    EXPECT_EQ(Lookup(u"unicodefffe"), 1201u);
    EXPECT_EQ(Lookup(u"utf-16"), 1200u);
    EXPECT_EQ(Lookup(u"euc-jp"), 20932u);
    EXPECT_EQ(Lookup(u"iso-2022-jp"), 50220u);
    // Near misses are not matched: an alias spelling, a leading blank, quotes around the name and
    // the empty name all give 0.
    for (const char16_t* unknown : {u"latin1", u"utf8", u" utf-8", u"\"utf-8\"", u""})
        EXPECT_EQ(Lookup(unknown), 0u);
}

TEST(CCodePageConverterTest, OneInstanceForAllThreads)
{
    CCodePageConverter* first = nullptr;
    CCodePageConverter* second = nullptr;
    std::thread a([&] { first = &CCodePageConverter::Instance(); });
    std::thread b([&] { second = &CCodePageConverter::Instance(); });
    a.join();
    b.join();
    EXPECT_EQ(first, second);
}

}  // namespace
