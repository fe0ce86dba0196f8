#include "processor/COriginalFromHeader.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/CMailMsg.h"

namespace {

TEST(COriginalFromHeaderTest, TakesTheFromFieldOfTheHeaderOnly)
{
    struct Case {
        const char* content;
        const char* value;
    };
    const Case cases[] = {
        {"To: b@x\r\nFrom: Alice <alice@example.com>\r\n\r\nbody\r\n", "Alice <alice@example.com>"},
        // The first line counts as well.
        {"FROM:alice@example.com \r\nTo: b@x\r\n\r\nbody\r\n", "alice@example.com"},
        // Folded: the value keeps its fold.
        {"From: \"Long Name\"\r\n\t<alice@example.com>\r\nTo: b@x\r\n\r\n", "\"Long Name\"\r\n\t<alice@example.com>"},
        // No at sign in the header's From; the body's From lines never count.
        {"From: Alice\r\nTo: b@x\r\n\r\nFrom: mallory@evil.example\r\n", ""},
        {"To: b@x\r\n\r\n> From: mallory@evil.example\r\nFrom: mallory@evil.example\r\n", ""},
        {"Subject: x\nFrom: a@b\n\nbody\n", "a@b"},
        // No empty line: the content is a header.
        {"Subject: x\r\nFrom: a@b", "a@b"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(COriginalFromHeader::FindInContent(c.content, std::char_traits<char>::length(c.content)),
                  CStringA(c.value))
            << c.content;
}

TEST(COriginalFromHeaderTest, ReadsTheMailMessageContent)
{
    CComPtr<IMailMsgProperties> message;
    CMailMsg* object = nullptr;
    ASSERT_EQ(CMailMsg::CreateInstance(&message, &object), S_OK);
    COriginalFromHeader empty(message);
    empty.Find();
    EXPECT_TRUE(empty.GetValue().IsEmpty());

    // A zero byte ends the text.
    object->SetContent(std::string("Subject: a\r\n\0From: a@b\r\n\r\n", 27));
    COriginalFromHeader cut(message);
    cut.Find();
    EXPECT_TRUE(cut.GetValue().IsEmpty());

    object->SetContent("Subject: a\r\nfrom:  Alice <a@b> \r\n\r\n");
    COriginalFromHeader found(message);
    found.Find();
    EXPECT_EQ(found.GetValue(), CStringA("Alice <a@b>"));
}

// Only the header block is read, however long, never the body behind it.
TEST(COriginalFromHeaderTest, ReadsTheHeaderBlockAcrossReadsAndNoFurther)
{
    CComPtr<IMailMsgProperties> message;
    CMailMsg* object = nullptr;
    ASSERT_EQ(CMailMsg::CreateInstance(&message, &object), S_OK);
    const std::string padding = "X-Padding: " + std::string(70 * 1024, 'p') + "\r\n";
    object->SetContent("Subject: a\r\n" + padding + "From: Far <far@b>\r\n\r\nFrom: body@b\r\n");
    COriginalFromHeader far(message);
    far.Find();
    EXPECT_EQ(far.GetValue(), CStringA("Far <far@b>"));

    object->SetContent("Subject: a\r\n" + padding + "\r\nFrom: body@b\r\n" + padding);
    COriginalFromHeader none(message);
    none.Find();
    EXPECT_TRUE(none.GetValue().IsEmpty());
}

}  // namespace
