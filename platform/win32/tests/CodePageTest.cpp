#include <gtest/gtest.h>

#include <string>

#include "platform/win32/CodePage.h"
#include "platform/win32/WinError.h"

using Platform::ToNarrow;
using Platform::ToWide;
using Platform::Utf16ToUtf8;
using Platform::Utf8ToUtf16;

namespace {

std::string AllBytes()
{
    std::string bytes(256, '\0');
    for (int b = 0; b < 256; ++b)
        bytes[static_cast<size_t>(b)] = static_cast<char>(b);
    return bytes;
}

}  // namespace

TEST(CodePage, EveryTableCodePageRoundTripsAllBytes)
{
    for (UINT cp : {874u, 1250u, 1251u, 1252u, 1253u, 1254u, 1255u, 1256u, 1257u, 1258u}) {
        SCOPED_TRACE(cp);
        ASSERT_TRUE(Platform::IsTableCodePage(cp));
        const std::u16string wide = ToWide(AllBytes(), cp);
        ASSERT_EQ(256u, wide.size());
        EXPECT_EQ(AllBytes(), ToNarrow(wide, cp));
    }
}

// The two code pages the product meets most, through the Win32 calls, with
// a letter and a byte the code page leaves undefined (its C1 control).
TEST(CodePage, Cp1250And1252KeepEveryByteThroughTheWin32Calls)
{
    struct Case {
        UINT codePage;
        unsigned char letterByte;
        char16_t letter;
        unsigned char holeByte;
    } cases[] = {{1250, 0xB3, u'\u0142', 0x98}, {1252, 0x80, u'\u20AC', 0x81}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.codePage);
        const std::string bytes = AllBytes();
        char16_t wide[256];
        ASSERT_EQ(256, MultiByteToWideChar(c.codePage, 0, bytes.data(), 256, wide, 256));
        EXPECT_EQ(c.letter, wide[c.letterByte]);
        EXPECT_EQ(char16_t(c.holeByte), wide[c.holeByte]);
        char back[256];
        BOOL usedDefault = TRUE;
        ASSERT_EQ(256, WideCharToMultiByte(c.codePage, 0, wide, 256, back, 256, nullptr, &usedDefault));
        EXPECT_FALSE(usedDefault);
        EXPECT_EQ(bytes, std::string(back, 256));
    }
}

TEST(CodePage, AnsiCodePageIsSettableAndUsedForCpAcp)
{
    ASSERT_TRUE(Platform::SetAnsiCodePage(1252));
    EXPECT_EQ(1252u, GetACP());
    EXPECT_EQ(u"\u20AC", ToWide("\x80"));
    EXPECT_FALSE(Platform::SetAnsiCodePage(932));  // not single-byte
    ASSERT_TRUE(Platform::SetAnsiCodePage(1250));
    EXPECT_EQ(u"\u0142", ToWide("\xB3"));
}

TEST(CodePage, IconvCodePagesConvertAndReplaceWhatTheyCannotHold)
{
    EXPECT_EQ(u"\u3042a", ToWide("\x82\xA0" "a", 932));
    EXPECT_EQ("\x82\xA0" "a", ToNarrow(u"\u3042a", 932));
    EXPECT_EQ(u"\u0104\u0142", ToWide("\xA1\xB3", 28592));
    EXPECT_EQ("\xA1\xB3", ToNarrow(u"\u0104\u0142", 28592));

    // Broken input is replaced, never refused: a lead byte without its trail
    // byte, and a character the code page lacks.
    EXPECT_EQ(u"a\uFFFD", ToWide("a\x82", 932));
    EXPECT_EQ("?x", ToNarrow(u"\u4E00x", 28592));
    BOOL usedDefault = FALSE;
    char out[8];
    EXPECT_EQ(2, WideCharToMultiByte(28592, 0, u"\u4E00x", 2, out, 8, nullptr, &usedDefault));
    EXPECT_TRUE(usedDefault);
}

TEST(CodePage, Utf8AndUtf16WithNonBmpAndBrokenInput)
{
    // U+1F600 is two UTF-16 units and four UTF-8 bytes.
    EXPECT_EQ(u"a\U0001F600", Utf8ToUtf16("a\xF0\x9F\x98\x80"));
    EXPECT_EQ("a\xF0\x9F\x98\x80", Utf16ToUtf8(u"a\U0001F600"));

    // Lone surrogates become U+FFFD (EF BF BD).
    const std::u16string loneHigh = {u'a', char16_t(0xD800), u'b'};
    const std::u16string loneLow = {char16_t(0xDC00)};
    const std::u16string highAtEnd = {u'x', char16_t(0xDBFF)};
    EXPECT_EQ("a\xEF\xBF\xBD" "b", Utf16ToUtf8(loneHigh));
    EXPECT_EQ("\xEF\xBF\xBD", Utf16ToUtf8(loneLow));
    EXPECT_EQ("x\xEF\xBF\xBD", Utf16ToUtf8(highAtEnd));

    struct Case {
        const char* utf8;
        std::u16string expected;
    } broken[] = {
        {"\xC0\xAF", u"\uFFFD"},             // overlong '/'
        {"\xED\xA0\x80z", u"\uFFFDz"},       // an encoded surrogate
        {"\xE2\x82", u"\uFFFD"},             // cut short
        {"\x80" "a", u"\uFFFDa"},            // stray continuation byte
        {"\xF8\x88\x80\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},
        {"\xF4\x90\x80\x80", u"\uFFFD"},     // above U+10FFFF
    };
    for (const Case& c : broken)
        EXPECT_EQ(c.expected, Utf8ToUtf16(c.utf8)) << c.utf8;
}

TEST(CodePage, StrictUtf8RefusesBrokenInputOnly)
{
    char16_t out[8];
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xC3", 2, out, 8));
    EXPECT_EQ(ERROR_NO_UNICODE_TRANSLATION, GetLastError());
    // A real U+FFFD in the input is text like any other.
    EXPECT_EQ(1, MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "\xEF\xBF\xBD", 3, out, 8));
    EXPECT_EQ(0, MultiByteToWideChar(CP_UTF8, 0, "abc", 3, out, 2));
    EXPECT_EQ(ERROR_INSUFFICIENT_BUFFER, GetLastError());
    EXPECT_EQ(4, MultiByteToWideChar(CP_UTF8, 0, "abc", -1, nullptr, 0));  // terminator counted
}
