#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <array>
#include <string>

#include "platform/smtpsvc/NoteDigest.h"

namespace {

using SmtpSvc::NoteDigest;

std::string Sha256Hex(std::string_view bytes)
{
    std::array<unsigned char, EVP_MAX_MD_SIZE> digest{};
    unsigned length = 0;
    EXPECT_TRUE(EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr));
    std::string text;
    for (unsigned i = 0; i < length; ++i) {
        static const char hex[] = "0123456789abcdef";
        text += hex[digest[i] >> 4];
        text += hex[digest[i] & 15];
    }
    return text;
}

// The digest leaves out the trace fields in front, and comes out the same
// whether the message went to it whole or as it arrived, however the
// arrival was cut: a byte at a time, or in pieces that end inside a field
// name, between a line end and the line that continues a field, or before
// the last line end.
TEST(NoteDigestTest, IsTheDigestOfTheMessageAfterItsTraceFieldsHoweverItArrived)
{
    const struct {
        std::string message;
        std::string digested;  // what the digest is of
    } cases[] = {
        {"Received: from a\r\n\tby b\r\nReturn-Path: <x@example.com>\r\nSubject: s\r\n\r\nbody\r\n",
         "Subject: s\r\n\r\nbody\r\n"},
        {"received : x\r\nDELIVERED-TO: y\r\nX-Original-To:\tz\r\nFrom: a\r\n\r\n", "From: a\r\n\r\n"},
        {"Received: x\n folded\nDelivered-To: d\nbody without a line end", "body without a line end"},
        {"Subject: no trace\r\nReceived: later\r\n\r\n.", "Subject: no trace\r\nReceived: later\r\n\r\n."},
        {"Receivedx: no trace field\r\n\r\n", "Receivedx: no trace field\r\n\r\n"},
        {"Received: only trace fields\r\n", ""},
        {"Received: no line end", "Received: no line end"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        const std::string expected = Sha256Hex(c.digested);
        EXPECT_EQ(NoteDigest().Finish(c.message), expected);
        NoteDigest digest;
        for (size_t stride : {size_t(1), size_t(3), size_t(7)}) {
            for (size_t length = stride; length < c.message.size(); length += stride)
                digest.Update(std::string_view(c.message).substr(0, length));
            EXPECT_EQ(digest.Finish(c.message), expected) << "pieces of " << stride;
        }
        // What came of another message first is dropped by Reset.
        digest.Update("Subject: another message\r\n\r\nwhose client went");
        digest.Reset();
        digest.Update(std::string_view(c.message).substr(0, c.message.size() / 2));
        EXPECT_EQ(digest.Finish(c.message), expected);
    }
}

}  // namespace
