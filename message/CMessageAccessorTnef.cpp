/*
 * Holds a TNEF message's subject, bodies and queued pictures in memory, and records which of them
 * exist and which were changed. The HTML body is kept as raw bytes. For UTF-16 (code page 1200)
 * those bytes are read and written as UTF-16LE; for any other code page they become a wide string
 * with one ANSI character per byte. Footers are converted into the same form as the body they go
 * into, so text spliced into a body comes back as the right bytes when SetHtmlBody narrows it
 * again.
 */
#include "message/CMessageAccessorTnef.h"

#include <cstring>
#include <string_view>

#include "base/KvException.h"
#include "base/StrFormat.h"
#include "message/CodePageConversion.h"
#include "message/UnicodeEscapes.h"
#include "platform/win32/CodePage.h"

namespace {

// Room left after a body for the inserter to add a footer in place, not
// into a second copy of the body.
constexpr size_t kFooterRoom = 64 * 1024;

// Pairs bytes little-endian, so the bytes 41 00 become u'A'. The reserve leaves room for a footer
// after the body.
CStringW DecodeUtf16Le(const CStringA& bytes)
{
    const std::string& raw = bytes.str();
    std::u16string text;
    text.reserve(raw.size() / 2 + 1 + kFooterRoom);
    for (size_t i = 0; i + 1 < raw.size(); i += 2)
        text.push_back(static_cast<char16_t>(static_cast<unsigned char>(raw[i]) |
                                             (static_cast<unsigned char>(raw[i + 1]) << 8)));
    // A damaged body of odd length keeps its last byte visible.
    if (raw.size() % 2)
        text.push_back(u'\xFFFD');
    return CStringW(std::move(text));
}

// Writes each unit low byte first, so U+00E9 gives the bytes E9 00.
CStringA EncodeUtf16Le(const CStringW& text)
{
    std::string bytes;
    bytes.reserve(text.str().size() * 2);
    for (char16_t c : text.str()) {
        bytes.push_back(static_cast<char>(c & 0xFF));
        bytes.push_back(static_cast<char>(c >> 8));
    }
    return CStringA(std::move(bytes));
}

// Bytes as a wide string, one ANSI character per byte, and back.
CStringW WidenAnsi(const CStringA& bytes) { return CStringW(Platform::ToWide(bytes.view(), CP_ACP)); }
// Always uses the ANSI code page, whatever m_codePage is, so narrowing a string that WidenAnsi or
// WidenAnsiBody made gives the same bytes back.
CStringA NarrowAnsi(const CStringW& text) { return CStringA(Platform::ToNarrow(text.view(), CP_ACP)); }

// A body widened as WidenAnsi does, piece by piece into one string with room
// for a footer; the ANSI code page is single-byte, so any cut between bytes
// is one between characters.
CStringW WidenAnsiBody(std::string_view bytes)
{
    constexpr size_t kPiece = 64 * 1024;
    std::u16string text;
    text.reserve(bytes.size() + kFooterRoom);
    for (size_t at = 0; at < bytes.size(); at += kPiece)
        text += Platform::ToWide(bytes.substr(at, kPiece), CP_ACP);
    return CStringW(std::move(text));
}

// Does nothing when there is no logger.
void LogConversionError(const CComPtr<ILogFile>& logger, const Error::KvException& e)
{
    if (logger)
        logger->WriteError(StrFormat("Error converting disclaimer template. %s", e.GetErrorText()), 0);
}

}  // namespace

CMessageAccessorTnef::CMessageAccessorTnef(const CStringW& subject, UINT codePage)
    : m_subject(subject), m_codePage(codePage)
{
}

CMessageAccessorTnef::~CMessageAccessorTnef() = default;

void CMessageAccessorTnef::LoadHtmlBody(CStringA bytes)
{
    m_html = std::move(bytes);
    m_hasHtml = true;
}

void CMessageAccessorTnef::LoadRtfBody(CStringA rtf)
{
    m_rtf = std::move(rtf);
    m_hasRtf = true;
}

void CMessageAccessorTnef::AppendInlineAttachments(std::vector<InlineAttachment>& list) const
{
    list.insert(list.end(), m_inlineAttachments.begin(), m_inlineAttachments.end());
}

HRESULT CMessageAccessorTnef::SetSubject(const CStringW& subject)
{
    m_subject = subject;
    m_subjectChanged = true;
    return S_OK;
}

HRESULT CMessageAccessorTnef::SetHtmlBody(CStringW body)
{
    // The old bytes go before the new ones are made.
    m_html = CStringA();
    // This pairs with GetHtmlBody: both use UTF-16LE for code page 1200 and ANSI for every other
    // code page.
    m_html = m_codePage == kCodePageUtf16 ? EncodeUtf16Le(body) : NarrowAnsi(body);
    m_htmlChanged = true;
    return S_OK;
}

CStringW CMessageAccessorTnef::GetHtmlBody()
{
    return m_codePage == kCodePageUtf16 ? DecodeUtf16Le(m_html) : WidenAnsiBody(m_html.view());
}

CStringW CMessageAccessorTnef::ConvertForCodePage(const CStringW& footer, const CComPtr<ILogFile>& logger) const
{
    if (logger)
        logger->WriteInfo(StrFormat("Converting disclaimer template to code page '%d'", m_codePage), 0);
    // The footer is encoded in the message's code page, then widened one byte per character. A
    // character that the code page stores as two bytes therefore becomes two wide characters, the
    // same as the body around it.
    return WidenAnsi(ConvertFromUnicode(footer, m_codePage));
}

CStringW CMessageAccessorTnef::ConvertHtmlTemplate(CStringW footer, CComPtr<ILogFile> logger)
{
    // The body is already real UTF-16 in this case, so the footer goes in unchanged.
    if (m_codePage == kCodePageUtf16)
        return footer;
    try {
        // UTF-7 and UTF-8 can hold any character, so only the other code pages have the footer
        // passed through EncodeHtmlCharRefs first.
        if (m_codePage == CP_UTF7 || m_codePage == CP_UTF8)
            return ConvertForCodePage(footer, logger);
        return ConvertForCodePage(EncodeHtmlCharRefs(footer), logger);
    } catch (const Error::KvException& e) {
        // On a failed conversion the footer is inserted unconverted rather than dropped.
        LogConversionError(logger, e);
        return footer;
    }
}

CStringW CMessageAccessorTnef::GetHtmlBodyUnicode(CComPtr<ILogFile> logger)
{
    if (m_codePage == kCodePageUtf16)
        return DecodeUtf16Le(m_html);
    // Read where the bytes lie: a large body is not copied, nor converted twice.
    if (Platform::IsValidCodePage(m_codePage ? m_codePage : GetACP())) {
        const std::string_view bytes = m_html.view();
        return CStringW(Platform::ToWide(bytes.substr(0, strnlen(bytes.data(), bytes.size())), m_codePage));
    }
    // Reached only for a code page that did not pass the check above. If the conversion raises,
    // the bytes are widened as ANSI so the search still has text.
    try {
        return ConvertToUnicode(m_html, m_codePage);
    } catch (const Error::KvException& e) {
        if (logger)
            logger->WriteError(StrFormat("Error returning HTML body in Unicode format. %s", e.GetErrorText()), 0);
        return WidenAnsi(m_html);
    }
}

HRESULT CMessageAccessorTnef::SetTextBody(CStringW body)
{
    m_text = std::move(body);
    m_textChanged = true;
    return S_OK;
}

CStringW CMessageAccessorTnef::ConvertTextTemplate(CStringW footer, CComPtr<ILogFile> logger)
{
    // The text body is kept as a wide string, so with no code page, or with UTF-16, the footer is
    // returned as it is.
    if (m_codePage == 0 || m_codePage == kCodePageUtf16)
        return footer;
    try {
        return ConvertForCodePage(footer, logger);
    } catch (const Error::KvException& e) {
        LogConversionError(logger, e);
        return footer;
    }
}

CStringW CMessageAccessorTnef::ConvertTextTemplateForSearch(CStringW footer, CComPtr<ILogFile> logger)
{
    // The search form is the same as the inserted form.
    return ConvertTextTemplate(footer, logger);
}

CStringW CMessageAccessorTnef::GetRtfBody()
{
    return WidenAnsiBody(m_rtf.view());
}

HRESULT CMessageAccessorTnef::SetRtfBody(const CStringW& body)
{
    // The old bytes go before the new ones are made.
    m_rtf = CStringA();
    m_rtf = NarrowAnsi(body);
    m_rtfChanged = true;
    return S_OK;
}

CStringW CMessageAccessorTnef::ConvertTextTemplateToRtf(CStringW footer, CComPtr<ILogFile>)
{
    // Builds the footer text for RTF. It stops at the first zero; each CR gets "\par" before it
    // and keeps the CR itself; backslashes and braces are escaped. For example "a{b}\r" becomes
    // "a\{b\}\par\r".
    CStringW escaped;
    for (char16_t c : footer.str()) {
        if (c == 0)
            break;
        if (c == u'\r')
            escaped += u"\\par";
        else if (c == u'\\' || c == u'{' || c == u'}')
            escaped.AppendChar(u'\\');
        escaped.AppendChar(c);
    }
    // The prefix starts a new paragraph in plain formatting at \fs20, which is 10 pt, because RTF
    // font sizes are in half-points.
    return CStringW(u"\\par\\plain\\fs20 ") + EncodeRtfUnicode(escaped);
}

HRESULT CMessageAccessorTnef::AddInlineAttachment(const CStringW& path, const CStringW& contentId)
{
    // Pictures are queued in call order, duplicates included. AppendInlineAttachments hands them
    // on.
    m_inlineAttachments.emplace_back(path, contentId);
    return S_OK;
}
