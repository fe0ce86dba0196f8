#include <gtest/gtest.h>

#include "message/CInetMailHeader.h"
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
        for (const CStringA& line : field->m_lines)
            text += "[" + line.str() + "]";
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

TEST(CInetMailHeaderTest, FindField)
{
    const CRefCountPtr<CInetMailHeader> header =
        HeaderOf("Received: first\r\nSubject: s\r\nReceived: second\r\nTo : spaced\r\n\r\n");
    ASSERT_TRUE(header->FindField("subject"));
    EXPECT_EQ(header->FindField("SUBJECT")->GetName(), CStringA("Subject"));
    EXPECT_EQ(header->FindField("received")->m_lines.front(), CStringA("first"));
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
