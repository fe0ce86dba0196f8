/*
 * Exercises the CStringA and CStringW wrappers: positions from substring and search calls, case
 * folding that touches ASCII letters only, trimming, replacing, removing and tokenizing, writing
 * through GetBuffer, and converting between the two widths through the ANSI code page that
 * Platform::SetAnsiCodePage sets.
 */
#include <gtest/gtest.h>

#include "platform/win32/CStringT.h"

TEST(CString, PartsAndSearches)
{
    const CStringA s("Hello, World");
    EXPECT_EQ(12, s.GetLength());
    EXPECT_EQ(s.Left(5), "Hello");
    EXPECT_EQ(s.Right(5), "World");
    EXPECT_EQ(s.Mid(7), "World");
    EXPECT_EQ(s.Mid(7, 2), "Wo");
    // A start past the end and a negative count give an empty string instead of throwing.
    EXPECT_EQ(s.Mid(50), "");
    EXPECT_EQ(s.Left(-1), "");
    EXPECT_EQ(4, s.Find('o'));
    EXPECT_EQ(8, s.Find('o', 5));
    EXPECT_EQ(7, s.Find("World"));
    EXPECT_EQ(-1, s.Find("world"));
    EXPECT_EQ(8, s.ReverseFind('o'));
    EXPECT_EQ(5, s.FindOneOf(", "));
    EXPECT_EQ('\0', s[12]);  // the terminator may be read
    // Index 12 is the terminator and still readable; 13 lies beyond it, so GetAt throws.
    EXPECT_THROW(s.GetAt(13), std::out_of_range);
}

TEST(CString, CaseFoldsAsciiLettersOnly)
{
    CStringA s("ABC \xA3\xA5 xyz");  // the two bytes are letters in code page 1250
    s.MakeLower();
    EXPECT_EQ(s, "abc \xA3\xA5 xyz");
    EXPECT_EQ(0, CStringA("MiXeD").CompareNoCase("mixed"));
    EXPECT_NE(0, CStringW(u"\u0141").CompareNoCase(u"\u0142"));
    // 'a' is 97 and the byte 0xE9 compared unsigned is 233, so "a" sorts first; read as a signed
    // char it would be -23 and sort after.
    EXPECT_LT(CStringA("a").Compare("\xE9"), 0);  // unsigned comparison
}

TEST(CString, TrimReplaceRemoveTokenize)
{
    CStringA s(" \t\r\nvalue \v\f");
    EXPECT_EQ(s.Trim(), "value");
    CStringA r("a.b.c");
    EXPECT_EQ(2, r.Replace(".", "::"));
    EXPECT_EQ(r, "a::b::c");
    // Two "::" were inserted, so Remove drops 4 colons and returns 4; halving gives 2.
    EXPECT_EQ(2, r.Remove(':') / 2);
    CStringA list(";a;;b ;");
    int pos = 0;
    // Empty tokens from the leading ';' and from ";;" are skipped, and trailing spaces stay in a
    // token ("b ").
    EXPECT_EQ(list.Tokenize(";", pos), "a");
    EXPECT_EQ(list.Tokenize(";", pos), "b ");
    // Once only delimiters remain, Tokenize returns empty and sets pos to -1, the signal to stop.
    EXPECT_EQ(list.Tokenize(";", pos), "");
    EXPECT_EQ(-1, pos);
}

TEST(CString, BufferAccessAndWidthConversion)
{
    CStringA s;
    char* p = s.GetBuffer(10);
    std::strcpy(p, "abc");
    // Without a length, ReleaseBuffer measures up to the first NUL, so 3 characters count and not
    // the 10 reserved.
    s.ReleaseBuffer();
    EXPECT_EQ(3, s.GetLength());

    // The conversion below depends on the process-wide ANSI code page, so the test sets it first.
    ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
    const CStringW wide("\xB3\xF3");  // l with stroke, o acute
    EXPECT_EQ(wide, u"\u0142\u00F3");
    EXPECT_EQ(CStringA(wide), "\xB3\xF3");
}

TEST(CString, HexDigitValuesOfEitherCaseAndWidth)
{
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'F', 15}, {'f', 15},
                                          {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'\xC1', -1}};
    for (const auto& [c, value] : cases) {
        EXPECT_EQ(Platform::HexDigitValue(c), value) << c;
        // Going through unsigned char makes '\xC1' the wide U+00C1 rather than a sign-extended
        // value.
        EXPECT_EQ(Platform::HexDigitValue(static_cast<char16_t>(static_cast<unsigned char>(c))), value) << c;
    }
    EXPECT_EQ(Platform::HexDigitValue(u'\uFF21'), -1);  // fullwidth A
    // The low 16 bits of U+10041 equal 'A', so -1 shows that the value is not cut to 16 bits
    // before the test.
    EXPECT_EQ(Platform::HexDigitValue(U'\U00010041'), -1);
}
