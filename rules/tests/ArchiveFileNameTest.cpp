// Archive file names: the characters replaced, the pattern's fields put in,
// the name cut to fit the file system.
#include "rules/ArchiveFileName.h"

#include <gtest/gtest.h>

#include "platform/win32/FileSystem.h"

TEST(ArchiveFileNameTest, SanitizingReplacesForbiddenAndControlCharactersOnly)
{
    const struct {
        const char* name;
        char replacement;
        const char* expected;
    } cases[] = {
        {"s_r,(+2)_Re: a/b?", '_', "s_r,(+2)_Re_ a_b_"},
        {"a\\b*c\"d<e>f|g\th\r\ni", '_', "a_b_c_d_e_f_g_h__i"},
        {"x\x01y\x1Fz\x7F", '-', "x-y-z\x7F"},
        // Letters of the ANSI code page from 128 up stay as they are.
        {"Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9", '_', "Za\xBF\xF3\xB3\xE6 g\xEA\x9Cl\xB9"},
        {"Temat testowy", '_', "Temat testowy"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SanitizeFileName(c.name, c.replacement), CStringA(c.expected)) << c.name;
}

TEST(ArchiveFileNameTest, TitlesPutInTheFieldsInOrderAndFitTheFileSystem)
{
    EXPECT_EQ(ArchiveFileTitle("[sender]_[recipients]_[subject]", "a@x.org", "Re: [recipients]?", "b@y.org"),
              CStringA("a@x.org_b@y.org_Re_ b@y.org_"))
        << "the subject is put in before the recipients";
    EXPECT_EQ(ArchiveFileTitle("[Sender] [sender]", "a@x.org", "", ""), CStringA("[Sender] a@x.org"));

    // 300 Polish letters take two bytes each in the file system's name.
    const CStringA subject(std::string(300, '\xB9').c_str());
    const CStringA title = ArchiveFileTitle("[subject]", "", subject, "");
    EXPECT_EQ(title.GetLength(), (255 - 5 - 4) / 2);
    EXPECT_LE(Platform::ToOsPath(title.view()).size() + 5 + 4, 255u);
}
