/*
 * Checks how CMessageCategorizer picks a message's direction from its recipients and its sender.
 * Categorize builds a CMailMsg with an optional X.500 sender address and recipients that may carry
 * a domain and flags. It runs the categorizer with a fresh fake log at level 1 and keeps the
 * joined recipient list for checks. The inputs that steer the result are recipient domains,
 * recipient flags, an empty recipient list, and address patterns read from the machine registry.
 * SetUp points the machine hive at a file in a temporary folder, so registry writes stay within
 * the test, and TearDown detaches it.
 */
#include "processor/CMessageCategorizer.h"

#include <gtest/gtest.h>

#include <optional>

#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "processor/tests/support/FakeProcessorServices.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

using TestSupport::FakeLogFile;

// An unset optional means the property is never written, which differs from writing an empty
// string or zero.
struct Recipient {
    const char* address;
    std::optional<const char*> domain;
    std::optional<DWORD> flags;
};

class CMessageCategorizerTest : public testing::Test {
protected:
    void SetUp() override
    {
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, m_folder.Path("registry.reg"));
    }
    void TearDown() override { Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, ""); }

    // Writes the pattern list into the categorizer's own registry key and value, creating the key
    // if needed.
    void SetExternalAddresses(const char* patterns)
    {
        CRegKey key;
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, CMessageCategorizer::kRegistryKey), ERROR_SUCCESS);
        ASSERT_EQ(key.SetStringValue(CMessageCategorizer::kExternalAddressesValue, patterns), ERROR_SUCCESS);
    }

    // The direction of a message with these recipients and sender.
    int Categorize(std::initializer_list<Recipient> recipients, const char* x500 = "")
    {
        CComPtr<IMailMsgProperties> message;
        CMailMsg* object = nullptr;
        EXPECT_EQ(CMailMsg::CreateInstance(&message, &object), S_OK);
        // An empty x500 leaves the sender property unset rather than storing an empty string.
        if (*x500)
            message->PutStringA(IMMPID_MP_SENDER_ADDRESS_X500, x500);
        for (const Recipient& recipient : recipients) {
            // The returned index is where this recipient's domain and flags are stored.
            const DWORD index = object->AddRecipient(recipient.address);
            if (recipient.domain)
                object->PutStringA(index, IMMPID_RP_DOMAIN, *recipient.domain);
            if (recipient.flags)
                object->PutDWORD(index, IMMPID_RP_RECIPIENT_FLAGS, *recipient.flags);
        }
        // A new log for each call means Logged sees only this run's lines.
        m_log = new FakeLogFile;
        m_log->SetLevel(1);
        CMessageCategorizer categorizer(CComPtr<ILogFile>(m_log.p));
        categorizer.Categorize(message);
        // The recipient list is joined with ';' and saved before the categorizer goes out of
        // scope.
        m_recipients = categorizer.GetRecipients().Join(";");
        return categorizer.GetDirection();
    }

    // Lines are compared whole, so the expected text must equal a logged line exactly.
    bool Logged(const std::string& text) const
    {
        for (const std::string& line : m_log->WrittenTexts())
            if (line == text)
                return true;
        return false;
    }

    TestFolder m_folder;
    CComPtr<FakeLogFile> m_log;
    CStringA m_recipients;
};

constexpr const char* kX500 = "/o=Karvelo/cn=alice";

TEST_F(CMessageCategorizerTest, DirectionFromDomainFlagsAndSender)
{
    struct Case {
        Recipient recipient;
        const char* x500;
        int direction;
    };
    // With a domain the recipient is local: the message is internal if a sender X.500 address is
    // set, incoming if not. Without a domain, no flags or flags 0 or 0x4 make the message outgoing
    // whatever the sender. Flags 0x1000 and 0x200000 leave the choice to the sender, as for a
    // local recipient.
    const Case cases[] = {
        {{"a@example.com", "example.com", std::nullopt}, kX500, CMessageCategorizer::kInternal},
        {{"a@example.com", "example.com", std::nullopt}, "", CMessageCategorizer::kIncoming},
        {{"b@partner.example", std::nullopt, 0u}, kX500, CMessageCategorizer::kOutgoing},
        {{"b@partner.example", std::nullopt, 0u}, "", CMessageCategorizer::kOutgoing},
        // No flags to read counts as external.
        {{"b@partner.example", std::nullopt, std::nullopt}, "", CMessageCategorizer::kOutgoing},
        // Flags of an unresolved recipient do not make the message outgoing.
        {{"ghost@example.com", std::nullopt, 0x1000u}, kX500, CMessageCategorizer::kInternal},
        {{"ghost@example.com", std::nullopt, 0x200000u}, "", CMessageCategorizer::kIncoming},
        {{"b@partner.example", std::nullopt, 0x4u}, kX500, CMessageCategorizer::kOutgoing},
        // An empty domain is no domain.
        {{"b@partner.example", "", 0u}, kX500, CMessageCategorizer::kOutgoing},
    };
    for (const Case& c : cases) {
        // value_or(~0u) prints 4294967295 for a recipient with no flags.
        EXPECT_EQ(Categorize({c.recipient}, c.x500), c.direction)
            << c.recipient.address << " x500='" << c.x500 << "' flags=" << c.recipient.flags.value_or(~0u);
    }
}

TEST_F(CMessageCategorizerTest, EveryRecipientIsExaminedAndListed)
{
    // One external recipient makes the message outgoing although two local ones follow. The
    // recipient with an empty address is skipped and left out of the list, yet still counted among
    // the four.
    EXPECT_EQ(Categorize({{"b@partner.example", std::nullopt, 0u},
                          {"", "example.com", std::nullopt},
                          {"ghost@example.com", std::nullopt, 0x1000u},
                          {"c@example.com", "example.com", std::nullopt}},
                         kX500),
              CMessageCategorizer::kOutgoing);
    EXPECT_EQ(m_recipients, CStringA("b@partner.example;ghost@example.com;c@example.com"));
    EXPECT_TRUE(Logged("Recipient has no address skipping."));
    EXPECT_TRUE(Logged("Checking recipient 'ghost@example.com'. No domain found. External recipient."));
    EXPECT_TRUE(Logged("Checking recipient 'ghost@example.com' Recipient flags '1000'. Recipient unresolved."));
    EXPECT_TRUE(Logged("Checking recipient 'c@example.com'. Domain found 'example.com'. Internal recipient."));
    EXPECT_TRUE(Logged("Checking message recipients. Count: 4"));
}

TEST_F(CMessageCategorizerTest, NoRecipientsLeavesTheSenderToDecide)
{
    // With no recipients the sender alone decides, and the log reports error code 0.
    EXPECT_EQ(Categorize({}, kX500), CMessageCategorizer::kInternal);
    EXPECT_TRUE(Logged("Message has no recipients. Error code: 0"));
    EXPECT_TRUE(m_recipients.IsEmpty());
    EXPECT_EQ(Categorize({}), CMessageCategorizer::kIncoming);
}

TEST_F(CMessageCategorizerTest, RegistryPatternsMakeLocalRecipientsExternal)
{
    EXPECT_EQ(Categorize({{"dave@example.com", "example.com", std::nullopt}}, kX500), CMessageCategorizer::kInternal);
    EXPECT_FALSE(Logged("Checking recipient 'dave@example.com' against external addr. defs"));

    // Blanks are trimmed, and commas, line breaks and semicolons all act as separators, as the
    // normalised form in the log shows.
    SetExternalAddresses(" *@partner.example ,\r\ndave@example.com; ");
    EXPECT_EQ(Categorize({{"dave@example.com", "example.com", std::nullopt}}, kX500), CMessageCategorizer::kOutgoing);
    EXPECT_TRUE(Logged("Found external addresses definition in registry: '*@partner.example;dave@example.com'"));
    EXPECT_TRUE(Logged("Recipient matches external addresses definition."));

    // An address holding ';' is matched part by part and listed whole.
    EXPECT_EQ(Categorize({{"x@example.com; dave@example.com", "example.com", std::nullopt}}, kX500),
              CMessageCategorizer::kOutgoing);
    // The listed recipient stays whole even though its parts were matched one by one.
    EXPECT_EQ(m_recipients, CStringA("x@example.com; dave@example.com"));

    // An empty value turns the patterns off again, so the same recipient is internal once more.
    SetExternalAddresses("");
    EXPECT_EQ(Categorize({{"dave@example.com", "example.com", std::nullopt}}, kX500), CMessageCategorizer::kInternal);
}

// Only 1, 2 and 3 have names; 0 and any other value give "unknown".
TEST(CMessageCategorizerNames, DirectionNames)
{
    EXPECT_EQ(CMessageCategorizer::GetDirectionName(1), CStringA("internal"));
    EXPECT_EQ(CMessageCategorizer::GetDirectionName(2), CStringA("incoming"));
    EXPECT_EQ(CMessageCategorizer::GetDirectionName(3), CStringA("outgoing"));
    EXPECT_EQ(CMessageCategorizer::GetDirectionName(0), CStringA("unknown"));
    EXPECT_EQ(CMessageCategorizer::GetDirectionName(7), CStringA("unknown"));
}

}  // namespace
