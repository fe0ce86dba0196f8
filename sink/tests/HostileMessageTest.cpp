// Messages built to make GMime recurse or build without end go out through
// "KvSmtpSvc deliver" and "serve" byte for byte as they came, with the
// reason, and the service goes on to the next message.

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

#include "platform/cdo/PickupFile.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/serve/NextHop.h"
#include "platform/smtpsvc/serve/tests/RecordingServer.h"
#include "sink/tests/support/SampleInstallation.h"
#include "sink/tests/support/ServeEach.h"

namespace {

using SinkTest::SampleWithParts;
using SmtpSvcTest::WriteFile;

std::string Repeat(const std::string& text, int count)
{
    std::string repeated;
    for (int i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

// The sample message with `field` in its header block.
std::string SampleWith(const std::string& field)
{
    const std::string sample = SinkTest::SampleMessage();
    return field + "\r\n" + sample;
}

// 45,000 group openings overflow the stack of GMime's address parser.
const std::string kGroups = Repeat("g:", 45000);

struct Hostile {
    const char* what;
    std::string message;
};

std::vector<Hostile> HostileMessages()
{
    const std::string sample = SinkTest::SampleMessage();
    const size_t bodyStart = sample.find("\r\n\r\n") + 4;
    std::string crOnly = sample.substr(0, bodyStart) + Repeat("Meeting at 10:00:\r\n", 23000);
    for (size_t at = 0; (at = crOnly.find("\r\n", at)) != std::string::npos;)
        crOnly.erase(at + 1, 1), ++at;
    crOnly += '\n';  // SMTP ends the message with a line break
    return {
        {"groups in To", SampleWith("To: " + kGroups)},
        {"groups in Cc", SampleWith("Cc: " + kGroups)},
        {"groups in an attached message's To",
         sample.substr(0, bodyStart - 2) + "MIME-Version: 1.0\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
             "--b\r\nContent-Type: text/plain\r\n\r\n" + sample.substr(bodyStart) +
             "--b\r\nContent-Type: message/rfc822\r\n\r\nFrom: a@example.org\r\nTo: " + kGroups +
             "\r\nSubject: s\r\n\r\nText.\r\n--b--\r\n"},
        {"CR-only line ends", crOnly},
    };
}

const char kReason[] =
    "The message is left as it was: the message's address fields hold more than 1000 colons together";

TEST(HostileMessageTest, DeliverPassesEachOnUnchangedWithTheReason)
{
    SinkTest::SampleInstallation installation;
    for (const Hostile& hostile : HostileMessages()) {
        SCOPED_TRACE(hostile.what);
        WriteFile(installation.Path("hostile.eml"), hostile.message);
        std::vector<std::string> args{"deliver"};
        for (const std::string& option : SinkTest::SampleSenderOptions())
            args.push_back(option);
        args.insert(args.end(),
                    {"--recipient=bob@example.org", "--output=" + installation.Path("Output"), installation.Path("hostile.eml")});
        const auto result = installation.Run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        EXPECT_NE(result.err.find(kReason), std::string::npos) << result.err;
        const std::vector<std::string> delivered = installation.TakeDelivered();
        ASSERT_EQ(delivered.size(), 1u);
        EXPECT_TRUE(delivered[0] == hostile.message);
    }
}

TEST(HostileMessageTest, ServePassesEachOnUnchangedAndAnswersTheNextMessage)
{
    SinkTest::SampleInstallation installation;
    const std::vector<Hostile> hostile = HostileMessages();
    const SinkTest::Served served = SinkTest::ServeEachThenTheSample(installation, hostile);
    EXPECT_EQ(served.service.exitCode, 0) << served.service.err;
    const auto& received = served.received;
    ASSERT_EQ(received.size(), 2 * hostile.size());
    for (size_t i = 0; i < hostile.size(); ++i) {
        SCOPED_TRACE(hostile[i].what);
        EXPECT_TRUE(received[2 * i].data == hostile[i].message);
        // The next message gets its footer.
        EXPECT_NE(received[2 * i + 1].data, SinkTest::SampleMessage());
    }
    size_t reasons = 0;
    for (size_t at = 0; (at = served.service.err.find(kReason, at)) != std::string::npos; ++at)
        ++reasons;
    EXPECT_EQ(reasons, hostile.size()) << served.service.err;
}

// The installation's MIME limits: `values` set, the others at their defaults.
void SetLimits(const SinkTest::SampleInstallation& installation, const std::map<std::string, DWORD>& values)
{
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, installation.Path("registry.reg"));
    CRegKey key;
    ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\SmtpSvc"), ERROR_SUCCESS);
    for (const char* name : {"MaxHeaderFields", "MaxTotalHeaderFields", "MaxMimeParts"})
        key.DeleteValue(name);
    for (const auto& [name, value] : values)
        ASSERT_EQ(key.SetDWORDValue(name.c_str(), value), ERROR_SUCCESS);
    key.Close();
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
}

// Delivers `message` and the sample after it: the message goes out as it
// came with `reason` named, and the sample is footed.
void DeliverExpectingReasonThenFooted(SinkTest::SampleInstallation& installation, const std::string& message,
                                      const std::string& reason)
{
    WriteFile(installation.Path("hostile.eml"), message);
    WriteFile(installation.Path("next.eml"), SinkTest::SampleMessage());
    std::vector<std::string> args{"deliver"};
    for (const std::string& option : SinkTest::SampleSenderOptions())
        args.push_back(option);
    args.insert(args.end(), {"--recipient=bob@example.org", "--output=" + installation.Path("Output"),
                             installation.Path("hostile.eml"), installation.Path("next.eml")});
    const auto result = installation.Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_NE(result.err.find("The message is left as it was: " + reason), std::string::npos)
        << result.err.substr(0, 2000);
    const std::vector<std::string> delivered = installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 2u);
    const bool hostileFirst = delivered[0] == message;
    EXPECT_TRUE(hostileFirst || delivered[1] == message);
    const std::string& next = delivered[hostileFirst ? 1 : 0];
    EXPECT_NE(next, SinkTest::SampleMessage());
    EXPECT_NE(next.find("Sales Manager"), std::string::npos);
}

// One delivery of `message` by "KvSmtpSvc deliver": footed, and passed on once.
void ExpectFootedOnce(SinkTest::SampleInstallation& installation, const std::string& message)
{
    WriteFile(installation.Path("footed.eml"), message);
    std::vector<std::string> args{"deliver"};
    for (const std::string& option : SinkTest::SampleSenderOptions())
        args.push_back(option);
    args.insert(args.end(), {"--recipient=bob@example.org", "--output=" + installation.Path("Output"),
                             installation.Path("footed.eml")});
    const auto result = installation.Run(args);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("left as it was"), std::string::npos) << result.err.substr(0, 2000);
    const std::vector<std::string> delivered = installation.TakeDelivered();
    ASSERT_EQ(delivered.size(), 1u);
    EXPECT_NE(delivered[0], message);
    EXPECT_NE(delivered[0].find("Sales Manager"), std::string::npos);
}

// Every field GMime decodes, in the message's header block, a part's or an
// attached message's, costs GMime some 50 bytes a word, and an encoded-word
// opening with no end after it a scan to the end of the text: past their
// limits (here 50 words of a field, or 1,000 where the openings are
// counted; 400 words of all decoded fields and words and separators of an
// address field; 100 openings) each message goes out unchanged with the
// reason, and the next one is footed.
TEST(HostileMessageTest, DecodedFieldsPastTheirLimitsPassOnUnchangedAndTheNextIsFooted)
{
    SinkTest::SampleInstallation installation;
    const auto setLimits = [&installation](DWORD headerFields) {
        SetLimits(installation, {{"MaxHeaderFields", headerFields}, {"MaxTotalHeaderFields", 400}});
    };
    const std::string open = Repeat("=?utf-8?q? ", 101);
    const std::string openings = "holds more than 100 encoded-word openings (\"=?\") without an end (\"?=\") after them";
    const std::string words = Repeat("a ", 51);
    const struct {
        const char* what;
        std::string message;
        std::string reason;
    } cases[] = {
        {"openings in the Subject", SampleWith("Subject: " + open), "a Subject field " + openings},
        {"openings in the Subject, folded, in base64 with a tab", SampleWith("Subject: " + Repeat("=?x?b?\t\r\n ", 101)),
            "a Subject field " + openings},
        {"openings in an attached message's Subject",
            SampleWithParts({"Content-Type: message/rfc822\r\n\r\nFrom: a@example.org\r\nSubject: " + open + "\r\n"}),
            "a Subject field " + openings},
        {"openings in a part's Content-Description",
            SampleWithParts({"Content-Type: text/plain\r\nContent-Description: " + open + "\r\n"}),
            "a Content-Description field " + openings},
        {"openings in a quoted file name",
            SampleWithParts({"Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"" +
                             Repeat("=?utf-8?q?a", 101) + "\"; size=\"?=\"\r\n"}),
            "a Content-Disposition field " + openings},
        {"openings in a display name", SampleWith("To: " + open + "<bob@example.org>, \"?=\" <b@b>"),
            "a To field " + openings},
        {"words in the Subject", SampleWith("Subject: " + words), "a Subject field holds more than 50 words"},
        {"Latin-1 words in the Subject", SampleWith("Subject: " + Repeat("\xe9\xe9 ", 51)),
            "a Subject field holds more than 50 words"},
        {"glued encoded words in the Subject", SampleWith("Subject: " + Repeat("a=?b?", 51)),
            "a Subject field holds more than 50 words"},
        {"words in the Content-ID", SampleWith("Content-ID: " + words), "a Content-ID field holds more than 50 words"},
        {"words in the Content-Location", SampleWith("Content-Location: " + words),
            "a Content-Location field holds more than 50 words"},
        {"words in the Content-Transfer-Encoding", SampleWith("Content-Transfer-Encoding: " + words),
            "a Content-Transfer-Encoding field holds more than 50 words"},
        {"words in a part's Content-Description",
            SampleWithParts({"Content-Type: text/plain\r\nContent-Description: " + words + "\r\n"}),
            "a Content-Description field holds more than 50 words"},
        {"words in an attached message's Subject",
            SampleWithParts({"Content-Type: message/rfc822\r\n\r\nFrom: a@example.org\r\nSubject: " + words + "\r\n"}),
            "a Subject field holds more than 50 words"},
        {"words in many decoded fields",
            SampleWithParts(std::vector<std::string>(9, "Content-Type: text/plain\r\nContent-Description: " +
                                                            Repeat("a ", 45) + "\r\n")),
            "the message's decoded fields hold more than 400 words together (the limit MaxTotalHeaderFields)"},
        {"dots in a display name", SampleWith("To: " + Repeat("a.", 201) + " <bob@example.org>"),
            "a To field holds more than 400 words and separators (the limit MaxTotalHeaderFields)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        setLimits(c.reason.find("openings") == std::string::npos ? 50 : 1000);
        DeliverExpectingReasonThenFooted(installation, c.message, c.reason);
    }
}

// A digest whose first part is an octet-stream leaf holding a Content-Type
// line with the digest's own boundary, then `messages` messages with a To:
// of `addresses` addresses each.
std::string DigestLeafForm(int messages, int addresses)
{
    std::string digest = "Content-Type: multipart/digest; boundary=d\r\n\r\n"
                         "--d\r\nContent-Type: application/octet-stream\r\n\r\n"
                         "Content-Type: multipart/mixed; boundary=d\r\n\r\n";
    for (int i = 0; i < messages; ++i) {
        digest += "--d\r\n\r\nFrom: a@example.org\r\nTo: ";
        for (int a = 0; a < addresses; ++a)
            digest += (a ? ", u" : "u") + std::to_string(a) + "@example.org";
        digest += "\r\n\r\nText.\r\n";
    }
    return SampleWithParts({digest + "--d--\r\n"});
}

// The sample's header, then a multipart "o" whose first part's header block
// holds a field name of 200 bytes across byte 4096 (129 bytes of it before),
// fields up to byte 8185, the closing delimiter line there and `parts` parts
// after it: GMime's read after the long name ends short of that line, and
// GMime reads the parts after it as parts.
std::string NameAcrossReadForm(int parts)
{
    const std::string sample = SinkTest::SampleMessage();
    std::string message = sample.substr(0, sample.find("Content-Type:")) +
                          "Content-Type: multipart/mixed; boundary=\"o\"\r\n\r\n--o\r\n";
    message += "X-P: " + std::string(4096 - 129 - message.size() - 7, 'a') + "\r\n";
    message += std::string(200, 'N') + ": v\r\n";
    for (size_t fill = 8185 - message.size(); fill > 0;) {
        const size_t line = fill > 78 ? 70 : fill;
        message += "X-F: " + std::string(line - 7, 'f') + "\r\n";
        fill -= line;
    }
    return message + "--o--\r\n" + Repeat("--o\r\n\r\nx\r\n", parts) + "--o--\r\n";
}

// `message` filled with short lines up to byte `end`.
void FillLinesTo(std::string& message, size_t end)
{
    while (message.size() < end) {
        const size_t left = end - message.size();
        const size_t line = left > 73 ? 70 : left;
        message += std::string(line - 2, 'f') + "\r\n";
    }
}

// The sample's header, then a multipart under a 130-byte boundary whose
// first part holds a body line of 400 bytes across byte 4096 (199 of them
// before it): GMime's second read carries those and ends at byte 8119. The
// closing delimiter line ends there, split between its CR and LF, and
// `parts` parts follow it in the epilogue.
std::string BodyLineAcrossReadForm(int parts)
{
    const std::string sample = SinkTest::SampleMessage();
    const std::string boundary(130, 'b');
    std::string message = sample.substr(0, sample.find("Content-Type:")) +
                          "Content-Type: multipart/mixed; boundary=\"" + boundary + "\"\r\n\r\n--" + boundary + "\r\n\r\n";
    FillLinesTo(message, 4095 - 199);
    message += std::string(398, 'y') + "\r\n";
    const std::string closing = "--" + boundary + "--\r\n";
    FillLinesTo(message, 8119 - closing.size() + 1);
    return message + closing + Repeat("--" + boundary + "\r\n\r\nx\r\n", parts) + closing;
}

// Subject fields of `words` short encoded words whose charsets take turns
// over `charsets`, after one word in each of `first`.
std::string CharsetMix(const std::vector<std::string>& charsets, int words, const std::vector<std::string>& first = {})
{
    std::string fields;
    const auto field = [&fields](const std::vector<std::string>& names, size_t count) {
        fields += "Subject: ";
        for (size_t i = 0; i < count; ++i)
            fields += (i == 0 ? "" : i % 4 ? " " : "\r\n ") + ("=?" + names[i % names.size()] + "?q?Kowal?=");
        fields += "\r\n";
    };
    for (size_t at = 0; at < first.size(); at += 1000)
        field(std::vector<std::string>(first.begin() + static_cast<long>(at),
                                       first.begin() + static_cast<long>(std::min(first.size(), at + 1000))),
              std::min<size_t>(1000, first.size() - at));
    for (int left = words; left > 0; left -= 1000)
        field(charsets, static_cast<size_t>(std::min(left, 1000)));
    return SampleWith(fields.substr(0, fields.size() - 2));
}

// `name` padded to `size` bytes with trailing commas or slashes, which
// iconv passes over.
std::string Padded(const std::string& name, size_t size)
{
    const char pad = std::isdigit(static_cast<unsigned char>(name.back())) ? ',' : '/';
    return name + std::string(size > name.size() ? size - name.size() : 0, pad);
}

// `count` spellings of IBM and EBCDIC code pages that iconv opens.
std::vector<std::string> IbmSpellings(size_t count)
{
    std::vector<std::string> names;
    for (int page : {37, 273, 277, 278, 280, 284, 285, 297, 420, 424, 437, 500, 850, 852, 855, 857, 860, 861, 862, 863,
                     864, 865, 866, 869, 870, 871, 875, 880, 905, 918, 1026, 1047}) {
        const std::string number = std::to_string(page);
        names.push_back("IBM" + std::string(number.size() < 3 ? 3 - number.size() : 0, '0') + number);
    }
    for (const char* country : {"AT-DE", "AT-DE-A", "CA-FR", "DK-NO", "DK-NO-A", "ES", "ES-A", "ES-S", "FI-SE",
                                "FI-SE-A", "FR", "IS-FRISS", "IT", "PT", "UK", "US"})
        names.push_back(std::string("EBCDIC-") + country);
    std::vector<std::string> spellings;
    for (size_t i = 0; i < count; ++i) {
        const std::string& name = names[i % names.size()];
        spellings.push_back(i < names.size() ? name : Padded(name, name.size() + i / names.size()));
    }
    return spellings;
}

// Each of `charsets` in every spelling that GMime keeps in a name and
// glibc's iconv drops from it (a quote, '=', an apostrophe, a blank, an
// 8-bit byte), the charsets taking turns.
std::vector<std::string> StraySpellings(const std::vector<std::string>& charsets)
{
    const std::function<std::string(const std::string&)> spellings[] = {
        [](const std::string& name) { return "\"" + name; }, [](const std::string& name) { return name + "="; },
        [](const std::string& name) { return name + "'"; }, [](const std::string& name) { return name + " "; },
        [](const std::string& name) { return name + "\xe9"; }};
    std::vector<std::string> names;
    for (const auto& spell : spellings)
        for (const std::string& charset : charsets)
            names.push_back(spell(charset));
    return names;
}

// The sample with attachments whose Content-Disposition holds RFC 2231
// file-name parameters, `perPart` each, their charsets taking turns, spelled
// with blanks or a comment around '=' and a '*' in the charset's name.
std::string Rfc2231Mix(const std::vector<std::string>& charsets, int parts, int perPart)
{
    const char* around[] = {"* = ", "*(c)=", "*=(c)", " *= "};
    std::vector<std::string> attachments;
    for (int part = 0, i = 0; part < parts; ++part) {
        std::string disposition = "Content-Type: application/octet-stream\r\nContent-Disposition: attachment";
        for (int k = 0; k < perPart; ++k, ++i) {
            const std::string& name = charsets[static_cast<size_t>(i) % charsets.size()];
            disposition += ";\r\n p" + std::to_string(i) + around[i % 4] + name.substr(0, name.size() - 1) + "*" +
                           name.back() + "''Kowal";
        }
        attachments.push_back(disposition + "\r\n");
    }
    return SampleWithParts(attachments);
}

// Charsets taking turns under names spelled as GMime takes them and iconv
// cleans them: ordinary words, footed.
std::vector<std::pair<const char*, std::string>> CharsetSpellingForms()
{
    const std::vector<std::string> eight{"UTF-8", "ISO-8859-1", "ISO-8859-2", "windows-1250",
                                         "ISO-8859-5", "windows-1251", "ISO-8859-7", "ISO-8859-15"};
    return {{"eight charsets spelled with stray bytes", CharsetMix(StraySpellings(eight), 4000)},
            {"RFC 2231 parameters in eight charsets, blanks and comments around '=' and a '*' in the name",
             Rfc2231Mix(eight, 4, 500)}};
}

std::string Base64(const std::string& bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        const auto at = [&bytes, i](size_t k) { return static_cast<unsigned char>(bytes[i + k]); };
        const unsigned value = (at(0) << 16) | (at(1) << 8) | at(2);
        for (int shift = 18; shift >= 0; shift -= 6)
            out += kDigits[(value >> shift) & 63];
    }
    return out;
}

// Forms GMime builds more of than a reading of the bytes beside it once
// counted, and one-word fields of megabytes: each goes out unchanged with
// a true reason (limits here 1,000 fields of a block, 400 of all blocks and
// addresses, 100 parts; the one-word fields at the default limits), and the
// next message is footed.
TEST(HostileMessageTest, FormsGMimeBuildsAreRefusedWithATrueReason)
{
    SinkTest::SampleInstallation installation;
    SetLimits(installation, {{"MaxHeaderFields", 1000}, {"MaxTotalHeaderFields", 400}, {"MaxMimeParts", 100}});
    const struct {
        const char* what;
        std::string message;
        std::string reason;
    } cases[] = {
        {"a digest leaf holding the digest's boundary", DigestLeafForm(10, 50),
            "the message's decoded fields hold more than 400 words together"},
        {"a field name across GMime's read", NameAcrossReadForm(200),
            "the message holds more than 100 parts (the limit MaxMimeParts)"},
        {"glued empty encoded words in a display name",
            SampleWith("To: " + Repeat("==?\?q?\?=?", 150) + " <bob@example.org>"),
            "a To field holds more than 400 words and separators"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        DeliverExpectingReasonThenFooted(installation, c.message, c.reason);
    }
}

// The one-word fields of 10-12.5 MB, each a test of its own: GMime reads
// all of a field before it is stopped, which takes minutes in a sanitizer
// build.
class HugeDecodedFieldTest : public testing::TestWithParam<const char*> {};

std::string HugeDecodedField(const std::string& what)
{
    constexpr size_t MB = 1000 * 1000;
    const auto euroWord = [](size_t size) {
        return SampleWith("Subject: =?windows-1252?B?" + Base64(std::string(size * 3 / 4, '\x80')) + "?=");
    };
    if (what == "euro_word_10mb")
        return euroWord(10 * MB);
    if (what == "euro_word_12_5mb")
        return euroWord(12500 * 1000);
    return SampleWith("Subject: " + Repeat("r\xe9sum\xe9", 12500 * 1000 / 7));  // a raw Latin-1 word
}

TEST_P(HugeDecodedFieldTest, IsRefusedWithATrueReason)
{
    SinkTest::SampleInstallation installation;
    SetLimits(installation, {});
    DeliverExpectingReasonThenFooted(installation, HugeDecodedField(GetParam()), "a Subject field is longer than 4 MB");
}

INSTANTIATE_TEST_SUITE_P(HostileMessageTest, HugeDecodedFieldTest,
                         testing::Values("euro_word_10mb", "euro_word_12_5mb", "latin1_word_12_5mb"),
                         [](const testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

// Forms at the edge of what GMime reads or full of charset names, which
// ordinary mail can hold: each is footed once. A closing delimiter line
// split where GMime's short second read ends is still seen (so the parts
// after it are the epilogue, not parts); charsets spelled with padding
// iconv passes over, and a message that first fills the converters kept
// with 2,100 spellings, mix eight charsets.
TEST(HostileMessageTest, FormsAtTheEdgeOfGMimesReadsOrFullOfCharsetNamesAreFootedOnce)
{
    SinkTest::SampleInstallation installation;
    const std::vector<std::string> eight{"UTF-8", "ISO-8859-1", "ISO-8859-2", "windows-1250",
                                         "ISO-8859-5", "windows-1251", "ISO-8859-7", "ISO-8859-15"};
    std::vector<std::string> padded;
    for (size_t i = 0; i < eight.size(); ++i)
        padded.push_back(Padded(eight[i], 66 + i % 5));
    const struct {
        const char* what;
        std::string message;
    } cases[] = {
        {"a closing delimiter where GMime's short second read ends", BodyLineAcrossReadForm(200)},
        {"eight charsets spelled with padding", CharsetMix(padded, 4000)},
        {"2,100 IBM and EBCDIC spellings, then eight charsets", CharsetMix(eight, 4000, IbmSpellings(2100))},
    };
    SetLimits(installation, {{"MaxMimeParts", 100}});
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectFootedOnce(installation, c.message);
    }
    for (const auto& [what, message] : CharsetSpellingForms()) {
        SCOPED_TRACE(what);
        ExpectFootedOnce(installation, message);
    }
}

// Through serve, each is footed, and so is the message after it.
TEST(HostileMessageTest, ServeFootsCharsetSpellingsAndTheNextMessage)
{
    SinkTest::SampleInstallation installation;
    SmtpSvcTest::RecordingServer nextHop;
    const pid_t service = SmtpSvcTest::StartKvSmtpSvc(
        installation.Folder(), {"serve", "--listen=127.0.0.1:0",
                                "--next-hop=" + SmtpSvc::FormatSmtpEndpoint(nextHop.Endpoint()),
                                "--local-domain=example.com"});
    const int port = SmtpSvcTest::ServedPort(installation.Folder());
    ASSERT_GT(port, 0);
    SmtpSvc::NextHop client({"127.0.0.1", port});
    const Platform::PickupEnvelope envelope{"anna@example.com", {"bob@example.org"}};
    const auto forms = CharsetSpellingForms();
    std::string error;
    for (const auto& [what, message] : forms) {
        EXPECT_TRUE(client.Send(envelope, message, error)) << what << ": " << error;
        EXPECT_TRUE(client.Send(envelope, SinkTest::SampleMessage(), error)) << what << ": " << error;
    }
    kill(service, SIGTERM);
    const auto result = SmtpSvcTest::FinishKvSmtpSvc(installation.Folder(), service);
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err.find("left as it was"), std::string::npos) << result.err.substr(0, 2000);
    const auto received = nextHop.Received();
    ASSERT_EQ(received.size(), 2 * forms.size());
    for (const auto& message : received)
        EXPECT_NE(message.data.find("Sales Manager"), std::string::npos) << message.data.substr(0, 300);
}

}  // namespace

// Display names in base64 end in "=" padding about two times in three:
// a mailing to 200 colleagues so named is footed.
TEST(HostileMessageTest, PaddedEncodedNamesInToAndCcAreFooted)
{
    SinkTest::SampleInstallation installation;
    std::string names;
    for (int i = 0; i < 200; ++i)
        names += std::string(i ? ",\r\n " : "") + (i % 3 ? "=?UTF-8?B?xYF1a2FzeiBOb3dhaw==?=" : "=?UTF-8?B?QW5uYSBLb3dhbHNrYQ?=") +
                 " <u" + std::to_string(i) + "@example.org>";
    const std::string message = SampleWith("To: " + names + "\r\nCc: " + names);
    ExpectFootedOnce(installation, message);
}
