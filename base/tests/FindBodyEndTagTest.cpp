#include "base/FindBodyEndTag.h"

#include <gtest/gtest.h>

TEST(FindBodyEndTag, FindsFirstClosingTagInAnyCase)
{
    struct Case {
        const char16_t* text;
        int expected;
    };
    const Case cases[] = {
        {u"<p>x</p></BODY></html>", 8},
        {u"<p>x</p></Body>", 8},
        {u"</body>", 0},
        {u"a</body>b</body>", 1},
        {u"", -1},
        {u"</bod", -1},
        {u"< /body>", -1},
        {u"</body >", -1},
        {u"</</body>", 2},
        // Only ASCII letters fold: U+0130 (dotted I) and a unit with 'O' in
        // its low byte are not "o".
        {u"</b\u014Fdy>", -1},
        {u"</b\u0130dy>", -1},
        // Units are counted, not code points: a surrogate pair is two.
        {u"\U0001F600</body>", 2},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FindBodyEndTag(c.text), c.expected) << testing::PrintToString(std::u16string(c.text));
    EXPECT_EQ(FindBodyEndTag(nullptr), -1);
}

// A text with its length: read up to its first zero, like the zero-terminated form.
TEST(FindBodyEndTag, TextWithLengthEndsAtItsFirstZero)
{
    using namespace std::string_view_literals;
    EXPECT_EQ(FindBodyEndTag(u"<p>x</p></body>"sv), 8);
    EXPECT_EQ(FindBodyEndTag(u"<p>x</p>\0</body>"sv), -1);
    EXPECT_EQ(FindBodyEndTag(u"</bo\0dy></body>"sv), -1);
    EXPECT_EQ(FindBodyEndTag(u"</body"sv), -1);
    EXPECT_EQ(FindBodyEndTag(std::u16string_view()), -1);
}
