/*
 * Checks how message bytes are brought to CR LF line ends and back, how envelope text becomes a
 * MailMsgEnvelope, and how a message object is built from content or from files. The helpers read
 * content, message strings and recipient strings back through the message's own interfaces, so
 * each test checks what a caller of the loaded message would see. In the loader tests the envelope
 * is parsed first and then handed to CreateMailMsg or LoadMailMsgFromFile together with the
 * content.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/com/ComPtr.h"
#include "platform/smtpsvc/CMailMsg.h"
#include "platform/smtpsvc/MailMsgLoader.h"

namespace {

// Asks for the content size first, then reads that many bytes from offset 0. Neither call's result
// is checked, so a size left at 0 yields an empty string.
std::string Content(IMailMsgProperties* message)
{
    DWORD size = 0;
    message->GetContentSize(&size);
    std::string bytes(size, '\0');
    DWORD read = 0;
    message->ReadContent(0, size, &read, reinterpret_cast<BYTE*>(bytes.data()));
    return bytes;
}

// The zeroed 1024-byte buffer ends the result at its first zero byte, so a property the call never
// writes reads as "".
std::string StringProperty(IMailMsgProperties* message, DWORD id)
{
    char buffer[1024] = {};
    message->GetStringA(id, 1024, buffer);
    return buffer;
}

// Reads at most 255 characters into a 256-byte zeroed buffer, so the last byte always stays a
// terminator.
std::string RecipientString(IMailMsgProperties* message, DWORD index, DWORD id)
{
    CComPtr<IMailMsgRecipients> recipients;
    message->QueryInterface(IID_IMailMsgRecipients, reinterpret_cast<void**>(&recipients));
    char buffer[256] = {};
    recipients->GetStringA(index, id, 255, buffer);
    return buffer;
}

TEST(MailMsgLoaderTest, LineEndsBecomeCrLf)
{
    // Only a bare LF gains a CR: "a\nb\r\nc\n\n" becomes "a\r\nb\r\nc\r\n\r\n". An existing CR LF
    // pair and a lone CR are left as they are.
    EXPECT_EQ(Platform::ToCrLfLineEnds("a\nb\r\nc\n\n"), "a\r\nb\r\nc\r\n\r\n");
    EXPECT_EQ(Platform::ToCrLfLineEnds("\n"), "\r\n");
    EXPECT_EQ(Platform::ToCrLfLineEnds("x\ry"), "x\ry");
    // Network form already: a binary body keeps its bytes.
    static constexpr char kBinary[] = "To: a@b.c\r\n\r\n\x78\x9f\n.\r\n\0\n";
    // Subtracting 1 from sizeof drops only the literal's own terminator, so the embedded zero byte
    // and the LFs with no CR before them stay in the input that must come back unchanged.
    const std::string binary(kBinary, sizeof kBinary - 1);
    EXPECT_EQ(Platform::ToCrLfLineEnds(binary), binary);
}

// Shared content is converted once, into a buffer of its own size however
// short its lines, and the bytes as they came are let go: the two are
// never held while the message is processed.
TEST(MailMsgLoaderTest, SharedContentWithBareLfsIsReplacedByItsCrLfForm)
{
    std::string lines;
    // 100000 lines of "a\n" grow to 3 bytes each, 300000 in all.
    for (int i = 0; i < 100000; ++i)
        lines += "a\n";
    SharedBytes content = std::make_shared<const std::string>(lines);
    // The weak pointer expiring after the call shows that the conversion kept no owner of the
    // original buffer.
    const std::weak_ptr<const std::string> asItCame = content;
    const SharedBytes converted = Platform::ToCrLfLineEnds(std::move(content));
    EXPECT_TRUE(asItCame.expired());
    ASSERT_EQ(converted->size(), 3 * 100000u);
    // Capacity equal to size shows the output was sized once rather than grown as it was filled.
    EXPECT_EQ(converted->capacity(), converted->size());
    EXPECT_EQ(converted->substr(0, 6), "a\r\na\r\n");
    // In network form already: the same buffer.
    EXPECT_EQ(Platform::ToCrLfLineEnds(SharedBytes(converted)), converted);
}

// What goes out unchanged is made again from the CR LF copy, byte for byte.
TEST(MailMsgLoaderTest, TheBytesAsTheyCameAreMadeAgainFromTheCrLfCopy)
{
    for (const std::string text : {"a\nb\n\nc", "a\nb\r\nc\r\n\n\r\r\n\rd\n", "\n\r\n\n", "a\r\nb\n"}) {
        SCOPED_TRACE(text);
        Cdo::CrLfUndo undo;
        // The undo record says whether anything changed, and UndoLfToCrLf must rebuild the exact
        // input even where CR LF pairs, lone CRs and "\r\r\n" are mixed.
        const SharedBytes converted = Platform::ToCrLfLineEnds(std::make_shared<const std::string>(text), &undo);
        EXPECT_EQ(undo.changed, *converted != text);
        const std::string asItCame = Cdo::UndoLfToCrLf(*converted, undo);
        EXPECT_EQ(asItCame, text);
    }
}

TEST(MailMsgLoaderTest, EnvelopeText)
{
    MailMsgEnvelope envelope;
    std::string error;
    // The cases accept a '#' line, spaces around '=', either line end, a key in another case
    // ("senderx500") and hex Flags. Domain and Flags apply to the most recent Recipient.
    ASSERT_TRUE(Platform::ParseMailMsgEnvelope("# test\n"
                                               "Sender = anna@example.com\r\n"
                                               "senderx500=/o=Example/cn=anna\n"
                                               "Status=2\n"
                                               "Recipient=bob@example.org\n"
                                               "Domain=example.org\n"
                                               "Recipient=eve@elsewhere.net\n"
                                               "Flags=0x1000\n",
                                               envelope, error))
        << error;
    EXPECT_EQ(envelope.senderSmtp, CStringA("anna@example.com"));
    EXPECT_EQ(envelope.senderX500, CStringA("/o=Example/cn=anna"));
    EXPECT_EQ(envelope.status, 2u);
    EXPECT_FALSE(envelope.messageClass);
    ASSERT_EQ(envelope.recipients.size(), 2u);
    EXPECT_EQ(envelope.recipients[0].domain, CStringA("example.org"));
    EXPECT_FALSE(envelope.recipients[0].flags);
    EXPECT_EQ(envelope.recipients[1].flags, 0x1000u);

    const struct {
        const char* text;
        const char* error;
    } bad[] = {
        {"Sender", "line 1: no '='"},
        {"Domain=x", "line 1: Domain before any Recipient"},
        {"\nStatus=two", "line 2: not a number"},
        {"Colour=red", "line 1: unknown key"},
    };
    for (const auto& c : bad) {
        EXPECT_FALSE(Platform::ParseMailMsgEnvelope(c.text, envelope, error)) << c.text;
        EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    }
}

// Without a subject in the envelope, the message's property is its header's
// first Subject field: unfolded, trimmed, up to a zero byte.
TEST(MailMsgLoaderTest, SubjectFromTheHeader)
{
    const struct {
        std::string content;
        std::string subject;
        bool found;
    } cases[] = {
        {"Subject:  Plain  \r\n\r\nbody\r\n", "Plain", true},
        {"To: b@x\r\nsubject: Folded\r\n once\r\n\ttwice \r\nX: y\r\n\r\n", "Folded once\ttwice", true},
        {"Subject: First\r\nSubject: Second\r\n\r\n", "First", true},
        {std::string("Subject: cut\0here\r\n\r\n", 22), "cut", true},
        {"Subject:\r\n\r\n", "", true},
        // Only the header counts.
        {"To: b@x\r\n\r\nSubject: in the body\r\n", "", false},
    };
    for (const auto& c : cases) {
        CComPtr<IMailMsgProperties> message;
        ASSERT_EQ(Platform::CreateMailMsg(std::string_view(c.content), MailMsgEnvelope(), &message), S_OK);
        char buffer[64] = {};
        const HRESULT hr = message->GetStringA(IMMPID_MP_RFC822_MSG_SUBJECT, sizeof buffer, buffer);
        EXPECT_EQ(SUCCEEDED(hr), c.found) << c.content;
        EXPECT_EQ(std::string(buffer), c.subject) << c.content;
        DWORD length = 0;
        if (c.found) {
            // A zero-size query with no buffer reports the length with its terminator, 6 for
            // "Plain".
            message->GetProperty(IMMPID_MP_RFC822_MSG_SUBJECT, 0, &length, nullptr);
            EXPECT_EQ(length, c.subject.size() + 1) << c.content;  // with its terminator
        }
    }
}

TEST(MailMsgLoaderTest, MessageFromFileAndEnvelope)
{
    const std::string data = std::string(KV_TEST_SOURCE_DIR) + "/data/";
    MailMsgEnvelope envelope;
    std::string error;
    ASSERT_TRUE(Platform::ReadMailMsgEnvelopeFile((data + "lf-message.env").c_str(), envelope, error)) << error;
    CComPtr<IMailMsgProperties> message;
    ASSERT_EQ(Platform::LoadMailMsgFromFile((data + "lf-message.eml").c_str(), envelope, &message), S_OK);

    const std::string content = Content(message);
    EXPECT_NE(content.find(" for the board\r\nDate:"), std::string::npos);
    EXPECT_NE(content.find("\r\n\r\nHello Bob,\r\nsee you.\r\n"), std::string::npos);
    // Every LF in the loaded content must follow a CR, which shows the file's bare LFs were
    // converted.
    for (size_t i = content.find('\n'); i != std::string::npos; i = content.find('\n', i + 1))
        EXPECT_EQ(content[i - 1], '\r');

    EXPECT_EQ(StringProperty(message, IMMPID_MP_SENDER_ADDRESS_SMTP), "anna@example.com");
    EXPECT_EQ(StringProperty(message, IMMPID_MP_SENDER_ADDRESS_X500), "/o=Example/ou=Admin/cn=Recipients/cn=anna");
    EXPECT_EQ(StringProperty(message, IMMPID_MP_RFC822_MSG_SUBJECT), "Quarterly report for the board");
    DWORD size = 0;
    // The size hint equals the content as converted, not the file's size.
    EXPECT_EQ(message->GetDWORD(IMMPID_MP_MSG_SIZE_HINT, &size), S_OK);
    EXPECT_EQ(size, content.size());
    // The 7 set beforehand shows that a missing property leaves the output untouched.
    DWORD status = 7;
    EXPECT_EQ(message->GetDWORD(IMMPID_MP_MESSAGE_STATUS, &status), MAILMSG_E_PROPNOTFOUND);
    EXPECT_EQ(status, 7u);
    EXPECT_EQ(RecipientString(message, 0, IMMPID_RP_ADDRESS_SMTP), "bob@example.org");
    // The address comes back with its letter case as written.
    EXPECT_EQ(RecipientString(message, 1, IMMPID_RP_ADDRESS_SMTP), "Eve@Elsewhere.net");
    EXPECT_EQ(RecipientString(message, 0, IMMPID_RP_DOMAIN), "example.org");

    // A missing file gives HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), and the out pointer stays
    // null.
    CComPtr<IMailMsgProperties> missing;
    EXPECT_EQ(Platform::LoadMailMsgFromFile((data + "no-such.eml").c_str(), envelope, &missing),
              HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_FALSE(missing);
}

}  // namespace
