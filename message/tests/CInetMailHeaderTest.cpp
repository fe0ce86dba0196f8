#include <gtest/gtest.h>

#include "message/CInetMailHeader.h"
#include "base/tests/support/HeapPeak.h"
#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "platform/smtpsvc/tests/support/ForwardingMailMsg.h"

namespace {

// Our mail message shares its content; one of another service is read.
CRefCountPtr<CInetMailHeader> HeaderOf(const std::string& content, bool shared = true)
{
    CComPtr<IMailMsgProperties> message;
    CMailMsg* object = nullptr;
    CMailMsg::CreateInstance(&message, &object);
    object->SetContent(content);
    UnsharedMailMsg unshared(message);
    CRefCountPtr<CInetMailHeader> header = new CInetMailHeader();
    header->LoadFromMailMsg(shared ? message.p : &unshared);
    return header;
}

std::vector<std::string> Describe(const CInetMailHeader& header)
{
    std::vector<std::string> fields;
    for (const auto& field : header.GetFields()) {
        std::string text = field->GetName().str() + "=";
        field->ForEachLine([&text](std::string_view line) { text += "[" + std::string(line) + "]"; });
        fields.push_back(text);
    }
    return fields;
}

TEST(CInetMailHeaderTest, Parsing)
{
    const struct {
        std::string content;
        std::vector<std::string> fields;
        std::string text;
    } cases[] = {
        {"Subject: Hello\r\n\tworld\r\n\r\nbody", {"Subject=[Hello][world]"}, "Subject: Hello\r\n\tworld\r\n"},
        {"X-Empty:\r\nTo: a@b.c\r\n\r\n", {"X-Empty=[]", "To=[a@b.c]"}, "X-Empty: \r\nTo: a@b.c\r\n"},
        // A line without a colon between a field and its continuation is skipped.
        {"To: a,\r\nnot a field\r\n  b\r\n\r\n", {"To=[a,][b]"}, "To: a,\r\n\tb\r\n"},
        // A first line that starts with a blank is a field line; runs of CR and LF are one break.
        {" Lead: x\r\r\n\nNext:y \r\n\r\n", {" Lead=[x]", "Next=[y]"}, " Lead: x\r\nNext: y\r\n"},
        {"Received: one\r\nReceived: two\r\n\r\n", {"Received=[one]", "Received=[two]"},
         "Received: one\r\nReceived: two\r\n"},
        {":no name\r\nA: 1\r\n\r\n", {"A=[1]"}, "A: 1\r\n"},
        // No empty line, no header; an empty content neither.
        {"Subject: x\r\n", {}, ""},
        {"", {}, ""},
        // The header ends early at a zero byte.
        {std::string("A: 1\r\nB: 2\0\r\nC: 3\r\n\r\n", 21), {"A=[1]", "B=[2]"}, "A: 1\r\nB: 2\r\n"},
        // A long header whose empty line straddles the first 64 KiB.
        {"X-Long: " + std::string(65526, 'a') + "\r\n\r\nbody", {"X-Long=[" + std::string(65526, 'a') + "]"},
         "X-Long: " + std::string(65526, 'a') + "\r\n"},
    };
    for (const bool shared : {true, false})
        for (const auto& c : cases) {
            const CRefCountPtr<CInetMailHeader> header = HeaderOf(c.content, shared);
            EXPECT_EQ(Describe(*header), c.fields) << c.content << (shared ? " (shared)" : " (read)");
            EXPECT_EQ(header->GetText().str(), c.text) << c.content << (shared ? " (shared)" : " (read)");
        }
}

// A header of megabytes of short lines, folded in every way: reading it
// costs a small part of its bytes (neither an object nor a copy per line), and
// it is read whole.
TEST(CInetMailHeaderTest, ManyLinesCostNoObjectEach)
{
    if (!HeapPeak::Available())
        GTEST_SKIP() << "the heap is counted in a sanitizer build";
    constexpr size_t kSize = 2 << 20;
    const struct {
        const char* what;
        std::string line;
        size_t valueLines;  // of X-Folded, for each line written
    } forms[] = {
        {"blank continuation lines, CR LF", " \r\n", 1},
        {"blank continuation lines, bare CR", " \r", 1},
        {"blank continuation lines, bare LF", " \n", 1},
        {"TAB-only continuation lines", "\t\r\n", 1},
        {"white-space-only continuation lines", " \t \t\r\n", 1},
        {"short continuation lines", "\ta\r\n", 1},
        {"continuation lines with mixed ends", " \r \n \r\n", 3},
        {"lines that are no field", "x\r", 0},
        {"fields of one line each", "A:\r\n", 0},
    };
    for (const auto& form : forms) {
        SCOPED_TRACE(form.what);
        const size_t count = kSize / form.line.size();
        std::string written = form.line;
        while (written.size() < count * form.line.size())
            written += written.substr(0, std::min(written.size(), count * form.line.size() - written.size()));
        const std::string content = "X-Folded: v\r\n" + written + "To: bob@example.org\r\n\r\nbody\r\n";

        CComPtr<IMailMsgProperties> message;
        CMailMsg* object = nullptr;
        CMailMsg::CreateInstance(&message, &object);
        object->SetContent(content);
        const CRefCountPtr<CInetMailHeader> header = new CInetMailHeader();
        size_t peak = 0;
        HeapPeak::Start();
        header->LoadFromMailMsg(message);
        peak = HeapPeak::PeakAboveStart();
        // One object for each field (of at most 10,000), none for a line.
        EXPECT_LT(peak, content.size() / 8 + header->GetFields().size() * 256) << "bytes live at the peak";

        const CRefCountPtr<CInetMailHeaderValue> folded = header->FindField("X-Folded");
        ASSERT_TRUE(folded);
        size_t lines = 0;
        folded->ForEachLine([&lines](std::string_view) { ++lines; });
        EXPECT_EQ(lines, 1 + count * form.valueLines);
        if (form.line == "A:\r\n") {
            EXPECT_EQ(header->GetFields().size(), 10000u) << "the fields past the limit are not held";
        } else {
            ASSERT_TRUE(header->FindField("To"));
            EXPECT_EQ(header->FindField("To")->GetValue(), CStringA("bob@example.org"));
        }
    }
}

TEST(CInetMailHeaderTest, FindField)
{
    const CRefCountPtr<CInetMailHeader> header =
        HeaderOf("Received: first\r\nSubject: s\r\nReceived: second\r\nTo : spaced\r\n\r\n");
    ASSERT_TRUE(header->FindField("subject"));
    EXPECT_EQ(header->FindField("SUBJECT")->GetName(), CStringA("Subject"));
    EXPECT_EQ(header->FindField("received")->GetValue(), CStringA("first"));
    EXPECT_FALSE(header->FindField("To"));
    EXPECT_TRUE(header->FindField("To "));
    EXPECT_FALSE(header->FindField("Cc"));
}

TEST(CInetMailHeaderTest, NullMessageGivesEmptyHeader)
{
    CInetMailHeader header;
    header.LoadFromMailMsg(nullptr);
    EXPECT_TRUE(header.GetFields().empty());
}

TEST(CInetMailHeaderValueTest, Text)
{
    CInetMailHeaderValue to("To");
    EXPECT_EQ(to.GetText(), CStringA("To:\r\n"));
    to.AddLine("  first@example.com, ");
    to.AddLine("second@example.com");
    EXPECT_EQ(to.GetText(), CStringA("To: first@example.com,\r\n\tsecond@example.com\r\n"));
}

}  // namespace
