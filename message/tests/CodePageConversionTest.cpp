/*
 * Tests the helpers that turn bytes in a code page into wide text and back, with code page 0
 * meaning the process ANSI page, and the HTML and RTF escapes for non-ASCII characters. The
 * round-trip test runs once for each of the ANSI pages 1250 and 1252. The other tests pin down
 * replacement characters, stopping at an embedded zero, UTF-7 and the exception thrown for an
 * unknown code page.
 */
#include <gtest/gtest.h>

#include "base/KvException.h"
#include "message/CodePageConversion.h"
#include "message/UnicodeEscapes.h"
#include "platform/win32/CodePage.h"

namespace {

class CodePageConversionTest : public testing::TestWithParam<UINT> {
protected:
    // The test is only meaningful if the ANSI page really switched, so a refused switch stops it.
    void SetUp() override { ASSERT_TRUE(Platform::SetAnsiCodePage(GetParam())); }
    void TearDown() override { Platform::SetAnsiCodePage(1250); }
};

// Every byte but the terminator survives narrow -> wide -> narrow through
// the ANSI code page (code page 0).
TEST_P(CodePageConversionTest, AnsiBytesRoundTrip)
{
    CStringA bytes;
    // Byte 0 is left out because conversion results end at the first zero.
    for (int b = 1; b < 256; ++b)
        bytes.AppendChar(static_cast<char>(b));
    const CStringW wide = ConvertToUnicode(bytes, 0);
    EXPECT_EQ(wide.GetLength(), 255);
    EXPECT_EQ(ConvertFromUnicode(wide, 0), bytes);
}

INSTANTIATE_TEST_SUITE_P(AnsiCodePages, CodePageConversionTest, testing::Values(1250u, 1252u));

TEST(CodePageConversion, Conversions)
{
    EXPECT_EQ(ConvertToUnicode(CStringA("\xC3\xBC"), CP_UTF8), CStringW(u"\u00FC"));
    EXPECT_EQ(ConvertFromUnicode(CStringW(u"\u00FC"), CP_UTF8), CStringA("\xC3\xBC"));
    // Invalid input becomes U+FFFD, an unmappable character the default.
    EXPECT_EQ(ConvertToUnicode(CStringA("a\xFF" "b"), CP_UTF8), CStringW(u"a\uFFFDb"));
    // 20127 cannot hold ü or ß, so each becomes the default '?'.
    EXPECT_EQ(ConvertFromUnicode(CStringW(u"Gr\u00FC\u00DF"), 20127), CStringA("Gr??"));
    EXPECT_EQ(ConvertToUnicode(CStringA("\xF0\xD2\xC9"), 20866), CStringW(u"\u041F\u0440\u0438"));
    // The result ends at the first zero.
    EXPECT_EQ(ConvertFromUnicode(CStringW(std::u16string(u"ab\0cd", 5)), CP_UTF8), CStringA("ab"));
}

// UTF-7 shifts in and out of base64: the terminator must not be encoded.
TEST(CodePageConversion, Utf7)
{
    EXPECT_EQ(ConvertFromUnicode(CStringW(u"abc"), 65000), CStringA("abc"));
    const CStringW footer(u"Zażółć gęślą jaźń. Pozdrawiamy");
    const CStringA encoded = ConvertFromUnicode(footer, 65000);
    EXPECT_EQ(encoded.GetString()[encoded.GetLength() - 1], 'y');
    // Decoding the UTF-7 bytes must give back the footer exactly, so no base64 run is left open or
    // cut short.
    EXPECT_EQ(ConvertToUnicode(encoded, 65000), footer);
}

TEST(CodePageConversion, EmptyTextNeverCallsTheSystem)
{
    // An empty input returns empty even for a code page that does not exist, so no exception is
    // thrown.
    EXPECT_EQ(ConvertToUnicode(CStringA(), 12345), CStringW());
    EXPECT_EQ(ConvertFromUnicode(CStringW(), 12345), CStringA());
}

TEST(CodePageConversion, UnsupportedCodePage)
{
    try {
        // The exception carries a fixed message naming the failed system call, together with the
        // system error code.
        ConvertFromUnicode(CStringW(u"x"), 12345);
        FAIL() << "no exception";
    } catch (const Error::KvExceptionCommon& e) {
        EXPECT_EQ(e.GetMessage(), CStringA("Failed to get required buffer lenght for WideCharToMultiByte conversion"));
        EXPECT_EQ(e.GetCode(), 87);
    }
    try {
        ConvertToUnicode(CStringA("x"), 12345);
        FAIL() << "no exception";
    } catch (const Error::KvExceptionCommon& e) {
        EXPECT_EQ(e.GetMessage(), CStringA("Failed to get required buffer lenght for MultiByteToWideChar conversion"));
    }
}

TEST(UnicodeEscapes, HtmlCharacterReferences)
{
    // Characters from U+007F up become hexadecimal references with at least four digits; '~'
    // (U+007E) stays as it is.
    const struct {
        std::u16string text;
        std::u16string encoded;
    } cases[] = {
        {u"caf\u00E9~", u"caf&#x00E9;~"},
        {u"\u00FC\u00DF", u"&#x00FC;&#x00DF;"},
        {u"\u007F\u20AC", u"&#x007F;&#x20AC;"},
        // One reference per code point outside the BMP; a lone surrogate keeps its own.
        {u"a\U0001F600b", u"a&#x1F600;b"},
        {u"\xD83Dx", u"&#xD83D;x"},
        {u"\xDE00", u"&#xDE00;"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(EncodeHtmlCharRefs(CStringW(c.text)), CStringW(c.encoded));
}

TEST(UnicodeEscapes, RtfUnicodeWords)
{
    // RTF words use the decimal UTF-16 value followed by '?'. Values above 0x7FFF stay unsigned:
    // 0x9C40 is written as 40000, not as a negative number.
    EXPECT_EQ(EncodeRtfUnicode(CStringW(u"\u00E9~")), CStringW(u"\\u233?~"));
    EXPECT_EQ(EncodeRtfUnicode(CStringW(u"\u9C40\u8000")), CStringW(u"\\u40000?\\u32768?"));
    EXPECT_EQ(EncodeRtfUnicode(CStringW(u"\u007F")), CStringW(u"\\u127?"));
}

}  // namespace
