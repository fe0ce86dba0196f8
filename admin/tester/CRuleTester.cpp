/*
 * Runs one rule-tester pass in two steps. Select trims the addresses, loads the sender from the
 * directory, and lets the rule container choose rules with a silent log and a trace tree; it keeps
 * only the footer rules and flattens the trace into depth-numbered lines. MakePages takes that
 * selection and makes a new test folder, recorded before anything else can fail. It loads each
 * rule's HTML and text footers, copies the HTML footer's pictures into the folder, and sorts the
 * footers into two slots by reply position. The slots fill both page templates, and only the HTML
 * page is written to disk; the destructor deletes every recorded folder.
 */
#include "admin/tester/CRuleTester.h"

#include "admin/preview/CLogFileFakeImpl.h"
#include "admin/preview/PreviewPages.h"
#include "admin/preview/TextResources.h"
#include "admin/tester/CTesterInlineImagesProcessor.h"
#include "admin/tester/TestFolders.h"
#include "rules/CAddressVector.h"

namespace {

// Preorder walk: a node's non-empty lines get its own depth, then each child follows at depth + 1.
// The root (depth 0) contributes no lines, so a root → rule → condition chain yields {1, rule
// line} then {2, condition line}.
void AppendTraceLines(const CRefCountPtr<CRuleSelectionTrackItemNode>& node, int depth,
                      std::vector<CTraceLine>& lines)
{
    if (depth > 0)
        for (const CStringA& line : node->GetItem().GetLines())
            if (!line.IsEmpty())
                lines.push_back({depth, line});
    for (const CRefCountPtr<CRuleSelectionTrackItemNode>& child : node->GetChildren())
        AppendTraceLines(child, depth + 1, lines);
}

// `kind` picks which member, html or text, is read from both slots, so one routine fills either
// page.
CStringW FillPage(int id, const CFooterSlot& afterResponse, const CFooterSlot& atVeryEnd,
                  CStringW CFooterSlot::*kind)
{
    CStringW page = LoadTextResource(id);
    page.Replace(u"{BASE}", u"");
    page.Replace(u"{DISCLAIMER_AFTER_RESPONSE}", afterResponse.*kind);
    page.Replace(u"{DISCLAIMER_AT_VERY_END}", atVeryEnd.*kind);
    return page;
}

}  // namespace

std::vector<CTraceLine> TraceLines(const CRefCountPtr<CRuleSelectionTrackItemNode>& root)
{
    std::vector<CTraceLine> lines;
    // A null root gives an empty trace instead of being walked.
    if (root)
        AppendTraceLines(root, 0, lines);
    return lines;
}

void CFooterSlot::AppendHtmlFooter(const CStringW& footer)
{
    // Empty footers are skipped so a rule without a footer of this kind adds no stray separator.
    if (footer.IsEmpty())
        return;
    html += u"<BR></BR>";
    html += footer;
}

void CFooterSlot::AppendTextFooter(const CStringW& footer)
{
    if (footer.IsEmpty())
        return;
    text += u"\r\n";
    text += footer;
}

CStringW BuildTesterHtmlPage(const CFooterSlot& afterResponse, const CFooterSlot& atVeryEnd)
{
    return FillPage(kTesterHtmlPage, afterResponse, atVeryEnd, &CFooterSlot::html);
}

CStringW BuildTesterTextPage(const CFooterSlot& afterResponse, const CFooterSlot& atVeryEnd)
{
    // The text page has no {BASE}; removing none changes nothing.
    return FillPage(kTesterTextPage, afterResponse, atVeryEnd, &CFooterSlot::text);
}

CRuleTester::CRuleTester(const CRuleDescContainer& rules) : m_rules(rules) {}

CRuleTester::~CRuleTester()
{
    // A folder still open elsewhere, or already gone, is left as it is.
    for (const KvFsPathW& folder : m_testFolders) {
        // Each folder is tried on its own; an exception from one is swallowed so the rest are
        // still deleted and the destructor does not throw.
        try {
            DeleteTempFolder(KvFsPathA(folder.GetString()));
        } catch (...) {
        }
    }
}

CRuleTester::Selection CRuleTester::Select(CStringA& sender, CStringA& recipients) const
{
    Selection selection;
    sender.Trim();
    recipients.Trim();
    // Either one empty after trimming keeps the default MissingAddresses outcome, with no sender,
    // rules or trace.
    if (sender.IsEmpty() || recipients.IsEmpty())
        return selection;

    selection.sender = new AD::CUserAdData(sender);
    // A sender that cannot be loaded stops the run before any selection, so its trace stays empty.
    if (!selection.sender->Load(nullptr, nullptr)) {
        selection.outcome = Outcome::SenderNotFound;
        selection.errorText = selection.sender->GetLastErrorText();
        return selection;
    }

    const CComPtr<ILogFile> log = CreateLogFileFake();
    // Unnamed root: its own lines are never listed, only the nodes the selection hangs below it.
    const CRefCountPtr<CRuleSelectionTrackItemNode> root(new CRuleSelectionTrackItemNode(CStringA()));
    // Separated as the rules' own address lists are typed.
    const CStrVector recipientList = SplitAddressList(recipients);
    std::vector<CRuleDescBasePtr> selected;
    m_rules.SelectRules(selected, selection.sender, nullptr, recipientList, root, log);
    // Only footer rules are kept, in selection order; any other selected rule is dropped here.
    for (const CRuleDescBasePtr& rule : selected)
        if (auto* footerRule = dynamic_cast<CRuleDescDisclaimer*>(rule.Get()))
            selection.rules.emplace_back(footerRule);
    // Added as a child of the root so it appears as the last trace line, at depth 1.
    if (selection.rules.empty())
        root->AddChild(CRefCountPtr<CRuleSelectionTrackItemNode>(
            new CRuleSelectionTrackItemNode(CStringA("No matching rule found."))));
    selection.outcome = selection.rules.empty() ? Outcome::NoRule : Outcome::Selected;
    selection.trace = TraceLines(root);
    return selection;
}

CRuleTester::Pages CRuleTester::MakePages(const Selection& selection)
{
    const KvFsPathW folder = CreateTestFolder();
    // Recorded at once so the destructor deletes the folder even if a later step throws.
    m_testFolders.push_back(folder);

    // One picture container for the run: no name is used twice in the folder.
    const CRefCountPtr<CTesterInlineImagesContainer> names(new CTesterInlineImagesContainer());
    CTesterInlineImagesProcessor pictures(folder, names);
    const CComPtr<ILogFile> log = CreateLogFileFake();
    CFooterSlot afterResponse;
    CFooterSlot atVeryEnd;
    for (const CRefCountPtr<CRuleDescDisclaimer>& rule : selection.rules) {
        const CStringA& htmlPath = rule->GetHtmlTemplatePath();
        const CStringW html = pictures.Process(LoadHtmlFooter(log, htmlPath, selection.sender), KvFsPathW(htmlPath));
        const CStringW text = LoadTextFooter(log, rule->GetTextTemplatePath(), selection.sender);
        // Below-reply footers go into the after-response slot; every other position goes to the
        // very end. Within a slot, footers keep selection order.
        CFooterSlot& slot =
            rule->GetReplyPosition() == CRuleDescDisclaimer::kReplyPositionBelowReply ? afterResponse : atVeryEnd;
        slot.AppendHtmlFooter(html);
        slot.AppendTextFooter(text);
    }

    Pages pages;
    pages.htmlPage = BuildTesterHtmlPage(afterResponse, atVeryEnd);
    pages.textPage = BuildTesterTextPage(afterResponse, atVeryEnd);
    pages.pagePath = folder.Combine(u"message.html");
    // Only the HTML page goes to disk; the text page is returned in memory.
    WriteUnicodePage(pages.pagePath, pages.htmlPage);
    return pages;
}
