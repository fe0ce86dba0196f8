// The checks of the processor that decide whether and how a message is
// processed: its own resubmitted copies, signed or encrypted content, TNEF
// content and the special message classes.
#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/CResubmissionToken.h"
#include "platform/com/ComError.h"
#include "platform/win32/CodePage.h"
#include "processor/CPostCategorizeProc.h"

namespace {

constexpr const char* kSource = "PostCategorizeProc";

CStringA LowerAnsi(std::u16string_view text)
{
    CStringA narrow(Platform::ToNarrow(text, CP_ACP));
    narrow.MakeLower();
    return narrow;
}

CStringA MediaTypeOf(IBodyPart* part)
{
    CComBSTR mediaType;
    Com::ThrowIfFailed(part->get_ContentMediaType(&mediaType), part, IID_IBodyPart);
    return LowerAnsi(mediaType.View());
}

// The part's Content-Type field, lower-cased; empty when it cannot be read.
CStringA ContentTypeFieldOf(IBodyPart* part)
{
    CComPtr<Fields> fields;
    if (FAILED(part->get_Fields(&fields)) || !fields)
        return CStringA();
    CComPtr<Field> field;
    if (FAILED(fields->get_Item(CComVariant(u"urn:schemas:mailheader:content-type"), &field)) || !field)
        return CStringA();
    CComVariant value;
    if (FAILED(field->get_Value(&value)) || value.vt != VT_BSTR)
        return CStringA();
    return LowerAnsi(std::u16string_view(value.bstrVal ? value.bstrVal : u"", SysStringLen(value.bstrVal)));
}

// "Message is signed. Skipping." or "...encrypted..." when the part is
// signed or encrypted; null otherwise. A footer would break the signature,
// and an encrypted or opaque-signed part has no body to put one in.
const char* SignedOrEncryptedLine(IBodyPart* part)
{
    const CStringA mediaType = MediaTypeOf(part);
    if (mediaType.Find("multipart/signed") >= 0)
        return "Message is signed. Skipping.";
    if (mediaType.Find("multipart/encrypted") >= 0)
        return "Message is encrypted. Skipping.";
    if (mediaType.Find("application/pkcs7-mime") >= 0 || mediaType.Find("application/x-pkcs7-mime") >= 0)
        return ContentTypeFieldOf(part).Find("signed-data") >= 0 ? "Message is signed. Skipping."
                                                                 : "Message is encrypted. Skipping.";
    return nullptr;
}

}  // namespace

bool CPostCategorizeProc::IsResubmittedMessage(IMailMsgProperties*, const CInetMailHeader& header)
{
    m_untrustedMarker = false;
    const CRefCountPtr<CInetMailHeaderValue> marker = header.FindField(CResubmissionToken::kHeaderName);
    if (!marker)
        return false;
    // Only the value this installation made for this Message-ID counts; a
    // copy carrying it passes on as it is. Any other value is no marker:
    // the message is processed (and delivered) like any other.
    try {
        const CRefCountPtr<CInetMailHeaderValue> messageId = header.FindField("Message-ID");
        if (messageId && CResubmissionToken().Verify(marker->GetValue(), messageId->GetValue()))
            return true;
    } catch (...) {
        // Unverifiable is not ours.
    }
    m_untrustedMarker = true;
    return false;
}

CComPtr<IBodyPart> CPostCategorizeProc::RootPart()
{
    CComPtr<IBodyPart> root;
    if (m_cdoMessage)
        m_cdoMessage->get_BodyPart(&root);
    if (!root)
        throw Error::KvExceptionText("Failed to read message body part.", kSource, __LINE__);
    return root;
}

bool CPostCategorizeProc::IsSignedOrEncrypted()
{
    const CComPtr<IBodyPart> root = RootPart();
    const CComPtr<ILogFile> logger = m_context->GetLogger();
    if (const char* line = SignedOrEncryptedLine(root)) {
        logger->WriteInfo(line, 0);
        return true;
    }

    CComPtr<IBodyParts> children;
    LONG count = 0;
    try {
        if (FAILED(root->get_BodyParts(&children)) || !children || FAILED(children->get_Count(&count)))
            return false;
    } catch (...) {
        return false;
    }
    for (LONG index = 1; index <= count; ++index) {
        CComPtr<IBodyPart> child;
        Com::ThrowIfFailed(children->get_Item(index, &child), children, IID_IBodyParts);
        if (!child)
            continue;
        if (const char* line = SignedOrEncryptedLine(child)) {
            logger->WriteInfo(line, 0);
            return true;
        }
    }
    return false;
}

bool CPostCategorizeProc::IsTnefMessage()
{
    return MediaTypeOf(RootPart()).Find("application/ms-tnef") >= 0;
}

CStringA GetSpecialClassText(DWORD messageClass)
{
    switch (messageClass) {
    case 1:
        return "This is a system message.";
    case 2:
        return "This is a replication message.";
    case 4:
        return "This is a Delivery Status Notification message.";
    default:
        return StrFormat("This is a special message of class %d", static_cast<int32_t>(messageClass));
    }
}
