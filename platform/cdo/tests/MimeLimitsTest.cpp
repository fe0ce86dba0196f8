// The scan that keeps messages past the limits away from GMime: it must
// count what GMime would build, so that neither a real message is refused
// nor a hostile one slips through.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cdo/GObjectPtr.h"
#include "platform/cdo/MimeDocumentHelpers.h"
#include "platform/cdo/MimeLimits.h"

namespace {

using Cdo::CheckMimeLimits;
using Cdo::MimeLimits;

MimeLimits Limits(size_t fields, size_t parts, size_t totalFields = 100000)
{
    return MimeLimits{fields, parts, totalFields};
}

// A multipart of `count` text parts under `contentType`, each delimiter line
// "--" `delimiter`, each part's header block `partHeader`.
std::string Parts(const std::string& contentType, const std::string& delimiter, int count,
                  const std::string& partHeader = "Content-Type: text/plain\r\n\r\n")
{
    std::string message = "Subject: s\r\n" + contentType + "\r\n\r\n";
    for (int i = 0; i < count; ++i)
        message += "--" + delimiter + "\r\n" + partHeader + "Text.\r\n";
    return message + "--" + delimiter + "--\r\n";
}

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

// Every form GMime reads a multipart in is followed, so a message of seven
// entities in it is refused at a limit of six.
TEST(MimeLimitsTest, PartsInEveryFormGMimeReads)
{
    const std::string longParameters = [] {
        std::string text;
        for (int i = 0; i < 9000; ++i)
            text += "x=yyyy; ";
        return text;
    }();
    const struct {
        const char* what;
        std::string message;
    } cases[] = {
        {"a plain boundary", Parts("Content-Type: multipart/mixed; boundary=b", "b", 6)},
        {"a comment before the media type", Parts("Content-Type: (x) multipart/mixed; boundary=b", "b", 6)},
        {"a comment in the boundary", Parts("Content-Type: multipart/mixed; boundary=(x)b", "b", 6)},
        {"an RFC 2231 boundary", Parts("Content-Type: multipart/mixed; boundary*=''b", "b", 6)},
        {"an RFC 2231 boundary in pieces", Parts("Content-Type: multipart/mixed; boundary*0=b; boundary*1=c", "bc", 6)},
        {"a quoted boundary ending in a blank", Parts("Content-Type: multipart/mixed; boundary=\"b \"", "b ", 6)},
        {"the boundary after 64 KB of parameters",
            Parts("Content-Type: multipart/mixed; " + longParameters + "boundary=b", "b", 6)},
        {"a folded type", Parts("Content-Type: multipart/mixed;\r\n\tboundary=b", "b", 6)},
        {"a blank before the colon", Parts("Content-Type : multipart/mixed; boundary=b", "b", 6)},
        {"the last of two types",
            Parts("Content-Type: text/plain\r\nContent-Type: multipart/mixed; boundary=b", "b", 6)},
        {"an empty boundary", Parts("Content-Type: multipart/mixed; boundary=\"\"", "", 6)},
        {"header blocks ended by the next delimiter line",
            Parts("Content-Type: multipart/mixed; boundary=b", "b", 6, "Content-Type: text/plain\r\n")},
        {"the parts of a digest are messages",
            Parts("Content-Type: multipart/digest; boundary=b", "b", 3, "\r\nFrom: a@example.org\r\n\r\n")},
        {"a digest part with a type GMime cannot read is a message",
            Parts("Content-Type: multipart/digest; boundary=b", "b", 3, "Content-Type: (x)\r\n\r\nFrom: a\r\n\r\n")},
        {"a message part in an encoding GMime does not know is read",
            Parts("Content-Type: multipart/mixed; boundary=b", "b", 3,
                "Content-Type: message/rfc822\r\nContent-Transfer-Encoding: uue\r\n\r\nFrom: a\r\n\r\n")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckMimeLimits(c.message, Limits(10000, 7)), "") << c.what;
        EXPECT_EQ(CheckMimeLimits(c.message, Limits(10000, 6)),
                  "the message holds more than 6 parts (the limit MaxMimeParts)") << c.what;
    }
}

// GMime reads a message part in base64, quoted-printable or uuencode as a
// leaf: its lines are no header fields, and no parts lie in it.
TEST(MimeLimitsTest, AnEncodedMessagePartIsALeaf)
{
    std::string lines;
    for (int i = 0; i < 20000; ++i)
        lines += "RnJvbTogYUBleGFtcGxlLm9yZw0KDQpUZXh0Lg0K\r\n";
    for (const char* encoding : {"base64", "quoted-printable", "x-uuencode"}) {
        const std::string message =
            Parts("Content-Type: multipart/mixed; boundary=b", "b", 1,
                std::string("Content-Type: message/global\r\nContent-Transfer-Encoding: ") + encoding + "\r\n\r\n" +
                    lines + "--b\r\nContent-Type: multipart/mixed; boundary=c\r\n\r\n--c\r\n\r\n--c\r\n\r\n");
        EXPECT_EQ(CheckMimeLimits(message, MimeLimits()), "") << encoding;
    }
}

TEST(MimeLimitsTest, FieldsAreBoundedInAllHeaderBlocksTogether)
{
    // Three blocks of three fields each.
    const std::string message =
        Parts("Content-Type: multipart/mixed; boundary=b\r\nA: 1", "b", 2, "A: 1\r\nB: 2\r\nC: 3\r\n\r\n");
    EXPECT_EQ(CheckMimeLimits(message, Limits(3, 100, 9)), "");
    EXPECT_EQ(CheckMimeLimits(message, Limits(3, 100, 8)),
              "the message's header blocks hold more than 8 fields together (the limit MaxTotalHeaderFields)");
    // The header block of a digest's message.
    const std::string digest =
        Parts("Content-Type: multipart/digest; boundary=b", "b", 1, "\r\nA: 1\r\nB: 2\r\nC: 3\r\n\r\n");
    EXPECT_EQ(CheckMimeLimits(digest, Limits(3, 100)), "");
    EXPECT_EQ(CheckMimeLimits(digest, Limits(2, 100)),
              "a header block holds more than 2 fields (the limit MaxHeaderFields)");
}

// GMime's parameter lists and address lists cost it far more than their
// bytes: the separators are counted before anyone reads them.
TEST(MimeLimitsTest, ParametersAndAddresses)
{
    for (const std::string field : {"Content-Type: text/plain", "Content-Disposition: attachment"}) {
        std::string parameters = field;
        for (int i = 0; i < 5; ++i)
            parameters += ";\r\n a=b";
        EXPECT_EQ(CheckMimeLimits(parameters + "\r\n\r\nText.\r\n", Limits(5, 100)), "") << field;
        EXPECT_EQ(CheckMimeLimits(parameters + ";\r\n\r\nText.\r\n", Limits(5, 100)),
                  "a " + field.substr(0, field.find(':')) +
                      " field holds more than 5 parameters (the limit MaxHeaderFields)");
    }
    // Six addresses in three fields, one of them folded.
    const std::string addresses =
        "From: a@example.org\r\nTo: b@example.org, c@example.org,\r\n d@example.org\r\n"
        "Resent-Cc: e@example.org, \"Surname, Name\" <f@example.org>\r\n\r\nText.\r\n";
    EXPECT_EQ(CheckMimeLimits(addresses, Limits(100, 100, 6)), "");
    EXPECT_EQ(CheckMimeLimits(addresses, Limits(100, 100, 5)),
              "the message's address fields hold more than 5 addresses together (the limit MaxTotalHeaderFields)");
}

// What GMime builds from a message: its entities (as the limits count
// them) and the fields of its header blocks.
struct Built {
    size_t parts = 0;
    size_t largestBlock = 0;
    size_t fields = 0;

    void Block(GMimeObject* holder)
    {
        const size_t count = static_cast<size_t>(g_mime_header_list_get_count(g_mime_object_get_header_list(holder)));
        largestBlock = std::max(largestBlock, count);
        fields += count;
    }

    void Message(GMimeMessage* message)
    {
        Block(GMIME_OBJECT(message));
        if (GMimeObject* root = g_mime_message_get_mime_part(message))
            Entity(root, false);
    }

    // A message's root shares the message's header block.
    void Entity(GMimeObject* object, bool ownBlock)
    {
        ++parts;
        if (ownBlock)
            Block(object);
        if (GMIME_IS_MULTIPART(object))
            for (int i = 0; i < g_mime_multipart_get_count(GMIME_MULTIPART(object)); ++i)
                Entity(g_mime_multipart_get_part(GMIME_MULTIPART(object), i), true);
        else if (GMIME_IS_MESSAGE_PART(object))
            if (GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(object)))
                Message(inner);
    }
};

Built BuildWithGMime(const std::string& bytes)
{
    Cdo::detail::EnsureGMime();
    using Cdo::GObjectPtr;
    auto stream = GObjectPtr<GMimeStream>::Take(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
    auto parser = GObjectPtr<GMimeParser>::Take(g_mime_parser_new_with_stream(stream.get()));
    auto message = GObjectPtr<GMimeMessage>::Take(g_mime_parser_construct_message(parser.get(), nullptr));
    Built built;
    if (message)
        built.Message(message.get());
    return built;
}

// Real messages, many of them odd or broken, the inputs the fuzzer once
// found and the messages of the processing corpus: the scan counts no less
// than GMime builds, and refuses none of them at the default limits.
TEST(MimeLimitsTest, TheScanCountsNoLessThanGMimeBuilds)
{
    std::vector<std::filesystem::path> files;
    const std::string outside = std::string(KV_TESTDATA_DIR) + "/mime";
    for (const std::string& folder : {outside, std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz"})
        if (std::filesystem::is_directory(folder))
            for (const auto& entry : std::filesystem::directory_iterator(folder))
                files.push_back(entry.path());
    const std::string corpus = std::string(KV_TEST_SOURCE_DIR) + "/../../../processor/tests/data/e2e";
    for (const auto& entry : std::filesystem::directory_iterator(corpus))
        if (std::filesystem::exists(entry.path() / "in.eml"))
            files.push_back(entry.path() / "in.eml");
    constexpr size_t kNone = 1000000000;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        std::stringstream bytes;
        bytes << in.rdbuf();
        const std::string message = bytes.str();
        const Built built = BuildWithGMime(message);
        SCOPED_TRACE(file.string());
        EXPECT_EQ(CheckMimeLimits(message, MimeLimits()), "");
        if (built.parts > 1) {
            EXPECT_NE(CheckMimeLimits(message, Limits(kNone, built.parts - 1, kNone)), "") << built.parts;
        }
        if (built.largestBlock > 1) {
            EXPECT_NE(CheckMimeLimits(message, Limits(built.largestBlock - 1, kNone, kNone)), "") << built.largestBlock;
        }
        if (built.fields > 1) {
            EXPECT_NE(CheckMimeLimits(message, Limits(kNone, kNone, built.fields - 1)), "") << built.fields;
        }
    }
    EXPECT_GE(files.size(), 10u);
}

}  // namespace
