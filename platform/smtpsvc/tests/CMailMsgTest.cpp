/*
 * Tests CMailMsg through its interfaces and through the object itself. SetUp gives each test a
 * fresh message. Failed reads must leave output buffers untouched, recipient properties stay with
 * their index, and content reads, writes and resizes behave at and past the end. A content buffer
 * given out or taken in is shared, and later writes go to a copy.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/CMailMsg.h"

namespace {

class CMailMsgTest : public testing::Test {
protected:
    void SetUp() override
    {
        // CreateInstance fills both the interface and the raw object pointer. The raw pointer
        // reaches calls the interfaces lack, such as AddRecipient, SetContent and GetCommitCount.
        ASSERT_EQ(CMailMsg::CreateInstance(&m_message, &m_object), S_OK);
        // The recipients interface is queried from the same message, so recipients added through
        // m_object show up here.
        ASSERT_EQ(m_message.QueryInterface(&m_recipients), S_OK);
    }

    CComPtr<IMailMsgProperties> m_message;
    CComPtr<IMailMsgRecipients> m_recipients;
    CMailMsg* m_object = nullptr;
};

TEST_F(CMailMsgTest, FailedStringReadsLeaveTheBufferUntouched)
{
    char buffer[8];
    // Filling with 'x' makes any byte a failed read writes visible.
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(m_message->GetStringA(IMMPID_MP_SENDER_ADDRESS_SMTP, sizeof buffer, buffer), MAILMSG_E_PROPNOTFOUND);
    EXPECT_EQ(std::string(buffer, sizeof buffer), "xxxxxxxx");

    ASSERT_EQ(m_message->PutStringA(IMMPID_MP_SENDER_ADDRESS_SMTP, "a@b.cd"), S_OK);
    // Seven bytes with the terminator: six is too small, seven fits exactly.
    EXPECT_EQ(m_message->GetStringA(IMMPID_MP_SENDER_ADDRESS_SMTP, 6, buffer),
              HRESULT_FROM_WIN32(ERROR_INSUFFICIENT_BUFFER));
    EXPECT_EQ(std::string(buffer, sizeof buffer), "xxxxxxxx");
    EXPECT_EQ(m_message->GetStringA(IMMPID_MP_SENDER_ADDRESS_SMTP, 7, buffer), S_OK);
    EXPECT_EQ(std::string(buffer, 8), std::string("a@b.cd\0x", 8));
}

TEST_F(CMailMsgTest, DwordProperties)
{
    DWORD value = 77;
    // Nothing is stored yet, so the read fails and value keeps 77.
    EXPECT_EQ(m_message->GetDWORD(0xB7C8, &value), MAILMSG_E_PROPNOTFOUND);
    EXPECT_EQ(value, 77u);
    ASSERT_EQ(m_message->PutDWORD(0xB7C8, 0xB7C8), S_OK);
    EXPECT_EQ(m_message->GetDWORD(0xB7C8, &value), S_OK);
    EXPECT_EQ(value, 0xB7C8u);
    // A string property is no DWORD.
    m_message->PutStringA(IMMPID_MP_RFC822_MSG_SUBJECT, "Hi");
    // Reading a string property as a DWORD fails and value keeps the 0xB7C8 from the earlier read.
    EXPECT_FALSE(SUCCEEDED(m_message->GetDWORD(IMMPID_MP_RFC822_MSG_SUBJECT, &value)));
    EXPECT_EQ(value, 0xB7C8u);
}

TEST_F(CMailMsgTest, RecipientProperties)
{
    DWORD count = 9;
    ASSERT_EQ(m_recipients->Count(&count), S_OK);
    EXPECT_EQ(count, 0u);
    // AddRecipient returns the new recipient's index, 0 then 1, and keeps the address with its
    // case.
    EXPECT_EQ(m_object->AddRecipient("Bob@Example.org"), 0u);
    EXPECT_EQ(m_object->AddRecipient("carol@example.net"), 1u);
    m_recipients->PutStringA(1, IMMPID_RP_DOMAIN, "example.net");
    m_recipients->PutDWORD(1, IMMPID_RP_RECIPIENT_FLAGS, 0x1000);
    ASSERT_EQ(m_recipients->Count(&count), S_OK);
    EXPECT_EQ(count, 2u);

    char buffer[256] = {};
    EXPECT_EQ(m_recipients->GetStringA(0, IMMPID_RP_ADDRESS_SMTP, 255, buffer), S_OK);
    EXPECT_STREQ(buffer, "Bob@Example.org");
    std::strcpy(buffer, "kept");
    // Recipient 0 never got a domain, so this is not found and buffer keeps "kept".
    EXPECT_EQ(m_recipients->GetStringA(0, IMMPID_RP_DOMAIN, 255, buffer), MAILMSG_E_PROPNOTFOUND);
    EXPECT_STREQ(buffer, "kept");
    EXPECT_EQ(m_recipients->GetStringA(1, IMMPID_RP_DOMAIN, 255, buffer), S_OK);
    EXPECT_STREQ(buffer, "example.net");
    DWORD flags = 0;
    EXPECT_EQ(m_recipients->GetDWORD(1, IMMPID_RP_RECIPIENT_FLAGS, &flags), S_OK);
    EXPECT_EQ(flags, 0x1000u);
    // Index 2 is past the two recipients, which gives E_INVALIDARG rather than not found.
    EXPECT_EQ(m_recipients->GetStringA(2, IMMPID_RP_ADDRESS_SMTP, 255, buffer), E_INVALIDARG);
}

TEST_F(CMailMsgTest, ContentReadWriteAndSize)
{
    m_object->SetContent("Subject: x\r\n\r\nbody");
    DWORD size = 0;
    ASSERT_EQ(m_message->GetContentSize(&size), S_OK);
    // "Subject: x\r\n\r\n" is 14 bytes and "body" 4, so 18.
    EXPECT_EQ(size, 18u);

    BYTE buffer[32] = {};
    DWORD read = 0;
    // Asking for 32 bytes from offset 14 returns only the 4 that remain.
    ASSERT_EQ(m_message->ReadContent(14, 32, &read, buffer), S_OK);
    EXPECT_EQ(read, 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), read), "body");
    // An offset equal to the size reads nothing and succeeds; one byte past it fails.
    EXPECT_EQ(m_message->ReadContent(18, 4, &read, buffer), S_OK);
    EXPECT_EQ(read, 0u);
    EXPECT_FALSE(SUCCEEDED(m_message->ReadContent(19, 4, &read, buffer)));

    // Writing past the end grows the content; SetContentSize cuts it.
    DWORD written = 0;
    const BYTE tail[] = {'!', '!'};
    // Offset 20 is two past the end at 18, so bytes 18 and 19 become zero and the size becomes 22.
    ASSERT_EQ(m_message->WriteContent(20, 2, &written, tail), S_OK);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(m_object->GetContent(), std::string("Subject: x\r\n\r\nbody\0\0!!", 22));
    ASSERT_EQ(m_message->SetContentSize(14), S_OK);
    EXPECT_EQ(m_object->GetContent(), "Subject: x\r\n\r\n");

    // Only Commit raises the count; content changes alone do not.
    EXPECT_EQ(m_object->GetCommitCount(), 0);
    EXPECT_EQ(m_message->Commit(), S_OK);
    EXPECT_EQ(m_object->GetCommitCount(), 1);
}

// The content is handed over whole without a copy, both ways; a buffer
// handed out or taken in is never written into: a write changes a copy.
TEST_F(CMailMsgTest, ContentBufferIsSharedAndNeverChangedOnceShared)
{
    CComPtr<IContentBuffer> buffer;
    ASSERT_EQ(m_message.QueryInterface(&buffer), S_OK);
    m_object->SetContent("Subject: x\r\n\r\nbody");
    SharedBytes first, again;
    ASSERT_EQ(buffer->GetContentBuffer(&first), S_OK);
    ASSERT_EQ(buffer->GetContentBuffer(&again), S_OK);
    // Both calls hand out the same shared buffer, not copies.
    EXPECT_EQ(first, again);
    DWORD written = 0;
    const BYTE capital[] = {'B'};
    // After sharing, the write goes to a new copy, so *first still reads "body".
    ASSERT_EQ(m_message->WriteContent(14, 1, &written, capital), S_OK);
    EXPECT_EQ(*first, "Subject: x\r\n\r\nbody");
    EXPECT_EQ(m_object->GetContent(), "Subject: x\r\n\r\nBody");

    const SharedBytes replacement = std::make_shared<const std::string>("Subject: y\r\n\r\n");
    ASSERT_EQ(buffer->SetContentBuffer(replacement), S_OK);
    ASSERT_EQ(buffer->GetContentBuffer(&again), S_OK);
    EXPECT_EQ(again, replacement);
    DWORD size = 0;
    ASSERT_EQ(m_message->GetContentSize(&size), S_OK);
    EXPECT_EQ(size, 14u);
    // Cutting to 9 bytes changes only the message's content, not the caller's replacement.
    ASSERT_EQ(m_message->SetContentSize(9), S_OK);
    EXPECT_EQ(*replacement, "Subject: y\r\n\r\n");
    EXPECT_EQ(m_object->GetContent(), "Subject: ");
    EXPECT_EQ(buffer->SetContentBuffer(nullptr), E_POINTER);
}

}  // namespace
