/*
 * Tests reading a message's envelope recipients into a vector of addresses. Addresses come back in
 * stored order with case, blanks and duplicates kept, and empty ones are dropped. A null message,
 * or one that offers no recipient interface, makes the constructor throw.
 */
#include <gtest/gtest.h>

#include "base/KvException.h"
#include "message/CMailMsgRecipients.h"
#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/CMailMsg.h"

namespace {

// A mail message that offers no recipient interface.
class PropertiesOnly : public CComObjectRootEx<CComMultiThreadModel>, public IMailMsgProperties {
public:
    // Only IMailMsgProperties is exposed, so a query for any recipient interface fails with
    // E_NOINTERFACE. The constructor reports that as a failure to read recipients.
    KV_COM_INTERFACES(IMailMsgProperties)
    HRESULT PutProperty(DWORD, DWORD, const BYTE*) override { return E_NOTIMPL; }
    HRESULT GetProperty(DWORD, DWORD, DWORD*, BYTE*) override { return E_NOTIMPL; }
    HRESULT Commit(IMailMsgNotify*) override { return E_NOTIMPL; }
    HRESULT GetContentSize(DWORD*, IMailMsgNotify*) override { return E_NOTIMPL; }
    HRESULT SetContentSize(DWORD, IMailMsgNotify*) override { return E_NOTIMPL; }
    HRESULT ReadContent(DWORD, DWORD, DWORD*, BYTE*, IMailMsgNotify*) override { return E_NOTIMPL; }
    HRESULT WriteContent(DWORD, DWORD, DWORD*, const BYTE*, IMailMsgNotify*) override { return E_NOTIMPL; }
    HRESULT PutStringA(DWORD, const char*) override { return E_NOTIMPL; }
    HRESULT GetStringA(DWORD, DWORD, char*) override { return E_NOTIMPL; }
    HRESULT PutDWORD(DWORD, DWORD) override { return E_NOTIMPL; }
    HRESULT GetDWORD(DWORD, DWORD*) override { return E_NOTIMPL; }
};

TEST(CMailMsgRecipientsTest, AddressesAsStored)
{
    CComPtr<IMailMsgProperties> message;
    CMailMsg* object = nullptr;
    ASSERT_EQ(CMailMsg::CreateInstance(&message, &object), S_OK);
    object->AddRecipient("Bob@Example.org ");
    object->AddRecipient("");
    object->AddRecipient("bob@example.org");
    object->AddRecipient("Bob@Example.org ");
    const CMailMsgRecipients recipients(message);
    // Only the empty address is skipped. The trailing blank and the repeated address stay, so
    // three of the four remain.
    EXPECT_EQ(recipients, (std::vector<CStringA>{"Bob@Example.org ", "bob@example.org", "Bob@Example.org "}));
}

TEST(CMailMsgRecipientsTest, NoAddressesNoError)
{
    CComPtr<IMailMsgProperties> message;
    CMailMsg* object = nullptr;
    ASSERT_EQ(CMailMsg::CreateInstance(&message, &object), S_OK);
    EXPECT_TRUE(CMailMsgRecipients(message).empty());
    object->AddRecipient("");
    object->AddRecipient("");
    // A message whose only addresses are empty gives an empty list, not an exception.
    EXPECT_TRUE(CMailMsgRecipients(message).empty());
}

TEST(CMailMsgRecipientsTest, Failures)
{
    try {
        // A null message is rejected by the constructor itself, before any interface is queried.
        CMailMsgRecipients recipients(nullptr);
        FAIL() << "no exception";
    } catch (const Error::KvExceptionText& e) {
        EXPECT_EQ(e.GetErrorText(), CStringA("Invalid parameter in CMailMsgRecipients::CMailMsgRecipients: pMailMsg"));
        // The parameter error carries no source line, so GetLine is 0.
        EXPECT_EQ(e.GetLine(), 0);
    }
    CComObject<PropertiesOnly>* object = nullptr;
    CComObject<PropertiesOnly>::CreateInstance(&object);
    CComPtr<IMailMsgProperties> message(object);
    try {
        CMailMsgRecipients recipients(message);
        FAIL() << "no exception";
    } catch (const Error::KvExceptionCommon& e) {
        EXPECT_EQ(e.GetMessage(), CStringA("Failed to read message recipients."));
        // The failed query's HRESULT becomes the exception's code, under a fixed message.
        EXPECT_EQ(e.GetCode(), E_NOINTERFACE);
    }
}

}  // namespace
