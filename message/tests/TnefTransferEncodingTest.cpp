/*
 * Tests Tnef's base64 helpers: encoding into CRLF-ended lines of 76 characters and decoding back,
 * decoding a large text with blanks inserted either into a string or appended to a buffer, and a
 * table of line-break and blank forms that must decode against input that must be refused.
 */
#include "message/TnefTransferEncoding.h"

#include <gtest/gtest.h>

namespace {

TEST(TnefTransferEncodingTest, Base64RoundTripInLinesOf76)
{
    std::string bytes;
    // Since 7 is odd, i * 7 runs through all 256 byte values within each 256 steps.
    for (int i = 0; i < 1000; ++i)
        bytes += static_cast<char>(i * 7);
    const std::string text = Tnef::EncodeBase64Lines(bytes);
    // The first line break comes after exactly 76 characters.
    EXPECT_EQ(text.substr(0, 78).find("\r\n"), 76u);
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    std::string decoded;
    ASSERT_TRUE(Tnef::DecodeBase64(text, decoded));
    EXPECT_EQ(decoded, bytes);
    // Empty input gives empty text, not a lone CRLF.
    EXPECT_EQ(Tnef::EncodeBase64Lines(""), "");
}

// Read a block at a time: quads, blanks and line breaks across the blocks
// decode as in one piece, into a string or a buffer.
TEST(TnefTransferEncodingTest, StreamsOfManyBlocksDecodeWhole)
{
    std::string bytes;
    for (int i = 0; i < 300000; ++i)
        bytes += static_cast<char>(i * 13 + i / 251);
    std::string text = Tnef::EncodeBase64Lines(bytes);
    // 30011 leaves a remainder of 3 by 4 and 59 by 78, so each insert lands at a different place
    // within a quad and within a line.
    for (size_t at = 1000; at < text.size(); at += 30011)
        text.insert(at, " \t");
    std::string decoded;
    ASSERT_TRUE(Tnef::DecodeBase64(text, decoded));
    EXPECT_TRUE(decoded == bytes);
    KvMemoryBuffer buffer;
    // The buffer starts with "TNEF" to show that decoding appends to it rather than replacing it.
    buffer.Write("TNEF", 4);
    ASSERT_TRUE(Tnef::DecodeBase64(text, buffer));
    EXPECT_TRUE(std::string(reinterpret_cast<const char*>(buffer.GetData()), buffer.GetSize()) == "TNEF" + bytes);
    KvMemoryBuffer refused;
    // One bad character at the very end fails the whole decode.
    EXPECT_FALSE(Tnef::DecodeBase64(text + "*", refused));
}

TEST(TnefTransferEncodingTest, DecodesWhatMailersWriteAndRefusesWhatIsNotBase64)
{
    const struct {
        const char* text;
        bool valid;
        const char* bytes;
    } cases[] = {
        {"eJ8+Ig==\r\n", true, "\x78\x9f\x3e\x22"},
        {"eJ8+\r\n Ig==", true, "\x78\x9f\x3e\x22"},  // a blank at a line start
        {"eJ8+Ig==\n\n", true, "\x78\x9f\x3e\x22"},    // bare line feeds
        {"", true, ""},
        {"eJ8*Ig==", false, ""},
        {"\x78\x9f\x3e\x22", false, ""},  // a raw stream
    };
    for (const auto& c : cases) {
        std::string decoded;
        EXPECT_EQ(Tnef::DecodeBase64(c.text, decoded), c.valid) << c.text;
        if (c.valid) {
            EXPECT_EQ(decoded, c.bytes) << c.text;
        }
    }
}

}  // namespace
