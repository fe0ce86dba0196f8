// The scan that keeps messages past the limits away from GMime: it must
// count what GMime would build, so that neither a real message is refused
// nor a hostile one slips through.
#include <gtest/gtest.h>

#include <string>

#include "platform/cdo/MimeLimits.h"

namespace {

using Cdo::CheckMimeLimits;
using Cdo::MimeLimits;

MimeLimits Limits(size_t fields, size_t parts) { return MimeLimits{fields, parts}; }

// Six entities: the message, a multipart/alternative with a folded type and
// its two parts, a message/rfc822 part and the message inside it.
const std::string kSixParts =
    "Subject: s\r\nContent-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
    "--outer\r\nContent-Type: multipart/alternative;\r\n boundary=inner\r\n\r\n"
    "--inner\r\nContent-Type: text/plain\r\n\r\nText.\r\n--outer-not\r\n"
    "--inner  \r\nContent-Type: text/html\r\n\r\n<p>Text.</p>\r\n--inner--\r\n"
    "--outer\r\nContent-Type: message/rfc822\r\n\r\nFrom: a@example.org\r\nTo: b@example.org\r\n\r\nBody.\r\n"
    "--outer--\r\nepilogue\r\n--outer\r\n";

TEST(MimeLimitsTest, PartsAreCountedAsGMimeBuildsThem)
{
    EXPECT_EQ(CheckMimeLimits(kSixParts, Limits(100, 6)), "");
    EXPECT_EQ(CheckMimeLimits(kSixParts, Limits(100, 5)),
              "the message holds more than 5 parts (the limit MaxMimeParts)");
}

TEST(MimeLimitsTest, HeaderFieldsAreCountedPerHeaderBlock)
{
    struct Case {
        const char* what;
        std::string message;
        size_t limit;
        bool refused;
    };
    const Case cases[] = {
        {"continuation lines are part of their field", "A: 1\r\n 2\r\n\t3\r\nB: 4\r\n\r\nbody\r\n", 2, false},
        {"a third field", "A: 1\r\nB: 2\r\nC: 3\r\n\r\nbody\r\n", 2, true},
        {"lines of a body are no fields", "A: 1\r\n\r\nB: 2\r\nC: 3\r\nD: 4\r\n", 1, false},
        {"LF line ends", "A: 1\nB: 2\nC: 3\n\nbody\n", 2, true},
        {"each part's block on its own",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nX: 1\r\n\r\n--b\r\nY: 1\r\n\r\n--b--\r\n", 1, false},
        {"the fields of an embedded message", kSixParts, 2, false},
        {"a part's block past the limit",
         "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nX: 1\r\nY: 2\r\n\r\n--b--\r\n", 1, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!CheckMimeLimits(c.message, Limits(c.limit, 100)).empty(), c.refused) << c.what;
    EXPECT_EQ(CheckMimeLimits("A: 1\r\nB: 2\r\n\r\n", Limits(1, 100)),
              "a header block holds more than 1 fields (the limit MaxHeaderFields)");
}

}  // namespace
