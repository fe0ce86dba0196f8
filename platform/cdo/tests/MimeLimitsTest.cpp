// The limits counted from GMime's own parse: the counts must be no less
// than GMime builds, so that neither a real message is refused nor a
// hostile one slips through, and the parse must stop at the limit.
#include <gmime/gmime.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/cdo/LimitedParse.h"
#include "platform/cdo/MimeLimits.h"
#include "platform/cdo/fuzz/MimeLimitsCompare.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"

namespace {

using Cdo::BuildWithGMime;
using Cdo::CheckMimeLimits;
using Cdo::GMimeBuilt;
using Cdo::MimeLimits;
using Cdo::ScanShortfall;

MimeLimits Limits(size_t fields, size_t parts, size_t totalFields = 100000, size_t parameters = 10000)
{
    return MimeLimits{fields, parts, totalFields, 1000, parameters};
}

constexpr size_t kNoneLimit = 1000000000;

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
        for (int i = 0; i < 3000; ++i)
            text += "x=yyyyyyyyyyyyyyyyyyyy; ";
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
    // The type and each "; a=b" count two: the separator and the word.
    for (const std::string field : {"Content-Type: text/plain", "Content-Disposition: attachment"}) {
        std::string parameters = field;
        for (int i = 0; i < 5; ++i)
            parameters += ";\r\n a=b";
        EXPECT_EQ(CheckMimeLimits(parameters + "\r\n\r\nText.\r\n", Limits(100, 100, 100, 11)), "") << field;
        EXPECT_EQ(CheckMimeLimits(parameters + ";\r\n\r\nText.\r\n", Limits(100, 100, 100, 11)),
                  "a " + field.substr(0, field.find(':')) +
                      " field holds more than 11 parameters and words (the limit MaxHeaderFields)");
        // Words between blanks, which GMime decodes one by one.
        EXPECT_NE(CheckMimeLimits(field + "; a=b c=d e=f g=h i=j k=l\r\n\r\nText.\r\n", Limits(100, 100, 100, 6)),
                  "") << field;
    }
    // Six addresses in three fields, one of them folded: each field, word,
    // separator, quote and angle bracket counts.
    const std::string addresses =
        "From: a@example.org\r\nTo: b@example.org, c@example.org,\r\n d@example.org\r\n"
        "Resent-Cc: e@example.org, \"Surname, Name\" <f@example.org>\r\n\r\nText.\r\n";
    EXPECT_EQ(CheckMimeLimits(addresses, Limits(100, 100, 19)), "");
    EXPECT_EQ(CheckMimeLimits(addresses, Limits(100, 100, 18)),
              "the message's address fields hold more than 18 addresses, words and separators together "
              "(the limit MaxTotalHeaderFields)");
    EXPECT_EQ(BuildWithGMime(addresses).addresses, 6u);
}

// Real messages, many of them odd or broken, the inputs the fuzzer once
// found and the messages of the processing corpus: the scan counts no less
// than GMime builds, and refuses none of them at the default limits but
// where GMime would recurse past them.
TEST(MimeLimitsTest, TheScanCountsNoLessThanGMimeBuilds)
{
    std::vector<std::filesystem::path> files;
    const std::string outside = std::string(KV_TESTDATA_DIR) + "/mime";
    for (const std::string& folder :
         {outside, std::string(KV_TEST_SOURCE_DIR) + "/data/fuzz", std::string(KV_TEST_SOURCE_DIR) + "/data/limits-fuzz"})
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
        const GMimeBuilt built = BuildWithGMime(message);
        SCOPED_TRACE(file.string());
        EXPECT_EQ(ScanShortfall(message), "");
        // One public message is made to overflow a parser's stack: GMime
        // nests over 5,000 groups in it, more than a 1 MB stack holds.
        if (built.groupDepth > MimeLimits().maxGroupOpenings)
            EXPECT_NE(CheckMimeLimits(message, MimeLimits()).find("the limit MaxGroupOpenings)"), std::string::npos);
        else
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

// The limits as the registry sets them, in a registry file of the test's own.
class RegistryLimitsTest : public testing::Test {
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "kvlimits-XXXXXX").string();
        ASSERT_TRUE(mkdtemp(pattern.data()));
        m_folder = pattern;
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_folder + "/registry.reg");
    }
    void TearDown() override
    {
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
        std::error_code error;
        std::filesystem::remove_all(m_folder, error);
    }

    static void Set(const char* name, DWORD value)
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\SmtpSvc"), ERROR_SUCCESS);
        ASSERT_EQ(key.SetDWORDValue(name, value), ERROR_SUCCESS);
    }

    std::string m_folder;
};

std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

std::string WithHeader(const std::string& fields)
{
    return "From: a@example.org\r\nSubject: s\r\n" + fields + "\r\n\r\nText.\r\n";
}

// `count` parts under the Content-Type `contentType`, each delimiter line
// "--" `delimiter`.
std::string Multipart(const std::string& contentType, const std::string& delimiter, int count)
{
    return Parts("Content-Type: " + contentType, delimiter, count);
}

TEST_F(RegistryLimitsTest, TheLimitsComeFromTheRegistry)
{
    const MimeLimits defaults = Cdo::ReadMimeLimits();
    EXPECT_EQ(defaults.maxHeaderFields, 10000u);
    EXPECT_EQ(defaults.maxTotalHeaderFields, 100000u);
    EXPECT_EQ(defaults.maxParts, 10000u);
    EXPECT_EQ(defaults.maxGroupOpenings, 1000u);
    Set("MaxGroupOpenings", 7);
    Set("MaxMimeParts", 0);  // none, as a value below 1
    EXPECT_EQ(Cdo::ReadMimeLimits().maxGroupOpenings, 7u);
    EXPECT_EQ(Cdo::ReadMimeLimits().maxParts, 10000u);
}

// Forms that once made GMime build far more than the scan counted, each
// past a low limit: the scan counts no less of anything than GMime builds,
// and refuses each before GMime reads it.
TEST_F(RegistryLimitsTest, TheScanCountsNoLessThanGMimeInHostileForms)
{
    Set("MaxHeaderFields", 40);
    Set("MaxTotalHeaderFields", 150);
    Set("MaxMimeParts", 20);
    Set("MaxGroupOpenings", 20);
    const MimeLimits limits = Cdo::ReadMimeLimits();
    const std::string rfc822 = "Content-Type: multipart/mixed; boundary=b\r\n\r\n--b\r\nContent-Type: message/rfc822\r\n\r\n";
    const struct {
        const char* what;
        std::string message;
        bool objects = true;  // GMime builds more objects than a limit allows; else it decodes more words
    } cases[] = {
        {"groups inside groups in To", WithHeader("To: " + Repeat("g:", 60))},
        {"groups inside groups in Cc", WithHeader("Cc: " + Repeat("g:", 60))},
        {"groups inside groups in Reply-To, folded", WithHeader("Reply-To: " + Repeat("g:\r\n ", 60))},
        {"groups inside groups in an attached message's To",
            "Subject: s\r\n" + rfc822 + "From: a@example.org\r\nTo: " + Repeat("g:", 60) + "\r\n\r\nText.\r\n--b--\r\n"},
        {"a message of CR-only line ends, one field to GMime",
            "From: a@example.org\rTo: b@example.org\rSubject: s\r\r" + Repeat("At 10:00: text\r", 30)},
        {"empty groups", WithHeader("To: " + Repeat("g:;", 60))},
        {"empty groups after commas", WithHeader("To: " + Repeat("g:;,", 60))},
        {"angle addresses without commas", WithHeader("To: " + Repeat("<a@b>", 200))},
        {"addresses separated by blanks", WithHeader("To: " + Repeat("a@b ", 200))},
        {"addresses after a comment glued by comments", WithHeader("To: " + Repeat("a@b(c)", 200))},
        {"addresses glued by closing angle brackets", WithHeader("To: " + Repeat("a@b>", 200))},
        {"a quote inside a comment", WithHeader("To: (\") " + Repeat("a@b,", 200))},
        {"a quote after a backslash", WithHeader("To: \\\" " + Repeat("a@b,", 200))},
        {"addresses in many fields", WithHeader(Repeat("To: " + Repeat("a@b,", 10) + "\r\n", 20))},
        {"Content-Type parameters separated by blanks", WithHeader("Content-Type: text/plain; " + Repeat("a=b ", 60)),
            false},
        {"Content-Disposition parameters separated by blanks",
            WithHeader("Content-Disposition: attachment; " + Repeat("a=b ", 60)), false},
        {"parameters separated by empty ones", WithHeader("Content-Type: text/plain" + Repeat(";;a=b", 60))},
        {"a raw Latin-1 boundary with UTF-8 delimiter lines",
            Multipart("multipart/mixed; boundary=b\xe9", "b\xc3\xa9", 30)},
        {"an encoded-word boundary",
            Multipart("multipart/mixed; boundary=\"=?utf-8?q?b=C3=A9?=\"", "b\xc3\xa9", 30)},
        {"an RFC 2231 boundary in Latin-1",
            Multipart("multipart/mixed; boundary*=iso-8859-1''b%E9", "b\xc3\xa9", 30)},
        {"a CR inside a quoted boundary", Multipart("multipart/mixed; boundary=\"b\r\"", "b", 30)},
        {"a CR inside a quoted boundary, delimiter lines with it",
            Multipart("multipart/mixed; boundary=\"b\r\"", "b\r", 30)},
        {"a plain multipart", Multipart("multipart/mixed; boundary=b", "b", 30)},
        {"a digest's messages", Parts("Content-Type: multipart/digest; boundary=b", "b", 30, "\r\nFrom: a\r\n\r\n")},
        {"many fields in one block", WithHeader(Repeat("A: 1\r\n", 60))},
        {"many fields over the blocks",
            Parts("Content-Type: multipart/mixed; boundary=b", "b", 15, Repeat("A: 1\r\n", 15) + "\r\n")},
        // What GMime's decoder makes of the fields it decodes.
        {"words in the Subject", WithHeader("Subject: " + Repeat("a ", 41))},
        {"encoded words glued to words", WithHeader("Subject: " + Repeat("a=?b?", 41))},
        {"encoded words behind line breaks GMime drops",
            WithHeader("Subject: " + Repeat("=\r??\r\n ", 41))},
        {"words in a part's Content-Description",
            Parts("Content-Type: multipart/mixed; boundary=b", "b", 1, "Content-Description: " + Repeat("a ", 41) + "\r\n\r\n")},
        {"words in an attached message's Date", rfc822 + "From: a\r\nDate: " + Repeat("1 ", 41) + "\r\n\r\n--b--\r\n"},
        {"words in all decoded fields", WithHeader(Repeat("Content-Location: " + Repeat("a ", 30) + "\r\n", 6))},
        {"dots in a display name", WithHeader("To: " + Repeat("a.", 80) + " <a@b>")},
        {"specials in a group's name", WithHeader("Cc: " + Repeat("a[", 80) + ": a@b;")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const GMimeBuilt built = BuildWithGMime(c.message);
        EXPECT_TRUE(!c.objects || built.parts > limits.maxParts || built.largestBlock > limits.maxHeaderFields ||
                    built.fields > limits.maxTotalHeaderFields || built.addresses > limits.maxTotalHeaderFields ||
                    built.groups > limits.maxGroupOpenings || built.groupDepth > limits.maxGroupOpenings ||
                    built.largestParameters > limits.maxHeaderFields || built.largestWords > limits.maxHeaderFields ||
                    built.decodedWords > limits.maxTotalHeaderFields ||
                    built.largestAddressWords > limits.maxTotalHeaderFields)
            << "GMime builds nothing past the limits ";
        EXPECT_EQ(ScanShortfall(c.message), "");
        EXPECT_NE(CheckMimeLimits(c.message, limits), "");
    }
    EXPECT_EQ(CheckMimeLimits(WithHeader("To: " + Repeat("g:", 21)), limits),
              "the message's address fields hold more than 20 colons together (group openings; the limit "
              "MaxGroupOpenings)");
}

// An encoded-word opening ("=?") with no "?=" after it in the text GMime
// decodes (the field, a parameter value, a display name) sends GMime's
// decoder to the end of that text: eleven such openings in each form are
// counted, where the end that follows lies outside the text, or the
// opening is written so that only unquoting makes it one.
TEST(MimeLimitsTest, EncodedWordOpeningsWithoutAnEnd)
{
    const std::string open = Repeat("=?a?q? ", 11);
    const struct {
        const char* what;
        std::string message;
    } cases[] = {
        {"in the Subject", WithHeader("Subject: " + open)},
        {"in a part's Content-Description",
            Parts("Content-Type: multipart/mixed; boundary=b", "b", 1, "Content-Description: " + open + "\r\n\r\n")},
        {"the end in the next parameter",
            WithHeader("Content-Type: text/plain; name=\"" + Repeat("=?a?q?x", 11) + "\"; x=\"a?=\"")},
        {"the end in the next address", WithHeader("To: " + open + "<a@b>, \"?=\" <c@d>")},
        {"escaped in a quoted display name", WithHeader("To: \"" + Repeat("=\\?a?q? ", 11) + "\" <a@b>")},
        {"split by a CR that unfolding drops", WithHeader("Subject: " + Repeat("=\r?a?q? ", 11))},
    };
    MimeLimits limits;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanShortfall(c.message), "");
        limits.maxUnendedOpenings = 11;
        EXPECT_EQ(CheckMimeLimits(c.message, limits), "");
        limits.maxUnendedOpenings = 10;
        EXPECT_NE(CheckMimeLimits(c.message, limits).find("more than 10 encoded-word openings (\"=?\") without an end"),
                  std::string::npos);
    }
    // GMime's decoder scans from each to the end of the field.
    EXPECT_EQ(BuildWithGMime(cases[0].message).mostUnended, 11u);
    // An end after them ends them all.
    EXPECT_EQ(CheckMimeLimits(WithHeader("Subject: " + open + "?="), limits), "");
}

// GMime holds a field it decodes several times over: one past its length
// is not read, however it is folded; a field GMime does not decode is not
// bounded so.
TEST(MimeLimitsTest, LongDecodedFields)
{
    MimeLimits limits;
    limits.maxDecodedFieldBytes = 40;
    const std::string forty = " " + std::string(39, 'a');
    const struct {
        const char* what;
        std::string message;
        const char* refusedField;  // null when read
    } cases[] = {
        {"a Subject at the limit", WithHeader("Subject:" + forty), nullptr},
        {"a Subject past it", WithHeader("Subject:" + forty + "a"), "Subject"},
        {"folded", WithHeader("Subject: " + std::string(20, 'a') + "\r\n " + std::string(19, 'a')), "Subject"},
        {"a part's Content-Description",
            Parts("Content-Type: multipart/mixed; boundary=b", "b", 1,
                  "Content-Description:" + forty + "a\r\n\r\n"),
            "Content-Description"},
        {"a display name", WithHeader("To: " + std::string(40, 'a') + " <b@c>"), "To"},
        {"a field not decoded", WithHeader("X-Long:" + forty + forty), nullptr},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckMimeLimits(c.message, limits),
                  c.refusedField ? std::string("a ") + c.refusedField + " field is longer than 0 MB" : "")
            << c.what;
}

// Each count of a field is a total for the message too: parameters, words,
// openings without an end and decoded bytes spread over many fields or parts
// pass the limit as one field holding them all would.
TEST(MimeLimitsTest, EveryLimitOfAFieldIsATotalForTheMessageToo)
{
    MimeLimits limits;
    limits.maxTotalParameters = 100;
    limits.maxDecodedWords = 100;
    limits.maxTotalUnended = 30;
    limits.maxDecodedBytes = 400;
    const auto parts = [](const std::string& header, int count) {
        return Parts("Content-Type: multipart/mixed; boundary=b", "b", count, header + "\r\n\r\n");
    };
    const std::string parameters = "Content-Type: text/plain; " + Repeat("a=b; ", 10);
    const std::string open = Repeat("=?a?q? ", 10);
    const struct {
        const char* what;
        std::string within;  // at or below the total
        std::string past;    // past it, each field within its own limit
        std::string reason;
    } cases[] = {
        {"parameters over parts", parts(parameters, 4), parts(parameters, 5),
            "the message's Content-Type and Content-Disposition fields hold more than 100 parameters and words "
            "together (the limit MaxTotalHeaderFields)"},
        {"words of address fields and others", WithHeader("To: " + Repeat("a ", 30) + "<b@c>\r\nSubject: " + Repeat("a ", 30)),
            WithHeader("To: " + Repeat("a ", 60) + "<b@c>\r\nSubject: " + Repeat("a ", 60)),
            "the message's decoded fields hold more than 100 words together (the limit MaxTotalHeaderFields)"},
        {"openings without an end over fields", WithHeader(Repeat("Subject: " + open + "\r\n", 2)),
            WithHeader(Repeat("Subject: " + open + "\r\n", 4)),
            "the message's decoded fields hold more than 30 encoded-word openings (\"=?\") without an end (\"?=\") "
            "after them together"},
        {"decoded bytes over fields", WithHeader(Repeat("Subject: " + std::string(60, 'a') + "\r\n", 4)),
            WithHeader(Repeat("Subject: " + std::string(60, 'a') + "\r\n", 8)),
            "the message's decoded fields (Subject, addresses, Content- fields and the like) are longer than 0 MB "
            "together"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CheckMimeLimits(c.within, limits), "") << c.what;
        EXPECT_EQ(CheckMimeLimits(c.past, limits), c.reason) << c.what;
    }
}

// GMime drops a header line without a colon, or with a blank or a control
// character in its name, and the lines that continue it: none is a field,
// and what continues it adds nothing to the field before it.
TEST(MimeLimitsTest, LinesGMimeDropsAreNoFields)
{
    const std::string dropped = Repeat("no colon here\r\n", 20) + "Bad name: 1\r\nX\x01Y: 2\r\n continued, a, b, c\r\n";
    const std::string message = "From: a@example.org\r\n" + dropped + "Subject: s\r\n";
    EXPECT_EQ(BuildWithGMime(message + "\r\nText.\r\n").fields, 2u);
    EXPECT_EQ(ScanShortfall(message + "\r\nText.\r\n"), "");
    EXPECT_EQ(CheckMimeLimits(message + "\r\nText.\r\n", Limits(2, 100, 2)), "");
    EXPECT_NE(CheckMimeLimits(message + "A: 1\r\n\r\nText.\r\n", Limits(2, 100, 2)), "");
}


// Encoded words read as GMime's decoder reads them: "=" inside the encoded
// text is text (base64 padding), a text of one letter B or Q ends like any
// other, and none of them is an opening without an end.
TEST(MimeLimitsTest, EncodedWordsEndWhereGMimeEndsThem)
{
    const std::string padded = "=?UTF-8?B?xYF1a2FzeiBOb3dhaw==?=";
    std::string names;
    for (int i = 0; i < 200; ++i)
        names += (i ? ",\r\n " : "") + padded + " <u" + std::to_string(i) + "@example.org>";
    const struct {
        const char* what;
        std::string message;
        size_t largestWords;  // of the most-worded decoded field but addresses
    } cases[] = {
        {"padded words in the Subject", WithHeader("Subject: " + Repeat(padded + " ", 120)), 120},
        {"padded words glued together in the Subject", WithHeader("Subject: " + Repeat(padded, 120)), 120},
        {"one-letter words in the Subject",
            WithHeader("Subject: " + Repeat("=?utf-8?q?B?= =?utf-8?b?b?= =?utf-8?Q?Q?= =?utf-8?B?q?= ", 40)), 160},
        {"one-letter words touched by text on both sides", WithHeader("Subject: " + Repeat("x=?utf-8?q?B?=y ", 120)),
            360},
        // "attachment;", "filename=", the closing quote and each word twice: as
        // a word and as what follows its opening, read again.
        {"padded words in a quoted file name",
            WithHeader("Content-Type: text/plain\r\nContent-Disposition: attachment; filename=\"" +
                       Repeat(padded + " ", 119) + padded + "\""),
            243},
        {"padded names in To and Cc", WithHeader("To: " + names + "\r\nCc: " + names), 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanShortfall(c.message), "");
        EXPECT_EQ(BuildWithGMime(c.message).mostUnended, 0u);
        const Cdo::MimeCounts counts = Cdo::CountMimeLimits(c.message);
        EXPECT_EQ(counts.mostUnended, 0u);
        EXPECT_EQ(counts.largestWords, c.largestWords);
        EXPECT_EQ(CheckMimeLimits(c.message, MimeLimits()), "");
    }
    // Without an end those openings still count, padded or not.
    MimeLimits limits;
    limits.maxUnendedOpenings = 10;
    EXPECT_NE(CheckMimeLimits(WithHeader("Subject: " + Repeat("=?utf-8?q?B ", 11)), limits), "");
    EXPECT_NE(CheckMimeLimits(WithHeader("Subject: " + Repeat("=?UTF-8?B?xYF1a2FzeiBOb3dhaw== ", 11)), limits), "");
}

// An outer multipart whose first part heads an inner multipart "q" and ends
// its header block with the outer delimiter line, its line feed at byte
// `lf`; after it a field, an empty line and `innerParts` parts "--q".
std::string DelimiterEndingAHeaderBlock(size_t lf, int innerParts)
{
    std::string message = "Content-Type: multipart/mixed; boundary=\"=_o\"\r\n\r\n"
                          "--=_o\r\nContent-Type: multipart/mixed; boundary=\"q\"\r\n";
    const std::string delimiter = "--=_o\r\n";
    size_t padding = lf + 1 - message.size() - delimiter.size();
    while (padding > 0) {
        size_t line = std::min<size_t>(padding, 78);
        if (padding - line > 0 && padding - line < 8)
            line = padding - 8;
        message += "X-A: " + std::string(line - 7, 'a') + "\r\n";
        padding -= line;
    }
    message += delimiter;
    return message + "X-B: 1\r\n\r\n" + Repeat("--q\r\n\r\nx\r\n", innerParts) + "--q--\r\n--=_o--\r\n";
}

// GMime reads a message in blocks of 4096 bytes, and a delimiter line that
// ends a header block is no delimiter to it where a block ends after its CR:
// the header block goes on, and the inner multipart gets its parts.
TEST(MimeLimitsTest, ADelimiterLineSplitBetweenReadsIsCountedAsGMimeReadsIt)
{
    for (const size_t lf : {4095u, 4096u, 4097u, 8192u}) {
        for (const int inner : {200, 20000}) {
            SCOPED_TRACE(std::to_string(lf) + " " + std::to_string(inner));
            const std::string message = DelimiterEndingAHeaderBlock(lf, inner);
            ASSERT_EQ(message[lf], '\n');
            const bool split = lf % 4096 == 0;
            const GMimeBuilt built = BuildWithGMime(message);
            EXPECT_EQ(built.parts > 200, split) << built.parts;
            EXPECT_EQ(ScanShortfall(message), "");
            EXPECT_EQ(Cdo::CountMimeLimits(message).parts, built.parts);
            EXPECT_EQ(CheckMimeLimits(message, MimeLimits()).empty(), built.parts <= 10000);
        }
    }
}

// Past a limit GMime reads no further than what it holds already: of a
// message of 200,000 fields, or of 100,000 parts, it takes a few hundred
// past the limit at most, and nothing of the message is kept.
TEST(MimeLimitsTest, GMimesParseStopsWithinARead)
{
    const auto parse = [](const std::string& message, const MimeLimits& limits) {
        return Cdo::ParseWithinLimits(std::make_shared<const std::string>(message), limits);
    };
    const Cdo::LimitedParse fields = parse(WithHeader(Repeat("X: a\r\n", 200000)), Limits(kNoneLimit, 100, 1000));
    EXPECT_EQ(fields.refusal,
              "the message's header blocks hold more than 1000 fields together (the limit MaxTotalHeaderFields)");
    EXPECT_LT(fields.counts.fields, 1000u + 4096 / 6);
    EXPECT_FALSE(fields.message);
    const Cdo::LimitedParse parts = parse(Multipart("multipart/mixed; boundary=b", "b", 100000), Limits(100, 50));
    EXPECT_EQ(parts.refusal, "the message holds more than 50 parts (the limit MaxMimeParts)");
    EXPECT_LT(parts.counts.parts, 51u + 4096 / 10);
    EXPECT_FALSE(parts.message);
    // Within the limits the message GMime built is the one kept.
    const Cdo::LimitedParse within = parse(kSixParts, Limits(100, 6));
    EXPECT_EQ(within.refusal, "");
    ASSERT_TRUE(within.message);
    EXPECT_EQ(within.counts.parts, 6u);
}

// Forms a reading of the bytes beside GMime once counted less of than GMime
// builds (their reduced files are in data/limits-fuzz): the counts come from
// GMime's parse, so a limit below what it builds refuses each.
TEST(MimeLimitsTest, FormsGMimeBuildsMoreOfThanTheBytesShow)
{
    const std::string digestLeaf = [] {
        std::string digest = "From: a@example.org\r\nContent-Type: multipart/digest; boundary=d\r\n\r\n"
                             "--d\r\nContent-Type: application/octet-stream\r\n\r\n"
                             "Content-Type: multipart/mixed; boundary=d\r\n\r\n";
        for (int i = 0; i < 20; ++i)
            digest += "--d\r\n\r\nFrom: a@example.org\r\nTo: " + Repeat("u@example.org, ", 20) + "v@example.org\r\n\r\nx\r\n";
        return digest + "--d--\r\n";
    }();
    const std::string glued = WithHeader("To: " + Repeat("==?\?q?\?=?", 100) + " <b@example.org>");
    MimeLimits words;
    words.maxAddressWords = 399;
    const struct {
        const char* what;
        std::string message;
        MimeLimits limits;
        const char* reason;
    } cases[] = {
        {"addresses of the messages after a digest leaf", digestLeaf, Limits(kNoneLimit, kNoneLimit, 400),
            "the message's address fields hold more than 400 addresses, words and separators together (the limit "
            "MaxTotalHeaderFields)"},
        {"glued empty encoded words", glued, words,
            "a To field holds more than 399 words and separators (the limit MaxTotalHeaderFields)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ScanShortfall(c.message), "");
        EXPECT_EQ(CheckMimeLimits(c.message, c.limits), c.reason);
    }
    // GMime misses the closing delimiter line where its read after a long
    // field name ends, and builds the parts after it.
    std::ifstream in(std::string(KV_TEST_SOURCE_DIR) + "/data/limits-fuzz/field-name-across-read.eml", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    EXPECT_EQ(BuildWithGMime(bytes.str()).parts, 22u);
    EXPECT_EQ(Cdo::CountMimeLimits(bytes.str()).parts, 22u);
    EXPECT_EQ(CheckMimeLimits(bytes.str(), Limits(100, 21)), "the message holds more than 21 parts (the limit MaxMimeParts)");
}

}  // namespace
