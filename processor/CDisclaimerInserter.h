// Puts the footer of one rule into one message, through the message accessor
// (MIME and TNEF alike): honours the rule's suppression phrases, places the
// footer at the end of each body or above the quoted original of a reply,
// leaves a body alone that carries the footer already when the rule asks so,
// and attaches the HTML footer's pictures.
#pragma once

#include <functional>
#include <initializer_list>
#include <optional>
#include <string_view>
#include <vector>

#include "base/CRefCountPtr.h"
#include "message/IMessageAccessor.h"
#include "platform/com/Bstr.h"
#include "platform/com/ComPtr.h"
#include "processor/CProcessorContext.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/template/CInlineImagesProcessor.h"
#include "sink/ServiceInterfaces.h"

class CDisclaimerInserter {
public:
    enum BodyKind : int { kPlainTextBody = 0, kHtmlBody = 1, kRtfBody = 2 };

    // Raises Error::KvExceptionText when the container holds no reply-pattern
    // service. `rule` is not owned and must outlive the inserter.
    CDisclaimerInserter(const CRefCountPtr<CProcessorContext>& context, const CRefCountPtr<IMessageAccessor>& accessor,
                        const CRuleDescDisclaimer* rule);
    CDisclaimerInserter(const CDisclaimerInserter&) = delete;
    CDisclaimerInserter& operator=(const CDisclaimerInserter&) = delete;
    ~CDisclaimerInserter();

    // Subject phrases, then the text template into the plain-text and RTF
    // bodies, then the HTML template into the HTML body. Accessor errors
    // reach the caller.
    void Insert();

    // 1 when a phrase found in the subject suppresses the footer everywhere.
    int ApplySubjectFilters();
    // 1 when a phrase found in this body (raw, markup included) suppresses
    // its footer. Removed phrases are written back into the message.
    int ApplyBodyFilters(const CStringW& body, int kind);
    // 1 when `phrase` occurs in `text`, comparing A-Z without case; with
    // `remove` every occurrence is cut out. An empty phrase matches nothing.
    static int FindAndRemovePhrase(CStringW& text, const CStringW& phrase, bool remove);

    // Each returns true when the footer went in.
    bool InsertPlainText(int subjectSuppressed);
    bool InsertRtf(int subjectSuppressed);
    bool InsertHtml(int subjectSuppressed);

    // The source under which unreadable pictures are reported to the event log.
    static constexpr const char* kEventSourceName = "Karvelo Ordanza";

private:
    using GetPatterns = void (IReplyTextTemplates::*)(BSTR*);

    // The personalised text template without trailing white space; false,
    // logged, when it cannot be read or is empty. `kindName` names the body
    // in the log ("Plain text", "RTF").
    bool LoadTextFooter(const char* kindName, CStringW& footer);
    // Where the quoted original starts in `body`, -1 when the rule wants the
    // footer at the end or no marker is found. Pattern errors are logged.
    int FindReplyPosition(const CStringW& body, GetPatterns getPatterns);
    // True, with `presentLine` logged, when the rule wants the footer only
    // where it is absent and `find` says the body holds it. A search that
    // fails is logged as `failedLine` and counts as "absent": it never stops
    // the insertion.
    bool AlreadyPresent(const char* presentLine, const char* failedLine, const std::function<bool()>& find);
    // The sender's directory record; an empty one when the message has none.
    CRefCountPtr<AD::CUserAdData> SenderRecord() const;
    void ReportMissingImages(const std::vector<CMissingImage>& missing);
    // `pieces` put into `body` at `at` (past its end: at its end), then
    // `tail` appended. In place where the body has room for them (a body
    // read from a message has room for a footer), so that a large body is
    // not held twice; else into a new string of the exact size.
    static void Splice(CStringW& body, size_t at, std::initializer_list<std::u16string_view> pieces,
                       std::u16string_view tail);

    void LogInfo(const CStringA& text, int level = 0) { m_logger->WriteInfo(text, level); }
    void LogError(const CStringA& text) { m_logger->WriteError(text, 0); }

    CRefCountPtr<CProcessorContext> m_context;
    CRefCountPtr<IMessageAccessor> m_accessor;
    const CRuleDescDisclaimer* m_rule;
    CComPtr<IReplyTextTemplates> m_replyPatterns;
    CComPtr<ILogFile> m_logger;
    // The personalised text template once it was read.
    std::optional<CStringW> m_textFooter;
};
