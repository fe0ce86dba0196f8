// One test run of the rule tester, without the dialog: the server's rule
// selection for a sender and recipients (no directory cache, a silent log),
// its trace, and a sample reply with the footers of the selected rules as
// an HTML and a text page. A run that selects a rule writes its HTML page
// as message.html, with the footers' pictures, into a new test folder;
// the tester deletes its folders when it is destroyed.
#pragma once

#include <vector>

#include "base/CRefCountPtr.h"
#include "base/KvFsPathT.h"
#include "platform/win32/CStringT.h"
#include "rules/CRuleDescContainer.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CRuleSelectionTrackItemNode.h"
#include "rules/ad/CUserAdData.h"

// Text page numbers of the tester's sample reply.
constexpr int kTesterHtmlPage = 219;
constexpr int kTesterTextPage = 220;

// A line of the selection trace; depth 1 for the top-level lines (one per
// rule examined, and the result), deeper lines one more per level.
struct CTraceLine {
    int depth = 0;
    CStringA text;

    bool operator==(const CTraceLine&) const = default;
};

// The non-empty lines below `root` (the root's own lines are not shown),
// each node's lines before its children's.
std::vector<CTraceLine> TraceLines(const CRefCountPtr<CRuleSelectionTrackItemNode>& root);

// The footers of one slot of the sample reply: each footer appended after
// "<BR></BR>" (HTML) or CR LF (text); an empty footer adds nothing.
struct CFooterSlot {
    CStringW html;
    CStringW text;

    void AppendHtmlFooter(const CStringW& footer);
    void AppendTextFooter(const CStringW& footer);
};

// Page 219 with {BASE} removed and the two slots' HTML in place of
// {DISCLAIMER_AFTER_RESPONSE} and {DISCLAIMER_AT_VERY_END}.
CStringW BuildTesterHtmlPage(const CFooterSlot& afterResponse, const CFooterSlot& atVeryEnd);
// Page 220 with the two slots' text in place of the same placeholders.
CStringW BuildTesterTextPage(const CFooterSlot& afterResponse, const CFooterSlot& atVeryEnd);

// The page shown when no rule was selected.
inline constexpr const char16_t* kBlankTestPage = u"<html><head></head><body><br></body></html>";

class CRuleTester {
public:
    enum class Outcome {
        MissingAddresses,  // sender or recipients empty
        SenderNotFound,    // the sender's directory record could not be loaded
        NoRule,            // nothing selected
        Selected,          // footer rules selected
    };

    struct Selection {
        Outcome outcome = Outcome::MissingAddresses;
        CStringA errorText;  // why the sender was not found
        std::vector<CTraceLine> trace;
        CRefCountPtr<AD::CUserAdData> sender;
        std::vector<CRefCountPtr<CRuleDescDisclaimer>> rules;  // in selection order
    };

    struct Pages {
        CStringW htmlPage;
        CStringW textPage;
        KvFsPathW pagePath;  // message.html in the run's test folder
    };

    // `rules` must outlive the tester.
    explicit CRuleTester(const CRuleDescContainer& rules);
    ~CRuleTester();
    CRuleTester(const CRuleTester&) = delete;
    CRuleTester& operator=(const CRuleTester&) = delete;

    // Runs the selection; `sender` and `recipients` (separated as
    // SplitAddressList separates them) are trimmed in place. A rule whose conditions cannot be checked raises
    // Error::KvException.
    Selection Select(CStringA& sender, CStringA& recipients) const;
    // The sample reply with the selected rules' footers, written into a new
    // test folder. Errors of the folder and the page file are raised as
    // Error::KvException; a folder made before stays recorded.
    Pages MakePages(const Selection& selection);

    const std::vector<KvFsPathW>& TestFolders() const { return m_testFolders; }

private:
    const CRuleDescContainer& m_rules;
    std::vector<KvFsPathW> m_testFolders;
};
