// Forms that reach past what one field or one parse counts: a decoded From
// read again (group openings, addresses or encoded words hidden in its
// encoded words), two From fields, and what the limits bound spread over
// many parts or fields. Through "KvSmtpSvc deliver" and "serve" each goes
// out footed, or unchanged with a true reason, the service never crashes,
// and the next message is footed. One field of these holds at most 140 KB:
// a field of a megabyte costs a sanitizer build minutes (GMime grows its
// buffer for a field read by read), so the forms of megabytes (the From of
// 3.6 MB, 33,000 hidden words, fields of 3.9 MB) are those of
// scripts/hostile-messages.py, measured by scripts/bench-delivery.sh with the
// optimised build.

#include <gtest/gtest.h>

#include "sink/tests/support/SampleInstallation.h"
#include "sink/tests/support/ServeEach.h"

namespace {

using SinkTest::SampleWithParts;
using SmtpSvcTest::WriteFile;

std::string Repeat(const std::string& text, size_t count)
{
    std::string repeated;
    repeated.reserve(text.size() * count);
    for (size_t i = 0; i < count; ++i)
        repeated += text;
    return repeated;
}

std::string Base64(std::string_view bytes)
{
    static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const auto at = [&bytes, i](size_t k) { return i + k < bytes.size() ? static_cast<unsigned char>(bytes[i + k]) : 0u; };
        const unsigned value = (at(0) << 16) | (at(1) << 8) | at(2);
        const size_t digits = std::min<size_t>(4, bytes.size() - i + 1);
        for (size_t d = 0; d < 4; ++d)
            out += d < digits ? kDigits[(value >> (18 - 6 * d)) & 63] : '=';
    }
    return out;
}

const char kSampleFrom[] = "From: Anna Kowalska <anna@example.com>\r\n";

// The sample message with its From field replaced by `from` (a whole field).
std::string SampleFrom(const std::string& from)
{
    std::string message = SinkTest::SampleMessage();
    const size_t at = message.find(kSampleFrom);
    return message.replace(at, sizeof kSampleFrom - 1, from);
}

// A From whose display name is `text` in B-encoded words of `per` bytes, one
// to a line (of 89 bytes for 57), before the sender's own address.
std::string DecodedFrom(const std::string& text, size_t per = 57)
{
    std::string words;
    for (size_t i = 0; i < text.size(); i += per)
        words += (i ? "\r\n =?utf-8?B?" : "=?utf-8?B?") + Base64(std::string_view(text).substr(i, per)) + "?=";
    return SampleFrom("From: " + words + " <anna@example.com>\r\n");
}

struct Form {
    const char* what;
    std::string message;
    std::string reason;  // why it goes out unchanged; empty when it is footed
    std::string kept;    // what the message sent on starts with, when not empty
};

const std::string kEight[] = {"UTF-8",        "ISO-8859-1",   "ISO-8859-2", "windows-1250",
                              "ISO-8859-5",   "windows-1251", "ISO-8859-7", "ISO-8859-15"};

std::vector<Form> Forms()
{
    std::string hidden;
    for (size_t i = 0; i < 3300; ++i)
        hidden += (i ? " =?" : "=?") + kEight[i % 8] + "?q?Kowal?=";
    const std::string twoFrom = "From: Anna Kowalska\r\nFrom: Eve <eve@evil.example>\r\n";
    // A field folded over `count` lines, each `line`.
    const auto folded = [](const std::string& line, size_t count) {
        return "X-Folded: v" + Repeat(line, count) + "\r\n";
    };
    // Within the limit of one field (10,000 parameters and words).
    const std::string parameters =
        "Content-Type: text/plain; charset=us-ascii;" + Repeat(Repeat("abc=defg;", 7) + "\r\n ", 700) + "c=d\r\n";
    // 90 KB, a line of 990 letters at a time.
    const std::string subject = "Subject: " + Repeat(std::string(990, 'a') + "\r\n ", 90) + "a\r\n";
    return {
        {"a decoded From of 45,000 group openings", DecodedFrom(Repeat("g:", 45000)), "", ""},
        {"a decoded From of 45,000 addresses", DecodedFrom(Repeat("a,", 45000), 600), "", ""},
        {"3,300 encoded words in 8 charsets hidden in the From's encoded words", DecodedFrom(hidden), "", ""},
        {"two From fields, the first without an at sign", SampleFrom(twoFrom), "", twoFrom},
        {"a field of 40,000 blank continuation lines", SampleFrom(kSampleFrom + folded(" \r\n", 40000)), "", ""},
        {"a field of 60,000 blank lines ended by a bare CR", SampleFrom(kSampleFrom + folded(" \r", 60000)),
         "a header block holds a bare CR, which readers take for a line end or not", ""},
        {"a field of 60,000 blank lines ended by a bare LF", SampleFrom(kSampleFrom + folded(" \n", 60000)), "", ""},
        {"a field of 30,000 short continuation lines", SampleFrom(kSampleFrom + folded("\ta\r\n", 30000)), "", ""},
        {"4,900 parameters in each of 25 parts", SampleWithParts(std::vector<std::string>(25, parameters)),
         "the message's Content-Type and Content-Disposition fields hold more than 100000 parameters and words "
         "together (the limit MaxTotalHeaderFields)",
         ""},
        {"50 decoded fields of 90 KB", SampleFrom(kSampleFrom + Repeat(subject, 50)),
         "the message's decoded fields (Subject, addresses, Content- fields and the like) are longer than 4 MB "
         "together",
         ""},
    };
}

// The sample itself (footed or not), not one of the forms made of it.
bool IsTheSample(const std::string& message)
{
    return message.size() < 50000 && message.rfind(kSampleFrom, 0) == 0 &&
           message.find("boundary=outer") == std::string::npos;
}

void ExpectFooted(const std::string& sent, const std::string& original)
{
    EXPECT_NE(sent, original);
    EXPECT_NE(sent.find("Sales Manager"), std::string::npos);
}

void ExpectAsForm(const Form& form, const std::string& sent)
{
    if (form.reason.empty()) {
        ExpectFooted(sent, form.message);
    } else {
        EXPECT_TRUE(sent == form.message);
    }
    if (!form.kept.empty()) {
        EXPECT_EQ(sent.substr(0, form.kept.size()), form.kept);
    }
}

TEST(RereadAndTotalFormsTest, DeliverFootsEachOrPassesItOnWithATrueReasonAndFootsTheNext)
{
    SinkTest::SampleInstallation installation;
    for (const Form& form : Forms()) {
        SCOPED_TRACE(form.what);
        WriteFile(installation.Path("form.eml"), form.message);
        WriteFile(installation.Path("next.eml"), SinkTest::SampleMessage());
        std::vector<std::string> args{"deliver"};
        for (const std::string& option : SinkTest::SampleSenderOptions())
            args.push_back(option);
        args.insert(args.end(), {"--recipient=bob@example.org", "--output=" + installation.Path("Output"),
                                 installation.Path("form.eml"), installation.Path("next.eml")});
        const auto result = installation.Run(args);
        EXPECT_EQ(result.exitCode, 0) << result.err.substr(0, 2000);
        const size_t left = result.err.find("The message is left as it was");
        if (form.reason.empty()) {
            EXPECT_EQ(left, std::string::npos) << result.err.substr(0, 2000);
        } else {
            EXPECT_NE(result.err.find("The message is left as it was: " + form.reason), std::string::npos)
                << result.err.substr(0, 2000);
        }
        EXPECT_EQ(result.err.find("ended abnormally"), std::string::npos) << result.err.substr(0, 2000);
        const std::vector<std::string> delivered = installation.TakeDelivered();
        ASSERT_EQ(delivered.size(), 2u);
        // The batch's order is the output folder's.
        const bool nextFirst = IsTheSample(delivered[0]);
        ExpectAsForm(form, delivered[nextFirst ? 1 : 0]);
        ExpectFooted(delivered[nextFirst ? 0 : 1], SinkTest::SampleMessage());
    }
}

TEST(RereadAndTotalFormsTest, ServeFootsEachOrPassesItOnWithATrueReasonAndFootsTheNext)
{
    SinkTest::SampleInstallation installation;
    const std::vector<Form> forms = Forms();
    const SinkTest::Served served = SinkTest::ServeEachThenTheSample(installation, forms);
    const std::string& err = served.service.err;
    EXPECT_EQ(served.service.exitCode, 0) << err.substr(0, 2000);
    EXPECT_EQ(err.find("ended abnormally"), std::string::npos) << err.substr(0, 2000);
    ASSERT_EQ(served.received.size(), 2 * forms.size());
    for (size_t i = 0; i < forms.size(); ++i) {
        SCOPED_TRACE(forms[i].what);
        ExpectAsForm(forms[i], served.received[2 * i].data);
        ExpectFooted(served.received[2 * i + 1].data, SinkTest::SampleMessage());
        if (!forms[i].reason.empty()) {
            EXPECT_NE(err.find("The message is left as it was: " + forms[i].reason), std::string::npos)
                << err.substr(0, 2000);
        }
    }
}

}  // namespace
