#include "platform/cdo/MimeCharset.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include "platform/cdo/MimeDocument.h"
#include "platform/win32/CodePage.h"

namespace {

// Texts and bytes are looked at a block at a time: one unit or byte above
// ASCII is seen wherever it lies, in a block, on its edge or after the last.
TEST(MimeCharsetTest, OneUnitAboveAsciiIsSeenAnywhere)
{
    for (size_t at : {0u, 63u, 64u, 127u, 128u, 149u}) {
        for (const char16_t unit : {u'\u0080', u'\u00e9', u'\u0100', u'\uffff'}) {
            std::u16string text(150, u'a');
            EXPECT_TRUE(Cdo::IsAscii(text));
            text[at] = unit;
            EXPECT_FALSE(Cdo::IsAscii(text)) << at;
        }
        // Two bytes of UTF-8 for one unit: read as UTF-8, not unit for byte.
        std::string bytes(150, 'a');
        bytes.replace(at, 1, "\xc3\xa9");
        std::u16string expected(150, u'a');
        expected[at] = u'\u00e9';
        EXPECT_EQ(Cdo::DecodeText(bytes, ""), expected) << at;
    }
}

// A body written in a charset and the same text converted to its code page
// must give the same bytes, also for characters the charset cannot hold, or
// a footer is not found in the body it was added to.
TEST(MimeCharsetTest, EncodesWhatTheCharsetCannotHoldAsTheCodePageConversionDoes)
{
    struct Case {
        const char* charset;
        UINT codePage;
    };
    // GMime (and its charset names) is set up with the first document.
    Cdo::MimeDocument document;
    document.Load("Subject: x\r\n\r\nx\r\n");

    // Polish letters, an emoji (a surrogate pair), CJK and a lone surrogate.
    std::u16string text = u"Za\u017c\u00f3\u0142\u0107 \U0001F600 \u4e2d x";
    text.push_back(char16_t{0xD800});
    for (const Case& c : {Case{"iso-8859-2", 28592}, Case{"windows-1250", 1250}, Case{"koi8-r", 20866}}) {
        std::string bytes;
        ASSERT_TRUE(Cdo::EncodeCharset(text, c.charset, bytes)) << c.charset;
        EXPECT_EQ(bytes, Platform::ToNarrow(text, c.codePage)) << c.charset;
    }
}

// ASCII text in US-ASCII and the ISO 8859 parts converts unit for byte
// without iconv: the same units and bytes as iconv gives, and bytes beyond
// ASCII still go through iconv.
TEST(MimeCharsetTest, AsciiInTheAsciiCharsetsConvertsAsIconvDoes)
{
    Cdo::MimeDocument document;
    document.Load("Subject: x\r\n\r\nx\r\n");
    std::string ascii;
    for (int c = 1; c < 0x80; ++c)
        ascii.push_back(static_cast<char>(c));
    const auto throughIconv = [](const char* charset, const std::string& bytes) {
        const iconv_t cd = iconv_open("UTF-16LE", charset);
        EXPECT_NE(cd, reinterpret_cast<iconv_t>(-1)) << charset;
        std::string units(bytes.size() * 2, '\0');
        char* in = const_cast<char*>(bytes.data());
        char* out = units.data();
        size_t inLeft = bytes.size();
        size_t outLeft = units.size();
        iconv(cd, &in, &inLeft, &out, &outLeft);
        iconv_close(cd);
        std::u16string text;
        for (size_t i = 0; i + 1 < units.size() - outLeft; i += 2)
            text.push_back(static_cast<char16_t>(static_cast<unsigned char>(units[i]) |
                                                 (static_cast<unsigned char>(units[i + 1]) << 8)));
        return text;
    };
    for (const char* charset : {"us-ascii", "US-ASCII", "ascii", "iso-8859-1", "ISO-8859-2", "iso-8859-16"}) {
        SCOPED_TRACE(charset);
        std::u16string text;
        ASSERT_TRUE(Cdo::DecodeCharset(ascii, charset, text));
        EXPECT_EQ(text, throughIconv(charset, ascii));
        std::string bytes;
        ASSERT_TRUE(Cdo::EncodeCharset(text, charset, bytes));
        EXPECT_EQ(bytes, ascii);
        EXPECT_TRUE(Cdo::ReadsBack(ascii, charset));
    }
    std::u16string text;
    ASSERT_TRUE(Cdo::DecodeCharset("a\xB3", "iso-8859-2", text));
    EXPECT_EQ(text, u"a\u0142");
    ASSERT_TRUE(Cdo::DecodeCharset("a\xE9", "us-ascii", text));
    EXPECT_EQ(text, u"a\uFFFD");
    EXPECT_FALSE(Cdo::ReadsBack("a\xE9", "us-ascii"));
    std::string bytes;
    ASSERT_TRUE(Cdo::EncodeCharset(u"a\u0142", "iso-8859-2", bytes));
    EXPECT_EQ(bytes, "a\xB3");
}

// UTF-16 and UTF-32 named without a byte order go back in the order and
// with the mark they came in; they are the charsets that are not
// ASCII-compatible.
TEST(MimeCharsetTest, WideTextKeepsItsByteOrder)
{
    // GMime (and its charset names) is set up with the first document.
    Cdo::MimeDocument document;
    const struct {
        const char* charset;
        std::string bytes;
    } cases[] = {
        {"utf-16", std::string("\xFF\xFEH\0i\0\r\0\n\0", 10)},
        {"UTF-16", std::string("\xFE\xFF\0H\0i\0\r\0\n", 10)},
        {"utf-16", std::string("H\0i\0", 4)},
        {"utf-16le", std::string("H\0i\0", 4)},
        {"utf-16be", std::string("\0H\0i", 4)},
        {"utf-32", std::string("\xFF\xFE\0\0H\0\0\0", 8)},
        {"utf-32", std::string("\0\0\xFE\xFF\0\0\0H", 8)},
        {"utf-32le", std::string("H\0\0\0", 4)},
        // Labels iconv does not know, or reads otherwise.
        {"unicodeFFFE", std::string("\0H\0i", 4)},
        {"UnicodeBigUnmarked", std::string("\0H\0i", 4)},
        {"UnicodeLittleUnmarked", std::string("H\0i\0", 4)},
        {"x-UTF-16LE-BOM", std::string("\xFF\xFEH\0i\0", 6)},
        // UCS-2 under its IANA names is in network byte order, unless marked.
        {"iso-10646-ucs-2", std::string("\0H\0i", 4)},
        {"csUnicode", std::string("\xFF\xFEH\0i\0", 6)},
        {"ucs-2", std::string("\xFE\xFF\0H\0i", 6)},
        {"csUnicode", std::string("\0H\0i", 4)},
        {"X-UTF-32BE-BOM", std::string("\0\0\xFE\xFF\0\0\0H", 8)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.charset + (" " + std::to_string(static_cast<unsigned char>(c.bytes[0]))));
        std::u16string text;
        ASSERT_TRUE(Cdo::DecodeCharset(c.bytes, c.charset, text));
        ASSERT_FALSE(text.empty());
        EXPECT_EQ(text[0], u'H');
        std::string again;
        ASSERT_TRUE(Cdo::EncodeCharset(text, c.charset, again, c.bytes));
        EXPECT_EQ(again, c.bytes);
        EXPECT_TRUE(Cdo::ReadsBack(c.bytes, c.charset));
        EXPECT_FALSE(Cdo::IsAsciiCompatible(c.charset));
    }
    for (const char* charset : {"", "utf-8", "utf-7", "us-ascii", "iso-8859-2", "windows-1250", "iso-2022-jp", "x-unknown"})
        EXPECT_TRUE(Cdo::IsAsciiCompatible(charset)) << charset;
}

// A body under a charset label not known here may be UTF-16 or anything
// else: read as single bytes and written back so, it would be garbled. It
// stays as it came, and the reason names the label.
TEST(MimeCharsetTest, BodyInACharsetNotKnownHereStaysAsItCame)
{
    const std::string body("H\0i\0 \0B\0o\0b\0\r\0\n\0", 16);
    const std::string message = "From: anna@example.com\r\nTo: bob@example.org\r\nMIME-Version: 1.0\r\n"
                                "Content-Type: text/plain; charset=x-invented-16\r\n"
                                "Content-Transfer-Encoding: 8bit\r\n\r\n" + body;
    Cdo::MimeDocument document;
    document.Load(message);
    EXPECT_FALSE(Cdo::IsKnownCharset("x-invented-16"));
    document.SetTextBody(document.GetTextBody() + u"\r\nfooter");
    std::string saved;
    std::string why;
    EXPECT_FALSE(document.SerializeChecked(saved, &why));
    EXPECT_EQ(saved, message);
    EXPECT_NE(why.find("charset 'x-invented-16' is not one known here"), std::string::npos) << why;
    for (const char* known : {"", "utf-8", "UTF-16", "unicodeFFFE", "iso-8859-2", "windows-1250", "koi8-r", "ISO-2022-JP"})
        EXPECT_TRUE(Cdo::IsKnownCharset(known)) << known;
}

// UTF-16 without a mark whose line ends are in the other byte order than
// its label gives: iconv, Python and the label's definition read it
// differently, so a footer would be garbled for some of them. It stays as
// it came; a mark, or line ends in the label's order, foot it.
TEST(MimeCharsetTest, UnmarkedUtf16InTheOtherByteOrderStaysAsItCame)
{
    const std::string little("H\0i\0\r\0\n\0", 8);
    const std::string big("\0H\0i\0\r\0\n", 8);
    const struct {
        const char* charset;
        std::string body;
        bool inDoubt;
    } cases[] = {
        {"utf-16", big, true},
        {"csUnicode", little, true},
        {"ISO-10646-UCS-2", little, true},
        {"utf-16", little, false},
        {"csUnicode", big, false},
        {"utf-16", "\xFE\xFF" + big, false},
        {"csUnicode", "\xFF\xFE" + little, false},
        {"utf-16be", little, false},  // the label names its order: read so by all
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.charset) + " " + std::to_string(c.body[0]));
        EXPECT_EQ(Cdo::ByteOrderInDoubt(c.body, c.charset), c.inDoubt);
        const std::string message = "From: anna@example.com\r\nTo: bob@example.org\r\nMIME-Version: 1.0\r\n"
                                    "Content-Type: text/plain; charset=" + std::string(c.charset) +
                                    "\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + c.body;
        Cdo::MimeDocument document;
        document.Load(message);
        document.SetTextBody(document.GetTextBody() + u"footer\r\n");
        std::string saved;
        std::string why;
        EXPECT_EQ(document.SerializeChecked(saved, &why), !c.inDoubt) << why;
        if (c.inDoubt) {
            EXPECT_EQ(saved, message);
            EXPECT_NE(why.find("line ends are in the other byte order than its charset"), std::string::npos) << why;
        }
    }
}

// IANA's aliases of UTF-7, which Outlook writes in bounces: read and footed
// as UTF-7.
TEST(MimeCharsetTest, TheAliasesOfUtf7AreUtf7)
{
    for (const char* charset : {"unicode-1-1-utf-7", "csUnicode11UTF7", "UTF-7"}) {
        SCOPED_TRACE(charset);
        const std::string message = "From: anna@example.com\r\nTo: bob@example.org\r\nMIME-Version: 1.0\r\n"
                                    "Content-Type: text/plain; charset=" + std::string(charset) +
                                    "\r\nContent-Transfer-Encoding: 7bit\r\n\r\nDie Fr+APY-sche\r\n";
        Cdo::MimeDocument document;
        document.Load(message);
        document.SetTextBody(document.GetTextBody() + u"Gr\u00FC\u00DFe\r\n");
        std::string saved;
        std::string why;
        ASSERT_TRUE(document.SerializeChecked(saved, &why)) << why;
        Cdo::MimeDocument again;
        again.Load(saved);
        EXPECT_EQ(again.GetTextBody(), u"Die Fr\u00F6sche\r\nGr\u00FC\u00DFe\r\n") << saved;
        EXPECT_TRUE(Cdo::IsKnownCharset(charset));
        std::u16string text;
        ASSERT_TRUE(Cdo::DecodeCharset("Die Fr+APY-sche\r\n", charset, text));
        EXPECT_EQ(text, u"Die Fr\u00F6sche\r\n");
    }
}

}  // namespace
