#include "processor/COriginalFromHeader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "platform/smtpsvc/tests/support/ForwardingMailMsg.h"

namespace {

TEST(COriginalFromHeaderTest, TakesTheFromFieldOfTheHeaderOnly)
{
    struct Case {
        const char* content;
        const char* value;  // null: no From field
    };
    const Case cases[] = {
        {"To: b@x\r\nFrom: Alice <alice@example.com>\r\n\r\nbody\r\n", "Alice <alice@example.com>"},
        // The first line counts as well.
        {"FROM:alice@example.com \r\nTo: b@x\r\n\r\nbody\r\n", "alice@example.com"},
        // Folded: the value keeps its fold.
        {"From: \"Long Name\"\r\n\t<alice@example.com>\r\nTo: b@x\r\n\r\n", "\"Long Name\"\r\n\t<alice@example.com>"},
        // The first From field, with or without an at sign; the body's From
        // lines never count.
        {"From: Alice\r\nTo: b@x\r\nFrom: Eve <eve@evil.example>\r\n\r\nFrom: mallory@evil.example\r\n", "Alice"},
        {"To: b@x\r\n\r\n> From: mallory@evil.example\r\nFrom: mallory@evil.example\r\n", nullptr},
        {"From:\r\nTo: b@x\r\n\r\n", ""},
        {"Subject: x\nFrom: a@b\n\nbody\n", "a@b"},
        // No empty line: the content is a header.
        {"Subject: x\r\nFrom: a@b", "a@b"},
        {"", nullptr},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COriginalFromHeader::FindInContent(c.content, std::char_traits<char>::length(c.content)),
                  c.value ? std::optional<CStringA>(c.value) : std::nullopt)
            << c.content;
}

// Our mail message shares its content; one of another service is read.
class COriginalFromHeaderMessageTest : public testing::TestWithParam<bool> {
protected:
    void SetUp() override { ASSERT_EQ(CMailMsg::CreateInstance(&m_message, &m_object), S_OK); }

    CStringA Find()
    {
        UnsharedMailMsg unshared(m_message);
        COriginalFromHeader original(GetParam() ? m_message.p : &unshared);
        original.Find();
        return original.GetValue();
    }

    CComPtr<IMailMsgProperties> m_message;
    CMailMsg* m_object = nullptr;
};

TEST_P(COriginalFromHeaderMessageTest, ReadsTheMailMessageContent)
{
    EXPECT_TRUE(Find().IsEmpty());

    // A zero byte ends the text.
    m_object->SetContent(std::string("Subject: a\r\n\0From: a@b\r\n\r\n", 27));
    EXPECT_TRUE(Find().IsEmpty());

    m_object->SetContent("Subject: a\r\nfrom:  Alice <a@b> \r\n\r\n");
    EXPECT_EQ(Find(), CStringA("Alice <a@b>"));
}

// Only the header block is read, however long, never the body behind it.
TEST_P(COriginalFromHeaderMessageTest, ReadsTheHeaderBlockAcrossReadsAndNoFurther)
{
    const std::string padding = "X-Padding: " + std::string(70 * 1024, 'p') + "\r\n";
    m_object->SetContent("Subject: a\r\n" + padding + "From: Far <far@b>\r\n\r\nFrom: body@b\r\n");
    EXPECT_EQ(Find(), CStringA("Far <far@b>"));

    m_object->SetContent("Subject: a\r\n" + padding + "\r\nFrom: body@b\r\n" + padding);
    EXPECT_TRUE(Find().IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(SharedOrRead, COriginalFromHeaderMessageTest, testing::Bool(),
                         [](const testing::TestParamInfo<bool>& info) { return info.param ? "Shared" : "Read"; });

}  // namespace
