// A test run without the dialog: the server's selection over the test
// directory, its trace, the footers in the two slots of the sample reply,
// and the test folders.
#include <gtest/gtest.h>

#include "admin/preview/tests/support/AdminTestSupport.h"
#include "admin/tester/CRuleTester.h"
#include "admin/tester/tests/TesterRules.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"

namespace {

using namespace AdminTest;

class RuleTesterTest : public testing::Test {
protected:
    void SetUp() override { UseProgramResources(); }

    // Copies the arguments because Select trims them in place.
    CRuleTester::Selection Select(const char* sender, const char* recipients = "bob@outside.org") const
    {
        CStringA s(sender);
        CStringA r(recipients);
        return m_tester.Select(s, r);
    }
    // Every caller expects a selection; this flags a run that would build pages from nothing.
    CRuleTester::Pages Pages(const char* sender = "anna.nowak@corp.example")
    {
        const CRuleTester::Selection selection = Select(sender);
        EXPECT_EQ(selection.outcome, CRuleTester::Outcome::Selected);
        return m_tester.MakePages(selection);
    }

    LdifTestDirectory m_directory;
    CRuleDescContainer m_rules;
    // Declared after m_rules so the rules outlive the tester, which keeps a reference to them.
    CRuleTester m_tester{m_rules};
};

TEST_F(RuleTesterTest, RunsThatStopBeforeThePages)
{
    CRuleDescDisclaimer& rule = AddRule(m_rules, "Podpis", "personal", 0);
    rule.SetAcceptedSenders(InternalUsers());
    CStringA sender = "  anna.nowak@corp.example ";
    CStringA blank = " \t ";
    // Recipients made only of blanks trim to empty; the sender is still trimmed in place although
    // the run stops.
    EXPECT_EQ(m_tester.Select(sender, blank).outcome, CRuleTester::Outcome::MissingAddresses);
    EXPECT_EQ(sender, "anna.nowak@corp.example") << "trimmed in place";
    EXPECT_EQ(Select("", "bob@outside.org").outcome, CRuleTester::Outcome::MissingAddresses);

    const CRuleTester::Selection unknown = Select("nobody@corp.example");
    EXPECT_EQ(unknown.outcome, CRuleTester::Outcome::SenderNotFound);
    // The error text comes from the sender's directory load, and no trace is built for such a run.
    EXPECT_EQ(unknown.errorText, "Object not found in Active Directory.");
    EXPECT_TRUE(unknown.trace.empty());

    // The rule wants a recipient it is not given.
    rule.SetAcceptedRecipients(Recipients("*@corp.example"));
    const CRuleTester::Selection none = Select("anna.nowak@corp.example");
    EXPECT_EQ(none.outcome, CRuleTester::Outcome::NoRule);
    ASSERT_FALSE(none.trace.empty());
    // The no-match line is a child of the root, so it is the last line, at depth 1.
    EXPECT_EQ(none.trace.back(), (CTraceLine{1, "No matching rule found."}));
    // Select alone never makes a folder; only MakePages does.
    EXPECT_TRUE(m_tester.TestFolders().empty());
}

TEST_F(RuleTesterTest, FootersGoIntoTheSlotOfTheirReplyPosition)
{
    // The two rules get different reply positions, so their footers fall into different slots.
    AddRule(m_rules, "Firma", "company", 1, true);
    AddRule(m_rules, "Podpis", "personal", 0);
    const CRuleTester::Pages pages = Pages();
    const CStringW html = pages.htmlPage;
    // Each footer is preceded by "<BR></BR>"; the after-response slot must come before the
    // very-end slot in the page.
    const int afterResponse = html.Find(u"Marek<br>\r\n<BR></BR><p style=\"font-family:Arial; font-size:11px\">");
    const int atVeryEnd = html.Find(u"</div>\r\n</div>\r\n<BR></BR>\r\n<table");
    EXPECT_NE(afterResponse, -1) << CStringA(html).GetString();
    EXPECT_GT(atVeryEnd, afterResponse);
    // Every placeholder is replaced, and {BASE} is removed.
    EXPECT_EQ(html.Find(u"{DISCLAIMER"), -1);
    EXPECT_EQ(html.Find(u"{BASE}"), -1);
    const CStringW text = pages.textPage;
    // The text page carries the same two slots, each footer after a CR LF separator.
    EXPECT_NE(text.Find(u"Marek\r\n\r\n\r\nZ powa\u017Caniem\r\nAnna Nowak\r\n"), -1) << CStringA(text).GetString();
    EXPECT_TRUE(text.view().ends_with(u"Anna\r\n\r\n\r\nCorp Example Sp. z o.o., ul. D\u0142uga 5, 31-000 Krak\u00F3w\r\n"
                                      u"Ta wiadomo\u015B\u0107 jest poufna.\r\n\r\n"))
        << CStringA(text).GetString();
    // One MakePages call makes one folder, and the returned path is its message.html.
    ASSERT_EQ(m_tester.TestFolders().size(), 1u);
    EXPECT_EQ(CStringW(pages.pagePath), CStringW(m_tester.TestFolders()[0].Combine(u"message.html")));
}

TEST_F(RuleTesterTest, FootersOfOneSlotInSelectionOrder)
{
    // All three rules share one slot, so their footers appear in selection order.
    AddRule(m_rules, "Podpis", "personal", 0, true);
    // Its HTML template is missing, so this rule adds a text footer but no HTML footer and no HTML
    // separator.
    AddRule(m_rules, "Tylko tekst", "missing", 0, true).SetTextTemplatePath(Template("company.txt"));
    AddRule(m_rules, "Firma", "company", 0);
    const CRuleTester::Pages pages = Pages();
    const CStringW html = pages.htmlPage;
    const int personal = html.Find(u"<BR></BR><p style=");
    const int company = html.Find(u"</p><BR></BR>\r\n<table");
    EXPECT_NE(personal, -1) << CStringA(html).GetString();
    EXPECT_GT(company, personal) << "no separator for the rule without an HTML footer";
    const CStringW text = pages.textPage;
    // In the text slot, the text-only rule's footer sits between the other two.
    const int second = text.Find(u"Tel. +48 12 345 67 01\r\n\r\nCorp Example");
    const int third = text.Find(u"poufna.\r\n\r\nCorp Example");
    EXPECT_NE(second, -1) << CStringA(text).GetString();
    EXPECT_GT(third, second);
}

// The recipients are separated as a rule's address list is typed: at ";",
// "," and line breaks, each trimmed.
TEST_F(RuleTesterTest, RecipientsAreSplitAndTrimmed)
{
    AddRule(m_rules, "Do Jana", "personal", 0).SetAcceptedRecipients(Recipients("jan@outside.org"));
    const struct {
        const char* recipients;
        CRuleTester::Outcome outcome;
    } cases[] = {
        {" x ;; jan@outside.org ;", CRuleTester::Outcome::Selected},
        {" x ;; jan@outside.orgg ;", CRuleTester::Outcome::NoRule},
        {"bob@outside.org, jan@outside.org", CRuleTester::Outcome::Selected},
        {"bob@outside.org\r\njan@outside.org", CRuleTester::Outcome::Selected},
        {"bob@outside.org jan@outside.org", CRuleTester::Outcome::NoRule},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Select("anna.nowak@corp.example", c.recipients).outcome, c.outcome) << c.recipients;
}

TEST_F(RuleTesterTest, FoldersOfEveryRunGoWithTheTester)
{
    AddRule(m_rules, "Firma", "company", 1);
    std::vector<KvFsPathW> folders;
    {
        CRuleTester tester(m_rules);
        // Each run makes its own folder and its own picture-name set, so every folder holds
        // LOGO.PNG with no suffix.
        for (int run = 0; run < 3; ++run) {
            CStringA sender = "anna.nowak@corp.example";
            CStringA recipients = "bob@outside.org";
            tester.MakePages(tester.Select(sender, recipients));
        }
        folders = tester.TestFolders();
        ASSERT_EQ(folders.size(), 3u);
        for (const KvFsPathW& folder : folders)
            EXPECT_TRUE(folder.Combine(u"LOGO.PNG").Exists()) << CStringA(folder).GetString();
    }
    // Destroying the tester deleted all three folders.
    for (const KvFsPathW& folder : folders)
        EXPECT_FALSE(folder.Exists()) << CStringA(folder).GetString();
}

}  // namespace
