#include "rules/CFileVersionInfo.h"

#include <gtest/gtest.h>

#include <fstream>

#include "platform/win32/Module.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

TEST(CFileVersionInfoTest, ReadsTheRecordOfAModuleByPath)
{
    CFileVersionInfo info;
    ASSERT_TRUE(info.Create(KV_VERSION_PROBE));
    EXPECT_EQ(info.GetVersionPart(3), 2);
    EXPECT_EQ(info.GetVersionPart(2), 3);
    EXPECT_EQ(info.GetVersionPart(1), 4);
    EXPECT_EQ(info.GetVersionPart(0), 5);
    EXPECT_EQ(info.GetVersionPart(4), 0);
    EXPECT_EQ(info.GetVersionPart(-1), 0);
    EXPECT_EQ(info.GetFixedInfo().dwFileType, 2u);  // a module
    EXPECT_STREQ(info.GetFileVersionText(4), "2.3.4.5");
    EXPECT_STREQ(info.GetFileVersionText(3), "2.3.4");
    EXPECT_STREQ(info.GetFileVersionText(2), "2.3");
    EXPECT_STREQ(info.GetFileVersionText(1), "2");
    EXPECT_STREQ(info.GetFileVersionText(0), "2");
}

TEST(CFileVersionInfoTest, ReadsTheRunningProgramsOwnVersion)
{
    // The test program carries the project's version (1.0.0 -> 1.0.0.0).
    const CFileVersionInfo info(KV_THIS_MODULE);
    EXPECT_STREQ(info.GetFileVersionText(4), "1.0.0.0");
    EXPECT_EQ(info.GetFixedInfo().dwFileType, 1u);  // a program
}

TEST(CFileVersionInfoTest, NoRecordGivesFalseAndZeroParts)
{
    TestFolder folder;
    // The ELF magic bytes followed by 100 bytes of 0xff.
    const std::string notElf = folder.Write("x.so", std::string("\x7f" "ELF", 4) + std::string(100, '\xff'));
    for (const std::string& path : {std::string(KV_VERSION_PROBE_NONE), notElf, folder.Path("missing.so"),
                                    folder.Write("empty.so", "")}) {
        CFileVersionInfo info;
        // A good record is read first, so the failed Create must also clear the parts that record
        // left.
        ASSERT_TRUE(info.Create(KV_VERSION_PROBE));
        EXPECT_FALSE(info.Create(path.c_str())) << path;
        for (int n = 0; n < 4; ++n)
            EXPECT_EQ(info.GetVersionPart(n), 0) << path;
        EXPECT_STREQ(info.GetFileVersionText(4), "0.0.0.0");
    }
}

}  // namespace
