// The plain-text template into the plain-text and the RTF body.
#include <algorithm>

#include "base/StrFormat.h"
#include "processor/CDisclaimerFinderRtf2.h"
#include "processor/CDisclaimerFinderText2.h"
#include "processor/CDisclaimerInserter.h"
#include "processor/WideText.h"
#include "rules/template/CDisclaimerTextPureText.h"

namespace {
constexpr const char16_t* kLineBreak = u"\r\n";
}  // namespace

// The template is loaded and trimmed only while the cache is unset, so a failed load is retried on
// the next call, while a loaded empty footer is returned as "empty" on every call. The "read from
// file" line is logged on each call, cached or not.
bool CDisclaimerInserter::LoadTextFooter(const char* kindName, CStringW& footer)
{
    const CStringA& path = m_rule->GetTextTemplatePath();
    // The plain-text and the RTF body share the template: read and
    // personalised once.
    if (!m_textFooter) {
        CDisclaimerTextPureText text(m_logger, path, SenderRecord());
        if (!text.Load())
            return false;
        // Trailing white space is cut so the separators added by the callers decide the spacing
        // after the footer.
        m_textFooter = WideText::TrimRight(text.GetText());
    }
    LogInfo(StrFormat("%s disclaimer read from file '%s'", kindName, path), 1);
    footer = *m_textFooter;
    if (footer.IsEmpty()) {
        LogInfo(StrFormat("%s disclaimer file is empty.", kindName));
        return false;
    }
    return true;
}

bool CDisclaimerInserter::InsertPlainText(int subjectSuppressed)
{
    CStringW footer;
    if (!LoadTextFooter("Plain text", footer))
        return false;
    const CStringW converted = m_accessor->ConvertTextTemplate(footer, m_logger);
    CStringW body = m_accessor->GetTextBody();
    // The body filters run even when the subject alone already suppresses the footer.
    const int bodySuppressed = ApplyBodyFilters(body, kPlainTextBody);
    if (bodySuppressed || subjectSuppressed)
        return false;

    // The search uses the footer converted for searching, not `converted`, which is what gets
    // inserted.
    const auto findInBody = [&] {
        // The footer as it would read in the body's character set.
        return CDisclaimerFinderText2().Find(m_accessor->ConvertTextTemplateForSearch(footer, m_logger), body);
    };
    if (AlreadyPresent("Plain text disclaimer already exists in the message body.",
                       "Unknown error while searching for the plain text disclaimer in the message body.", findInBody))
        return false;

    // With no reply marker the footer goes at the end of the body, led by a line break; with one,
    // it goes at the marker, followed by a line break.
    const int position = FindReplyPosition(body, &IReplyTextTemplates::GetTextTemplate);
    if (position < 0)
        Splice(body, std::u16string_view::npos, {kLineBreak, converted.str()}, kLineBreak);
    else
        Splice(body, static_cast<size_t>(position), {converted.str(), kLineBreak}, kLineBreak);

    // The body is moved in and not used afterwards.
    const HRESULT hr = m_accessor->SetTextBody(std::move(body));
    if (FAILED(hr)) {
        LogError(StrFormat("Failed to set plain text body (%#x).", static_cast<uint32_t>(hr)));
        return false;
    }
    LogInfo("Plain text disclaimer inserted.");
    return true;
}

bool CDisclaimerInserter::InsertRtf(int subjectSuppressed)
{
    CStringW footer;
    if (!LoadTextFooter("RTF", footer))
        return false;
    // Only the inserted text is RTF; the presence check below searches for the plain footer.
    const CStringW converted = m_accessor->ConvertTextTemplateToRtf(footer, m_logger);
    CStringW body = m_accessor->GetRtfBody();
    const int bodySuppressed = ApplyBodyFilters(body, kRtfBody);
    if (bodySuppressed || subjectSuppressed)
        return false;

    // The plain footer: the finder reduces the body to its text.
    if (AlreadyPresent("RTF disclaimer already exists in the message body.",
                       "Unknown error while searching for the RTF disclaimer in the message body.",
                       [&] { return CDisclaimerFinderRtf2().Find(footer, body); }))
        return false;

    // Without a reply marker the footer goes before the last closing brace, e.g. in "{\rtf1 Hi}"
    // at index 9, inside the document group. No brace gives -1 and a lone brace at the start gives
    // 0, both refused.
    int position = FindReplyPosition(body, &IReplyTextTemplates::GetRtfTemplate);
    if (position < 0)
        position = body.ReverseFind(u'}');
    // Nothing may go before the document's opening brace.
    if (position < 1) {
        LogInfo("Failed to find end of rtf message.");
        return false;
    }
    // Unlike the plain-text body, no separator is added after the insertion point.
    Splice(body, static_cast<size_t>(position), {converted.str(), kLineBreak}, {});

    // Unlike the plain-text case, the body is passed without being moved.
    const HRESULT hr = m_accessor->SetRtfBody(body);
    if (FAILED(hr)) {
        LogError(StrFormat("Failed to set RTF body (%#x).", static_cast<uint32_t>(hr)));
        return false;
    }
    LogInfo("RTF disclaimer inserted.");
    return true;
}
