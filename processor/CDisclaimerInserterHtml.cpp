// The HTML template into the HTML body, with its pictures.
#include <algorithm>

#include "base/FindBodyEndTag.h"
#include "base/KvException.h"
#include "base/StrFormat.h"
#include "platform/com/ComError.h"
#include "platform/eventlog/EventLog.h"
#include "processor/CDisclaimerFinderHtml2.h"
#include "processor/CDisclaimerInserter.h"
#include "processor/CEventLogSource.h"
#include "processor/WideText.h"
#include "rules/template/CDisclaimerTextHtml.h"

bool CDisclaimerInserter::InsertHtml(int subjectSuppressed)
{
    const CStringA& path = m_rule->GetHtmlTemplatePath();
    // The template is personalised from the sender's record. On a failed load the body is left
    // untouched.
    CDisclaimerTextHtml html(m_logger, path, SenderRecord());
    if (!html.Load())
        return false;
    LogInfo(StrFormat("HTML disclaimer read from file '%s'", path), 1);
    // Trailing white space is trimmed first, so a template holding only white space counts as
    // empty.
    const CStringW footer = WideText::TrimRight(html.GetHtml());
    if (footer.IsEmpty()) {
        LogInfo("HTML disclaimer file is empty.");
        return false;
    }
    // The converted form is what goes into the body, while the presence search below uses the
    // unconverted footer.
    const CStringW converted = m_accessor->ConvertHtmlTemplate(footer, m_logger);
    CStringW body = m_accessor->GetHtmlBody();
    // Body filters run before either flag is checked, so body phrases marked for removal are cut
    // even when the subject already suppresses the footer.
    const int bodySuppressed = ApplyBodyFilters(body, kHtmlBody);
    if (bodySuppressed || subjectSuppressed)
        return false;

    bool bodyLetGo = false;
    // The lambda runs only when the rule asks for absence. bodyLetGo records whether `body` was
    // emptied and must be read again before splicing.
    const auto findInBody = [&] {
        if (m_accessor->HtmlBodyIsUnicode())
            return CDisclaimerFinderHtml2().Find(footer, body);
        // The body in its own characters is a second widened form of it:
        // the first is let go of while that one is searched, and made again.
        body = CStringW();
        bodyLetGo = true;
        return CDisclaimerFinderHtml2().Find(footer, m_accessor->GetHtmlBodyUnicode(m_logger));
    };
    if (AlreadyPresent("HTML disclaimer already exists in the message body.",
                       "Unknown error while searching for the HTML disclaimer in the message body.", findInBody))
        return false;
    if (bodyLetGo)
        body = m_accessor->GetHtmlBody();

    // The placement falls back in order: first the reply marker, then the body end tag, then the
    // very end. With a position, "<br>" separates the footer from what follows it; CRLF is always
    // appended at the end of the body.
    int position = FindReplyPosition(body, &IReplyTextTemplates::GetHtmlTemplate);
    if (position < 0)
        position = FindBodyEndTag(body.str());
    if (position >= 0)
        Splice(body, static_cast<size_t>(position), {converted.str(), u"<br>"}, u"\r\n");
    else
        Splice(body, std::u16string_view::npos, {converted.str()}, u"\r\n");

    // The body is moved into the setter and is not used afterwards.
    const HRESULT hr = m_accessor->SetHtmlBody(std::move(body));
    if (FAILED(hr)) {
        LogError(StrFormat("Failed to set HTML body (%#x).", static_cast<uint32_t>(hr)));
        return false;
    }

    // Pictures are attached only after the body was set. A failed attachment is logged and the
    // remaining pictures are still attached.
    const CInlineImagesProcessor images = html.GetInlineImagesProcessor();
    std::vector<CInlineImagesProcessor::FoundImage> found;
    images.GetFoundImages(found);
    for (const auto& [picture, contentId] : found) {
        try {
            m_accessor->AddInlineAttachment(picture, contentId);
        } catch (const _com_error&) {
            LogError(StrFormat("Failed to to attach inline image: %S - %S. ", picture, contentId));
        }
    }
    std::vector<CMissingImage> missing;
    images.GetMissingImages(missing);
    // Missing pictures are reported, but the footer still counts as inserted.
    if (!missing.empty())
        ReportMissingImages(missing);

    LogInfo("HTML disclaimer inserted.");
    return true;
}

void CDisclaimerInserter::ReportMissingImages(const std::vector<CMissingImage>& missing)
{
    CStringA report(
        "Some images contained in your disclaimer template cannot be found or are not accessible. Please make "
        "sure, that user 'Local Service' can access following files:");
    LogError(report);
    // The header goes to the log once, and the header plus each picture line build a single
    // event-log warning.
    report += "\r\n";
    for (const CMissingImage& image : missing) {
        const CStringA line =
            StrFormat("%S: %s", image.reference,
                      Error::KvExceptionCommon(static_cast<int32_t>(image.error), CStringA()).GetErrorText());
        LogError(line);
        report += line;
        report += "\r\n";
    }
    CEventLogSource(kEventSourceName).Report(report, EVENTLOG_WARNING_TYPE);
}
