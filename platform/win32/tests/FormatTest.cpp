/*
 * Checks Platform::FormatString against the printf rules of the Windows runtime. For integers it
 * covers flags, widths, precision, the I64 prefix and '*'. For strings and characters, %s and %c
 * take the format's own width and %S and %C take the other one, which is converted through the
 * ANSI code page. The CString Format and AppendFormat methods use the same formatter.
 */
#include <gtest/gtest.h>

#include "platform/win32/CStringT.h"

using Platform::FormatString;

TEST(Format, NumbersFollowTheWindowsRuntime)
{
    // The cases show: %#x of 0 prints "0" with no prefix, a negative int under %x prints as its
    // unsigned 32 bits (-1 gives ffffffff), and '*' takes the width 4 from the argument.
    struct Case {
        std::string expected;
        std::string actual;
    } cases[] = {
        {"5", FormatString("%d", 5)},
        {"-5", FormatString("%d", -5)},
        {"0x5", FormatString("%#x", 5)},
        {"0", FormatString("%#x", 0)},
        {"0x80004005", FormatString("%#x", static_cast<int32_t>(0x80004005u))},
        {"ffffffff", FormatString("%x", -1)},
        {"00ff", FormatString("%04x", 255u)},
        {"  42", FormatString("%4d", 42)},
        {"42  |", FormatString("%-4d|", 42)},
        {"0042", FormatString("%.4d", 42)},
        {"1.50", FormatString("%.2f", 1.5)},
        {"12345678901", FormatString("%I64d", 12345678901LL)},
        {"100%", FormatString("%d%%", 100)},
        {"   7", FormatString("%*d", 4, 7)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.expected, c.actual);
}

TEST(Format, StringsOfBothWidthsInBothFormats)
{
    const CStringA narrow("abc");
    const CStringW wide(u"xyz");
    // In a narrow format %s is narrow and %S wide; in a wide format the two swap.
    EXPECT_EQ("abc-xyz", FormatString("%s-%S", narrow, wide));
    EXPECT_EQ(u"xyz-abc", FormatString(u"%s-%S", wide, narrow));
    EXPECT_EQ("abc", FormatString("%s", "abc"));
    EXPECT_EQ("ab", FormatString("%.2s", narrow));
    EXPECT_EQ("  abc|abc  ", FormatString("%5s|%-5s", narrow, narrow));
    // A null string pointer prints "(null)" and does not crash.
    EXPECT_EQ("(null)", FormatString("%s", static_cast<const char*>(nullptr)));
    EXPECT_EQ("x", FormatString("%c", 'x'));
    EXPECT_EQ(u"\u0142", FormatString(u"%c", u'\u0142'));
    // The l and h prefixes fix the width to wide and narrow whatever the format's own width.
    EXPECT_EQ("xyz", FormatString("%ls", wide));
    EXPECT_EQ("abc", FormatString("%hs", narrow));
    EXPECT_EQ("abc", FormatString("%s", std::string("abc")));
    EXPECT_EQ("abc", FormatString("%.*s", -1, narrow));  // a negative precision is none
}

TEST(Format, NarrowConversionGoesThroughTheAnsiCodePage)
{
    ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
    EXPECT_EQ("\xB3", FormatString("%S", u"\u0142"));  // l with stroke
    EXPECT_EQ(u"\u0142", FormatString(u"%S", "\xB3"));
    // %C is a character of the other width.
    EXPECT_EQ("\xB3", FormatString("%C", u'\u0142'));
    EXPECT_EQ(u"\u0142", FormatString(u"%C", '\xB3'));
}

TEST(Format, StringMethodsUseTheFormatter)
{
    CStringA s;
    s.Format("%s (%#x)", "text", 5);
    EXPECT_EQ(s, "text (0x5)");
    // AppendFormat adds to the current text; Format replaces it.
    s.AppendFormat(" %d", 7);
    EXPECT_EQ(s, "text (0x5) 7");
}
