/*
 * Implements the shared steps of footer insertion. Insert runs the subject filters once and passes
 * that flag to each body's insert. The text template serves the plain-text and RTF bodies, and the
 * HTML template serves the HTML body. The phrase filters compare lower-cased copies of the text;
 * they can cut phrases out and write the subject or body back through the accessor. The remaining
 * helpers are called by the per-body inserts: they find where a reply's quoted original begins,
 * splice the footer in without holding a large body twice, and check whether the footer is already
 * present.
 */
#include "processor/CDisclaimerInserter.h"

#include <algorithm>
#include <iterator>

#include "base/KvException.h"
#include "base/KvFsPathT.h"
#include "base/StrFormat.h"
#include "processor/FindEndOfReply.h"

CDisclaimerInserter::CDisclaimerInserter(const CRefCountPtr<CProcessorContext>& context,
                                         const CRefCountPtr<IMessageAccessor>& accessor,
                                         const CRuleDescDisclaimer* rule)
    : m_context(context), m_accessor(accessor), m_rule(rule), m_logger(context->GetLogger())
{
    // FindReplyPosition dereferences m_replyPatterns without a check, so the constructor throws
    // here rather than leave it empty.
    const CComPtr<IServicesContainer> services = m_context->GetServicesContainer();
    if (services)
        services->QueryService(IID_IReplyTextTemplates, IID_IReplyTextTemplates,
                               reinterpret_cast<void**>(&m_replyPatterns));
    if (!m_replyPatterns)
        throw Error::KvExceptionText("Fatal error. Reply text templates object not provided.", "DisclaimerInserter",
                                     __LINE__);
}

CDisclaimerInserter::~CDisclaimerInserter() = default;

void CDisclaimerInserter::Insert()
{
    LogInfo("");
    // The subject flag is computed once, before any body is touched, and handed to every body's
    // insert.
    const int subjectSuppressed = ApplySubjectFilters();

    const CStringA& textPath = m_rule->GetTextTemplatePath();
    if (!textPath.IsEmpty()) {
        const bool hasText = m_accessor->HasTextBody();
        const bool hasRtf = m_accessor->HasRtfBody();
        // The template file is checked only when some body would take it, so a missing file is
        // logged only then; one check serves both the plain-text and RTF bodies.
        if (hasText || hasRtf) {
            if (KvFsPathA(textPath).Exists()) {
                if (hasText)
                    InsertPlainText(subjectSuppressed);
                if (hasRtf)
                    InsertRtf(subjectSuppressed);
            } else {
                LogError(StrFormat("Plain text disclaimer file '%s' doesn't exist.", textPath));
            }
        }
    }

    const CStringA& htmlPath = m_rule->GetHtmlTemplatePath();
    if (!htmlPath.IsEmpty() && m_accessor->HasHtmlBody()) {
        if (KvFsPathA(htmlPath).Exists())
            InsertHtml(subjectSuppressed);
        else
            LogError(StrFormat("Html disclaimer file '%s' doesn't exist.", htmlPath));
    }
}

int CDisclaimerInserter::ApplySubjectFilters()
{
    const CRefCountPtr<CContentFilterCollection> filters = m_rule->GetContentFilters();
    if (!filters || !filters->IsEnabled())
        return 0;
    CStringW subject = m_accessor->GetSubject();
    int result = 0;
    // Every matching filter is applied, not only the first, so every removable phrase leaves the
    // subject and each found phrase is logged; the result stays 1 once any phrase is found.
    for (const CRefCountPtr<CContentFilter>& filter : *filters) {
        if (!filter || (filter->GetSearchIn() != CContentFilter::kSubject &&
                        filter->GetSearchIn() != CContentFilter::kSubjectAndBody))
            continue;
        const CStringW phrase(filter->GetPhrase());
        if (!FindAndRemovePhrase(subject, phrase, filter->IsRemovePhrase()))
            continue;
        LogInfo(StrFormat("The message subject contains phrases '%s' disabling the disclaimer.", CStringA(phrase)));
        if (filter->IsRemovePhrase()) {
            LogInfo(StrFormat("\tThe phrase '%s' has been removed from the message subject.", CStringA(phrase)));
            // The subject is written back after each removal; a failed write is only logged, and
            // later filters still work on the local copy with the phrase already gone.
            const HRESULT hr = m_accessor->SetSubject(subject);
            if (FAILED(hr))
                LogError(StrFormat("Failed to set subject (%#x).", static_cast<uint32_t>(hr)));
        }
        result = 1;
    }
    return result;
}

int CDisclaimerInserter::ApplyBodyFilters(const CStringW& original, int kind)
{
    const CRefCountPtr<CContentFilterCollection> filters = m_rule->GetContentFilters();
    if (!filters || !filters->IsEnabled())
        return 0;
    CStringW body = original;
    // Only HTML gets its own name here, so RTF bodies are logged as "Plain Text".
    const char* kindName = kind == kHtmlBody ? "HTML" : "Plain Text";
    int result = 0;
    for (const CRefCountPtr<CContentFilter>& filter : *filters) {
        if (!filter ||
            (filter->GetSearchIn() != CContentFilter::kBody && filter->GetSearchIn() != CContentFilter::kSubjectAndBody))
            continue;
        const CStringW phrase(filter->GetPhrase());
        if (!FindAndRemovePhrase(body, phrase, filter->IsRemovePhrase()))
            continue;
        LogInfo(StrFormat("The message text (%s) contains phrases '%s' disabling the disclaimer.", kindName,
                       CStringA(phrase)));
        if (filter->IsRemovePhrase()) {
            LogInfo(StrFormat("\tThe phrase '%s' has been removed from the message text.", CStringA(phrase)));
            HRESULT hr = S_OK;
            // Any kind other than HTML or RTF is written back as the plain-text body.
            if (kind == kHtmlBody)
                hr = m_accessor->SetHtmlBody(body);
            else if (kind == kRtfBody)
                hr = m_accessor->SetRtfBody(body);
            else
                hr = m_accessor->SetTextBody(body);
            if (FAILED(hr))
                LogError(StrFormat("Failed to set body (%#x).", static_cast<uint32_t>(hr)));
        }
        result = 1;
    }
    return result;
}

int CDisclaimerInserter::FindAndRemovePhrase(CStringW& text, const CStringW& phrase, bool remove)
{
    // An empty phrase would be found everywhere and removed without end.
    if (phrase.IsEmpty())
        return 0;
    // The cuts below apply positions found in the lowered copy to the original text, which needs
    // both to have the same length.
    CStringW lowerText(text);
    lowerText.MakeLower();
    CStringW lowerPhrase(phrase);
    lowerPhrase.MakeLower();
    int position = lowerText.Find(lowerPhrase);
    if (position < 0)
        return 0;
    if (remove) {
        const int length = lowerPhrase.GetLength();
        std::u16string kept;
        kept.reserve(text.str().size());
        int from = 0;
        // Cut out every occurrence in one pass; text around a cut joins as it is.
        while (position >= 0) {
            kept.append(text.str(), static_cast<size_t>(from), static_cast<size_t>(position - from));
            from = position + length;
            position = lowerText.Find(lowerPhrase, from);
        }
        kept.append(text.str(), static_cast<size_t>(from), std::u16string::npos);
        text = CStringW(std::move(kept));
    }
    return 1;
}

int CDisclaimerInserter::FindReplyPosition(const CStringW& body, GetPatterns getPatterns)
{
    // Only the below-reply setting looks for a quoted original; any other setting gives -1, so
    // callers place the footer at the end.
    if (m_rule->GetReplyPosition() != CRuleDescDisclaimer::kReplyPositionBelowReply)
        return -1;
    try {
        CComBSTR patterns;
        ((*m_replyPatterns).*getPatterns)(&patterns);
        return FindEndOfReply(body.str(), CStringW(patterns.View()));
    } catch (const Error::KvException& e) {
        LogError(StrFormat("Error while searching for end of reply text. %s ", e.GetErrorText()));
        return -1;
    }
}

void CDisclaimerInserter::Splice(CStringW& body, size_t at, std::initializer_list<std::u16string_view> pieces,
                                 std::u16string_view tail)
{
    std::u16string& text = body.str();
    at = std::min(at, text.size());
    size_t added = tail.size();
    for (const std::u16string_view piece : pieces)
        added += piece.size();
    // The inserts run without reallocating only when the room is already there. Pieces are
    // inserted in reverse at the same position, so they come out in order: {A, B} at 5 inserts B
    // at 5, then A at 5, which gives "AB".
    if (text.size() + added <= text.capacity()) {
        for (auto piece = std::rbegin(pieces); piece != std::rend(pieces); ++piece)
            text.insert(at, *piece);
        text.append(tail);
        return;
    }
    // The fallback builds one string of the exact size, made of the prefix, the pieces, the rest
    // of the body and the tail, then swaps it in.
    std::u16string spliced;
    spliced.reserve(text.size() + added);
    spliced.append(text, 0, at);
    for (const std::u16string_view piece : pieces)
        spliced.append(piece);
    spliced.append(text, at);
    spliced.append(tail);
    text.swap(spliced);
}

bool CDisclaimerInserter::AlreadyPresent(const char* presentLine, const char* failedLine,
                                         const std::function<bool()>& find)
{
    // When the rule inserts the footer regardless, `find` is never run.
    if (!m_rule->GetOnlyWhenAbsent())
        return false;
    try {
        if (find()) {
            LogInfo(presentLine);
            return true;
        }
    } catch (...) {
        LogError(failedLine);
    }
    return false;
}

CRefCountPtr<AD::CUserAdData> CDisclaimerInserter::SenderRecord() const
{
    CRefCountPtr<AD::CUserAdData> sender = m_context->GetSenderAdData();
    // A sender without directory data gets a record built from an empty name, so callers always
    // receive a non-null record.
    if (!sender)
        sender = CRefCountPtr<AD::CUserAdData>(new AD::CUserAdData(CStringA()));
    return sender;
}
