/*
 * Tests CRuleDescContainer::SelectRules, which walks the rules in order and skips disabled ones.
 * For each rule it checks blocked and then accepted senders, then blocked and then accepted
 * recipients, and writes each check into a trace tree when a root is given. Selection stops after
 * the first rule taken unless that rule's process-further flag is set. A filter that throws ends
 * the whole selection with a KvExceptionText naming the rule and leaves no rule selected. The
 * fixture keeps the rules, the sender and the trace root between calls.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

#include "base/KvException.h"
#include "rules/CRuleDescContainer.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/ad/CUserAdData.h"

namespace {

using NodePtr = CRefCountPtr<CRuleSelectionTrackItemNode>;

// A filter whose test fails: with an error of the system's family or another.
class FailingFilter : public IUserFilter {
public:
    // The flag chooses whether Match throws a KvExceptionText or a std::logic_error, which
    // SelectRules reports differently.
    explicit FailingFilter(bool systemError) : m_systemError(systemError) {}
    int GetTypeId() const override { return kUserFilterAdGroup; }
    void Save(KvMemoryArchive&) const override {}
    void Load(KvMemoryArchive&) override {}
    IUserFilter* Clone() const override { return new FailingFilter(m_systemError); }
    CStringA GetDescription() const override { return "failing"; }
    bool Match(CRefCountPtr<AD::CUserAdData>, CComPtr<IADQueryResultsetCache>, NodePtr trace,
               CComPtr<ILogFile>) const override
    {
        // The line added before the throw stays in the trace, as the failure test checks.
        return MatchWithTrace(trace, [&](CRuleSelectionTrackItem& item) -> bool {
            item.AddLine("Checking the directory.");
            if (m_systemError)
                KV_THROW(Error::KvExceptionText, "The directory cannot be reached.");
            throw std::logic_error("no");
        });
    }
    int GetKindIndex() const override { return 0; }

private:
    bool m_systemError;
};

CUserFiltersCollection Addresses(const char* patterns)
{
    CUserFiltersCollection filters;
    filters.Add(new CUserFilterSmtpAddress(CAddressVector(patterns), true));
    return filters;
}

CRefCountPtr<CRuleDescDisclaimer> AddRule(CRuleDescContainer& rules, const char* name)
{
    CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
    rule->SetName(name);
    rules.push_back(rule);
    return rule;
}

class SelectRulesTest : public testing::Test {
protected:
    // Runs the selection; the names of the selected rules, and the trace as
    // an indented text.
    std::vector<CStringA> Select(const char* recipients = "x@ext.org")
    {
        // A fresh root for each call, so Trace shows only the latest selection. The recipients
        // text is split on ';', and an empty text gives no recipients.
        root = new CRuleSelectionTrackItemNode("Rules");
        std::vector<CRuleDescBasePtr> selected;
        rules.SelectRules(selected, CRefCountPtr<AD::CUserAdData>(new AD::CUserAdData(sender)), nullptr,
                          CStrVector(CStringA(recipients), CStringA(";"), true), root, nullptr);
        std::vector<CStringA> names;
        for (const auto& rule : selected)
            names.push_back(rule->GetName());
        return names;
    }
    std::string Trace() const
    {
        std::string text;
        // RenderTrace gives one line per node, with one tab for each level of depth.
        for (const CStringA& line : RenderTrace(root))
            text += std::string(line) + "\n";
        return text;
    }

    CRuleDescContainer rules;
    CStringA sender = "john@corp.com";
    NodePtr root;
};

// The lines of a rule whose sender lists and blocked recipients are empty.
const std::string kOpenSenderChecks =
    "\t\tChecking blocked senders.\n"
    "\t\t\tNo blocked sender defined.\n"
    "\t\tChecking accepted senders.\n"
    "\t\t\tthis rule acceppts any sender.\n"
    "\t\tChecking blocked recipients.\n"
    "\t\t\tNo blocked recipients defined.\n"
    "\t\tChecking accepted recipients.\n";

// The lines of rule "A" when every check passes.
const std::string kOpenRuleA = "\tChecking rule 'A'\n" + kOpenSenderChecks +
                               "\t\t\tThis rule accepts any recipient.\n"
                               "\tRule 'A' selected.\n";

TEST_F(SelectRulesTest, EmptyList)
{
    EXPECT_TRUE(Select().empty());
    EXPECT_TRUE(root->GetChildren().empty());
}

TEST_F(SelectRulesTest, FirstOpenRuleEndsTheSelection)
{
    AddRule(rules, "A");
    AddRule(rules, "B");
    EXPECT_EQ(Select(), std::vector<CStringA>{"A"});
    // The trace holds no lines for "B", so it was never tried.
    EXPECT_EQ(Trace(), "Rules\n" + kOpenRuleA);
}

TEST_F(SelectRulesTest, GoOnFlagLetsTheNextRuleBeTried)
{
    AddRule(rules, "A")->SetProcessFurtherRules(true);
    AddRule(rules, "B");
    AddRule(rules, "C");
    // "B" has no process-further flag, so "C" is not tried. The 4 root children are "Checking
    // rule" and "selected" for each of A and B.
    EXPECT_EQ(Select(), (std::vector<CStringA>{"A", "B"}));
    EXPECT_EQ(root->GetChildren().size(), 4u);
}

TEST_F(SelectRulesTest, DisabledRuleLeavesNoTrace)
{
    AddRule(rules, "Off")->SetEnabled(false);
    AddRule(rules, "A");
    EXPECT_EQ(Select(), std::vector<CStringA>{"A"});
    // A disabled rule adds no node at all.
    EXPECT_EQ(Trace(), "Rules\n" + kOpenRuleA);
}

TEST_F(SelectRulesTest, BlockedSenderPassesTheRuleOver)
{
    AddRule(rules, "Blocked")->SetBlockedSenders(Addresses("*@corp.com"));
    AddRule(rules, "A");
    EXPECT_EQ(Select(), std::vector<CStringA>{"A"});
    // After a blocked sender matches, the rule gets no accepted-sender or recipient checks and no
    // "selected" line.
    EXPECT_EQ(Trace(), std::string("Rules\n"
                                   "\tChecking rule 'Blocked'\n"
                                   "\t\tChecking blocked senders.\n"
                                   "\t\t\tChecking if user 'john@corp.com' has main address matching following "
                                   "list: *@corp.com\n"
                                   "\t\t\tUser address matches the list.\n") +
                           kOpenRuleA);
}

TEST_F(SelectRulesTest, AcceptedSenderMustMatch)
{
    AddRule(rules, "Sales")->SetAcceptedSenders(Addresses("*@sales.corp.com"));
    EXPECT_TRUE(Select().empty());
    // Changing the fixture's sender changes the user that the next Select builds.
    sender = "ann@sales.corp.com";
    EXPECT_EQ(Select(), std::vector<CStringA>{"Sales"});
}

TEST_F(SelectRulesTest, Recipients)
{
    const auto rule = AddRule(rules, "R");
    CUserFiltersCollection accepted;
    accepted.Add(new CUserFilterRecipientsSmtpAddress(CStringA("*@partner.com")));
    rule->SetAcceptedRecipients(accepted);

    EXPECT_TRUE(Select("a@ext.org;b@other.org").empty());
    // One accepted recipient among several is enough; the later ones are not asked.
    EXPECT_EQ(Select("a@ext.org;b@partner.com;c@partner.com"), std::vector<CStringA>{"R"});
    EXPECT_EQ(Trace(), "Rules\n"
                       "\tChecking rule 'R'\n" +
                           kOpenSenderChecks +
                       "\t\t\tChecking if user 'a@ext.org' has main address matching following list: *@partner.com\n"
                       "\t\t\tUser address does not match the list.\n"
                       "\t\t\tChecking if user 'b@partner.com' has main address matching following list: "
                       "*@partner.com\n"
                       "\t\t\tUser address matches the list.\n"
                       "\tRule 'R' selected.\n");

    // One blocked recipient passes the rule over.
    rule->SetBlockedRecipients(Addresses("b@partner.com"));
    EXPECT_TRUE(Select("a@partner.com;b@partner.com").empty());
    EXPECT_EQ(Select("a@partner.com"), std::vector<CStringA>{"R"});
    // No recipients: nobody is accepted.
    EXPECT_TRUE(Select("").empty());
}

TEST_F(SelectRulesTest, FailingFilterEndsTheWholeSelection)
{
    // "First" passes and lets "Groups" be tried, where the filter throws.
    AddRule(rules, "First")->SetProcessFurtherRules(true);
    CUserFiltersCollection failing;
    failing.Add(new FailingFilter(true));
    AddRule(rules, "Groups")->SetAcceptedSenders(failing);

    root = new CRuleSelectionTrackItemNode("Rules");
    std::vector<CRuleDescBasePtr> selected;
    try {
        rules.SelectRules(selected, new AD::CUserAdData(sender), nullptr, CStrVector(), root, nullptr);
        FAIL() << "no error";
    } catch (const Error::KvExceptionText& e) {
        // The message is the rule-prefixed text followed by the original error text.
        EXPECT_EQ(e.GetErrorText(),
                  "Error checking selection conditions for rule 'Groups'. The directory cannot be reached.");
    }
    // No rule is returned for the message; the trace keeps the failing filter's lines.
    EXPECT_TRUE(selected.empty());
    EXPECT_EQ(RenderTrace(root).back(), "\t\t\tChecking the directory.");

    CUserFiltersCollection other;
    other.Add(new FailingFilter(false));
    // Reaching "Other" shows that a null entry is passed over, and selection also runs with no
    // trace root.
    rules[1] = nullptr;
    AddRule(rules, "Other")->SetBlockedSenders(other);
    try {
        rules.SelectRules(selected, new AD::CUserAdData(sender), nullptr, CStrVector(), nullptr, nullptr);
        FAIL() << "no error";
    } catch (const Error::KvExceptionText& e) {
        // An error outside the KvExceptionText family gives this generic text, without the
        // original message.
        EXPECT_EQ(e.GetErrorText(), "Unknown error checking selection conditions for rule 'Other'");
    }
}

TEST_F(SelectRulesTest, WorksWithoutTrace)
{
    AddRule(rules, "Blocked")->SetBlockedSenders(Addresses("*@corp.com"));
    AddRule(rules, "A");
    std::vector<CRuleDescBasePtr> selected;
    // With no trace root, "Blocked" is still passed over and "A" is taken.
    rules.SelectRules(selected, new AD::CUserAdData(sender), nullptr, CStrVector(), nullptr, nullptr);
    ASSERT_EQ(selected.size(), 1u);
    EXPECT_EQ(selected[0]->GetName(), "A");
}

// The rules loaded once are shared by every thread of the resident service:
// selections made at once leave each rule with the one reference the list
// holds, whatever they took and gave back meanwhile.
TEST_F(SelectRulesTest, SelectionsFromManyThreadsAtOnceLeaveTheSharedRulesIntact)
{
    AddRule(rules, "A")->SetProcessFurtherRules(true);
    AddRule(rules, "B");
    const CRuleDescContainer& shared = rules;
    std::vector<std::thread> threads;
    // 8 threads run 20000 selections each through a const reference. Each run takes references to
    // "A" and "B", copies them, and releases both the copies and the originals.
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&shared] {
            for (int i = 0; i < 20000; ++i) {
                std::vector<CRuleDescBasePtr> selected;
                shared.SelectRules(selected, CRefCountPtr<AD::CUserAdData>(new AD::CUserAdData("john@corp.com")),
                                   nullptr, CStrVector(CStringA("x@ext.org"), CStringA(";"), true), nullptr, nullptr);
                const std::vector<CRuleDescBasePtr> executed(selected);  // as the executor keeps them
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    // After all threads join, each count must be back to the list's single reference.
    for (const CRuleDescBasePtr& rule : rules)
        EXPECT_EQ(rule->GetRefCount(), 1) << rule->GetName();
}

}  // namespace
