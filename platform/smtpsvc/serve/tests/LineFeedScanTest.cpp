#include "platform/smtpsvc/serve/LineFeedScan.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// A line feed not after a CR: the kind the session and the client look for.
const auto kBare = [](unsigned char before, unsigned char) { return before != '\r'; };
// A line feed before a dot: the kind the client stuffs.
const auto kBeforeDot = [](unsigned char, unsigned char after) { return after == '.'; };

// Texts long enough for whole blocks of 64 bytes, searched from inside them
// (where the byte before the first of a block is read too) and from the
// start, with the wanted line feed in the first, a middle and the last byte
// of a block, and next to the block's edges.
TEST(LineFeedScanTest, FindsTheFirstWantedLineFeedWhereverItLies)
{
    const std::string crlf = std::string(300, 'a');
    struct Case {
        size_t lineFeed;  // where a bare line feed is put (npos: none)
        size_t from;
    };
    const Case cases[] = {{std::string::npos, 0}, {std::string::npos, 1}, {std::string::npos, 37},
                          {1, 1},   {64, 0},  {64, 1},   {65, 1},   {100, 36}, {127, 63},
                          {128, 64}, {200, 1}, {298, 100}, {299, 1}};
    for (const Case& c : cases) {
        std::string text = crlf;
        // Ordinary CR LF pairs all along, which are not wanted.
        for (size_t i = 10; i + 1 < text.size(); i += 50) {
            text[i] = '\r';
            text[i + 1] = '\n';
        }
        if (c.lineFeed != std::string::npos)
            text[c.lineFeed] = '\n';
        SCOPED_TRACE("line feed at " + std::to_string(c.lineFeed) + ", from " + std::to_string(c.from));
        EXPECT_EQ(SmtpSvc::FindLineFeed(text, c.from, text.size(), kBare), c.lineFeed);
    }
}

TEST(LineFeedScanTest, ReadsTheBytesOnEitherSideOfABlock)
{
    std::string text(200, 'x');
    text[63] = '\n';  // before a block that starts at 64, from 1
    text[64] = '.';
    EXPECT_EQ(SmtpSvc::FindLineFeed(text, 1, text.size(), kBeforeDot), 63u);
    text[63] = 'x';
    text[128] = '\n';  // the last byte of the block from 65: the byte after it is read
    text[129] = '.';
    EXPECT_EQ(SmtpSvc::FindLineFeed(text, 65, text.size(), kBeforeDot), 128u);
    EXPECT_EQ(SmtpSvc::FindLineFeed(text, 65, 128, kBeforeDot), std::string::npos);
}

}  // namespace
