#include "platform/cdo/MimeTransferEncoding.h"

#include <gtest/gtest.h>

namespace {

// A bare LF becomes CR LF, a bare CR stays (a body's own byte); a text that
// needs no change is recognised as such (it is then not copied).
TEST(MimeTransferEncodingTest, LineEndsBecomeCrLf)
{
    const struct {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {u"", u""},
        {u"a\r\nb\r\n", u"a\r\nb\r\n"},
        {u"a\nb", u"a\r\nb"},
        {u"a\rb", u"a\rb"},
        {u"a\r", u"a\r"},
        {u"\n\r\n\r\r\n", u"\r\n\r\n\r\r\n"},
        {u"\r\r", u"\r\r"},
        {u"\r\n\n", u"\r\n\r\n"},
        {u"no line end", u"no line end"},
    };
    const auto narrow = [](const std::u16string& text) { return std::string(text.begin(), text.end()); };
    for (const auto& c : cases) {
        EXPECT_EQ(Cdo::ToCrLf(c.text), c.expected);
        EXPECT_EQ(Cdo::HasBareLineEnd(c.text), c.text != c.expected);
        EXPECT_EQ(Cdo::LfToCrLf(narrow(c.text)), narrow(c.expected));
    }
    // Long texts are looked at a block at a time: a line feed, and the CR in
    // front of it, on either side of a block's edge.
    for (size_t at : {1u, 63u, 64u, 65u, 127u, 128u, 200u}) {
        std::u16string text(201, u'x');
        text[at] = u'\n';
        EXPECT_TRUE(Cdo::HasBareLineEnd(text)) << at;
        text[at - 1] = u'\r';
        EXPECT_FALSE(Cdo::HasBareLineEnd(text)) << at;
    }
}

// 7bit and 8bit bodies go quoted-printable when the bytes need it: 8-bit
// bytes in 7bit, a zero byte, or a line of more than 998 bytes besides CR.
TEST(MimeTransferEncodingTest, TextEncodingFollowsTheBytes)
{
    const std::string longLine(999, 'x');
    const std::string fullLine = std::string(998, 'x') + "\r\r\r\n" + longLine.substr(0, 10);
    const struct {
        GMimeContentEncoding current;
        std::string bytes;
        GMimeContentEncoding expected;
    } cases[] = {
        {GMIME_CONTENT_ENCODING_7BIT, "plain\r\ntext\r\n", GMIME_CONTENT_ENCODING_7BIT},
        {GMIME_CONTENT_ENCODING_7BIT, "caf\xC3\xA9", GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE},
        {GMIME_CONTENT_ENCODING_8BIT, "caf\xC3\xA9", GMIME_CONTENT_ENCODING_8BIT},
        {GMIME_CONTENT_ENCODING_8BIT, std::string("a\0b", 3), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE},
        {GMIME_CONTENT_ENCODING_DEFAULT, "a\r\n" + longLine, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE},
        {GMIME_CONTENT_ENCODING_8BIT, fullLine, GMIME_CONTENT_ENCODING_8BIT},
        {GMIME_CONTENT_ENCODING_BASE64, longLine, GMIME_CONTENT_ENCODING_BASE64},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Cdo::ChooseTextEncoding(c.current, c.bytes), c.expected) << c.bytes.substr(0, 20);
    // Long bytes are looked at a block at a time: one 8-bit byte is seen
    // wherever it lies, in a block, on its edge or after the last.
    for (size_t at : {0u, 63u, 64u, 127u, 128u, 149u}) {
        std::string bytes(150, 'a');
        bytes[at] = '\x80';
        EXPECT_EQ(Cdo::ChooseTextEncoding(GMIME_CONTENT_ENCODING_7BIT, bytes), GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE)
            << at;
    }
    // UTF-16 and UTF-32 text has no lines: binary stays, the rest goes base64.
    const std::string wide("H\0\r\0\n\0", 6);
    for (GMimeContentEncoding current : {GMIME_CONTENT_ENCODING_DEFAULT, GMIME_CONTENT_ENCODING_7BIT,
                                         GMIME_CONTENT_ENCODING_8BIT, GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE,
                                         GMIME_CONTENT_ENCODING_BASE64})
        EXPECT_EQ(Cdo::ChooseTextEncoding(current, wide, false), GMIME_CONTENT_ENCODING_BASE64) << current;
    EXPECT_EQ(Cdo::ChooseTextEncoding(GMIME_CONTENT_ENCODING_BINARY, wide, false), GMIME_CONTENT_ENCODING_BINARY);
}

// Bytes made in pieces read as the same bytes whole: a line goes on across
// pieces, and the encoded form does not depend on where they were cut.
TEST(MimeTransferEncodingTest, PiecesReadAsTheWholeBytes)
{
    const std::string texts[] = {
        std::string(600, 'x') + "\r\r" + std::string(399, 'y') + "\r\nend",  // 999 besides CR: too long
        std::string(600, 'x') + "\r\r" + std::string(398, 'y') + "\r\nend",  // 998: fits
        "caf\xC3\xA9 = caf\xC3\xA9 \t\r\n" + std::string(90, 'z') + " \r\n",
    };
    for (const std::string& text : texts) {
        for (size_t cut = 0; cut <= text.size(); cut += 7) {
            const Cdo::BytePieces pieces = [&](const std::function<void(std::string_view)>& take) {
                take(std::string_view(text).substr(0, cut));
                take(std::string_view(text).substr(cut));
            };
            for (GMimeContentEncoding current : {GMIME_CONTENT_ENCODING_7BIT, GMIME_CONTENT_ENCODING_8BIT})
                ASSERT_EQ(Cdo::ChooseTextEncoding(current, pieces), Cdo::ChooseTextEncoding(current, text)) << cut;
            for (GMimeContentEncoding encoding : {GMIME_CONTENT_ENCODING_QUOTEDPRINTABLE, GMIME_CONTENT_ENCODING_BASE64,
                                                  GMIME_CONTENT_ENCODING_8BIT})
                ASSERT_EQ(Cdo::EncodeContent(pieces, encoding), Cdo::EncodeContent(text, encoding)) << cut;
        }
    }
}

}  // namespace
