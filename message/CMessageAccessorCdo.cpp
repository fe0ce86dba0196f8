/*
 * Wraps a CDO message for reading and writing its subject and bodies, and for fitting a footer to
 * the charset of the body it goes into. Every member reaches the message through Message(), which
 * raises E_POINTER when none was given. Bodies pass through the message's IMessageBodies interface
 * where it offers one, else through BSTR properties. Footer conversions run inside
 * GuardedConversion, so a failure is logged and the footer comes back unchanged. The RTF members
 * leave the message alone.
 */
#include "message/CMessageAccessorCdo.h"

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/CCodePageConverter.h"
#include "message/CodePageConversion.h"
#include "message/UnicodeEscapes.h"
#include "platform/com/ComError.h"
#include "platform/win32/CodePage.h"

namespace {

CComBSTR ToBstr(const CStringW& text) { return CComBSTR(std::u16string_view(text.str())); }
CStringW FromBstr(const CComBSTR& text) { return CStringW(text.View()); }

// The message's bodies handed over without a BSTR copy, where it offers that.
CComPtr<IMessageBodies> BodiesOf(IMessage* message)
{
    CComPtr<IMessageBodies> bodies;
    // The result is not checked: without the interface the pointer stays null, and the callers
    // fall back to BSTR properties.
    message->QueryInterface(IID_IMessageBodies, reinterpret_cast<void**>(&bodies));
    return bodies;
}

CStringW GetBody(IMessage* message, bool html)
{
    if (const CComPtr<IMessageBodies> bodies = BodiesOf(message)) {
        std::u16string text;
        // Either way, a failed read yields an empty body rather than an error.
        return SUCCEEDED(bodies->GetBody(html, &text)) ? CStringW(std::move(text)) : CStringW();
    }
    CComBSTR body;
    const HRESULT hr = html ? message->get_HTMLBody(&body) : message->get_TextBody(&body);
    return SUCCEEDED(hr) ? FromBstr(body) : CStringW();
}

HRESULT SetBody(IMessage* message, bool html, CStringW body)
{
    if (const CComPtr<IMessageBodies> bodies = BodiesOf(message))
        return bodies->PutBody(html, body.str());
    // Let go of `body` at once: it is then held once while the message takes it.
    CComBSTR taken = ToBstr(body);
    // Swapping with an empty string releases the allocation itself, which clearing would keep.
    CStringW().str().swap(body.str());
    return html ? message->put_HTMLBody(taken) : message->put_TextBody(taken);
}

// The code page of a body part's charset.
UINT CodePageOf(IBodyPart* part)
{
    CComBSTR charset;
    const HRESULT hr = part->get_Charset(&charset);
    // S_FALSE raises too: any result but S_OK counts as no charset.
    if (hr != S_OK)
        throw Error::KvExceptionCommon(hr, "Failed to get charset from message body part.");
    // The charset name is mapped through the shared converter.
    return CCodePageConverter::Instance().GetCodePage(FromBstr(charset));
}

// UTF-7, UTF-8, UTF-16 and UTF-32 in either byte order: every character of
// a footer goes into such a body as it is. (Through the narrow conversion
// the wide ones would end at their first zero byte.)
bool HoldsEveryCharacter(UINT codePage)
{
    return codePage == kCodePageUtf16 || codePage == 1201 || codePage == 12000 || codePage == 12001 ||
           codePage == CP_UTF7 || codePage == CP_UTF8;
}

// Runs a template conversion; any failure is logged and the footer is used as it is.
template <class Convert>
CStringW GuardedConversion(const CStringW& footer, const CComPtr<ILogFile>& logger, Convert convert)
{
    try {
        return convert();
    } catch (const Error::KvException& e) {
        if (logger)
            logger->WriteError(StrFormat("Error converting disclaimer template. %s", e.GetErrorText()), 0);
    } catch (...) {
        if (logger)
            logger->WriteError("Unknown error converting disclaimer template.", 0);
    }
    return footer;
}

}  // namespace

CMessageAccessorCdo::CMessageAccessorCdo(IMessage* message) : m_message(message) {}

CMessageAccessorCdo::~CMessageAccessorCdo() = default;

IMessage* CMessageAccessorCdo::Message() const
{
    if (!m_message)
        Com::ThrowComError(E_POINTER);
    return m_message;
}

bool CMessageAccessorCdo::HasHtmlBody()
{
    CComPtr<IBodyPart> part;
    // Only whether a part came back matters; the HRESULT is not looked at.
    Message()->get_HTMLBodyPart(&part);
    return part != nullptr;
}

bool CMessageAccessorCdo::HasTextBody()
{
    CComPtr<IBodyPart> text;
    Message()->get_TextBodyPart(&text);
    if (text)
        return true;
    // With an HTML part only, there is no text body to use; with neither part, an empty text body
    // is written so the message gains one, and the answer is true. A call can thus change the
    // message.
    if (HasHtmlBody())
        return false;
    Message()->put_TextBody(CComBSTR(u""));
    return true;
}

HRESULT CMessageAccessorCdo::SetSubject(const CStringW& subject) { return Message()->put_Subject(ToBstr(subject)); }

CStringW CMessageAccessorCdo::GetSubject()
{
    CComBSTR subject;
    const HRESULT hr = Message()->get_Subject(&subject);
    // Unlike the body getters, a failed subject read raises a COM error.
    if (FAILED(hr))
        Com::ThrowComError(hr, Message(), IID_IMessage);
    return FromBstr(subject);
}

HRESULT CMessageAccessorCdo::SetHtmlBody(CStringW body) { return SetBody(Message(), true, std::move(body)); }

CStringW CMessageAccessorCdo::GetHtmlBody() { return GetBody(Message(), true); }

CStringW CMessageAccessorCdo::ConvertHtmlTemplate(CStringW footer, CComPtr<ILogFile> logger)
{
    return GuardedConversion(footer, logger, [&] {
        CComPtr<IBodyPart> part;
        const HRESULT hr = Message()->get_HTMLBodyPart(&part);
        // S_FALSE or a null part raises, so the footer comes back unchanged.
        if (hr != S_OK || !part)
            throw Error::KvExceptionCommon(hr, "Failed to get html body part from message.");
        // A charset from HoldsEveryCharacter takes the footer as written; any other gets it
        // through EncodeHtmlCharRefs.
        if (HoldsEveryCharacter(CodePageOf(part)))
            return footer;
        return EncodeHtmlCharRefs(footer);
    });
}

// The logger is unused; the body comes as GetHtmlBody gives it.
CStringW CMessageAccessorCdo::GetHtmlBodyUnicode(CComPtr<ILogFile>) { return GetHtmlBody(); }

HRESULT CMessageAccessorCdo::SetTextBody(CStringW body) { return SetBody(Message(), false, std::move(body)); }

CStringW CMessageAccessorCdo::GetTextBody() { return GetBody(Message(), false); }

CStringW CMessageAccessorCdo::ConvertTextTemplate(CStringW footer, CComPtr<ILogFile>) { return footer; }

CStringW CMessageAccessorCdo::ConvertTextTemplateForSearch(CStringW footer, CComPtr<ILogFile> logger)
{
    return GuardedConversion(footer, logger, [&] {
        // The part that holds the text body: in a multipart message the root
        // has no charset of its own.
        CComPtr<IBodyPart> part;
        // The root part is tried only when the text part call fails or gives no part; it is
        // released first so the out-pointer starts empty.
        if (Message()->get_TextBodyPart(&part) != S_OK || !part) {
            part.Release();
            const HRESULT hr = Message()->get_BodyPart(&part);
            if (hr != S_OK || !part)
                throw Error::KvExceptionCommon(hr, "Failed to get body part from message.");
        }
        const UINT codePage = CodePageOf(part);
        // A code page of 0 from the converter also leaves the footer as it is.
        if (codePage == 0 || HoldsEveryCharacter(codePage))
            return footer;
        // Back through the same code page: the footer as the body will hold it.
        return ConvertToUnicode(ConvertFromUnicode(footer, codePage), codePage);
    });
}

// Nothing is set: S_OK comes back with the message unchanged.
HRESULT CMessageAccessorCdo::SetRtfBody(const CStringW&) { return S_OK; }

CStringW CMessageAccessorCdo::GetRtfBody() { return CStringW(); }

CStringW CMessageAccessorCdo::ConvertTextTemplateToRtf(CStringW footer, CComPtr<ILogFile>) { return footer; }

HRESULT CMessageAccessorCdo::AddInlineAttachment(const CStringW& path, const CStringW& contentId)
{
    IMessage* message = Message();
    CComPtr<IBodyPart> part;
    // The file at `path` becomes a related body part referenced by location under `contentId`,
    // with an empty user name and password.
    HRESULT hr = message->AddRelatedBodyPart(ToBstr(path), ToBstr(contentId), cdoRefTypeLocation, CComBSTR(u""),
                                             CComBSTR(u""), &part);
    if (FAILED(hr))
        Com::ThrowComError(hr, message, IID_IMessage);
    if (!part)
        Com::ThrowComError(E_POINTER);
    CComPtr<Fields> fields;
    hr = part->get_Fields(&fields);
    if (FAILED(hr) || !fields)
        Com::ThrowComError(FAILED(hr) ? hr : E_POINTER);
    // Content-ID takes the id in angle brackets, so "logo1" becomes "<logo1>"; the disposition
    // marks the part inline.
    const std::pair<const char16_t*, CStringW> values[] = {
        {cdoContentId, CStringW(u"<") + contentId + u">"},
        {cdoContentDisposition, CStringW(u"inline")},
    };
    // A failed or null item raises at once, so Update is reached only when both values were set.
    for (const auto& [name, value] : values) {
        CComPtr<Field> field;
        hr = fields->get_Item(CComVariant(name), &field);
        if (FAILED(hr) || !field)
            Com::ThrowComError(FAILED(hr) ? hr : E_POINTER);
        hr = field->put_Value(CComVariant(value.GetString()));
        if (FAILED(hr))
            Com::ThrowComError(hr);
    }
    hr = fields->Update();
    if (FAILED(hr))
        Com::ThrowComError(hr);
    // Every failure above raises, so this is the only value returned.
    return S_OK;
}
