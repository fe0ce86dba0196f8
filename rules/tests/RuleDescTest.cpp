/*
 * Tests CRuleDescDisclaimer: its defaults, the exact bytes of its archive image, a round trip of
 * every field, and how older layouts are read and turned into filters. Each typed record starts
 * with the rule's type id and its base version, then the enabled flag and name, and from version 2
 * on the description, with a process-further flag in version 3. After these come a disclaimer
 * version and its own fields. Older layouts store senders as address strings, and loading turns
 * them into SMTP-address filters. The last test covers the CRuleDescContainer block: load, damage,
 * save and removal.
 */
#include <gtest/gtest.h>

#include "base/KvMemoryArchive.h"
#include "rules/CRuleDescContainer.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/tests/support/SettingsImages.h"

using namespace TestSupport;

namespace {

// The image of a rule with every field at its default and the given name.
ArchiveBytes DefaultRule(const char* name)
{
    RuleImage rule;
    rule.name = name;
    return rule.Bytes();
}

// The dynamic_cast to a reference throws std::bad_cast when the one filter is of another class, so
// a wrong type fails the test.
const CUserFilterSmtpAddress& OnlyAddressFilter(const CUserFiltersCollection& filters)
{
    EXPECT_EQ(filters.size(), 1u);
    return dynamic_cast<const CUserFilterSmtpAddress&>(*filters.at(0));
}

// Gives null when ReadRule returns nothing or a rule of another class. When `failed` is given, it
// is overwritten on every call, so a result never carries over from an earlier load.
CRefCountPtr<CRuleDescDisclaimer> LoadRule(const ArchiveBytes& typedRecord, bool* failed = nullptr)
{
    KvMemoryArchive archive;
    FillArchive(archive, typedRecord.Bytes());
    CRuleDescBasePtr rule = ReadRule(archive);
    if (failed)
        *failed = archive.IsFailed();
    return CRefCountPtr<CRuleDescDisclaimer>(dynamic_cast<CRuleDescDisclaimer*>(rule.Get()));
}

TEST(RuleDesc, Defaults)
{
    CRuleDescDisclaimer rule;
    EXPECT_TRUE(rule.IsEnabled());
    EXPECT_FALSE(rule.GetProcessFurtherRules());
    EXPECT_EQ(rule.GetReplyPosition(), 0);
    EXPECT_EQ(rule.GetOnlyWhenAbsent(), 1);
    ASSERT_TRUE(rule.GetContentFilters());
    EXPECT_FALSE(rule.GetContentFilters()->IsEnabled());
    // 2 is not a rule type id, so no rule is created.
    EXPECT_EQ(CreateRuleDesc(2), nullptr);
}

TEST(RuleDesc, DefaultRuleBytes)
{
    CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
    rule->SetName("R");
    KvMemoryArchive archive;
    archive.WriteObject(rule);
    // The default image is 156 bytes and equals the one RuleImage builds.
    EXPECT_EQ(archive.GetSize(), 156u);
    EXPECT_EQ(BytesOf(archive), DefaultRule("R").Bytes());
}

TEST(RuleDesc, RoundTripKeepsEveryField)
{
    CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
    rule->SetName("Sales");
    rule->SetDescription("line one\r\nline two");
    rule->SetEnabled(false);
    rule->SetProcessFurtherRules(true);
    rule->SetTextTemplatePath("T/a.txt");
    rule->SetHtmlTemplatePath("T/a.html");
    rule->SetReplyPosition(1);
    rule->SetOnlyWhenAbsent(0);
    CUserFiltersCollection filters;
    filters.Add(new CUserFilterSmtpAddress(CStringA("*@a.com"), true));
    rule->SetAcceptedSenders(filters);
    // The same collection grows after SetAcceptedSenders. Yet the loaded accepted list still has
    // one filter and the blocked list two, so the rule does not share the caller's collection.
    filters.Add(new CUserFilterExternalUser);
    rule->SetBlockedRecipients(filters);
    rule->GetContentFilters()->SetEnabled(true);
    rule->GetContentFilters()->push_back(new CContentFilter("x", 1, false));

    KvMemoryArchive archive;
    archive.WriteObject(rule);
    archive.Rewind();
    CRefCountPtr<CRuleDescDisclaimer> loaded(dynamic_cast<CRuleDescDisclaimer*>(ReadRule(archive).Get()));
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(archive.IsAtEnd());
    EXPECT_EQ(loaded->GetName(), "Sales");
    EXPECT_EQ(loaded->GetDescription(), "line one\r\nline two");
    EXPECT_FALSE(loaded->IsEnabled());
    EXPECT_TRUE(loaded->GetProcessFurtherRules());
    EXPECT_EQ(loaded->GetTextTemplatePath(), "T/a.txt");
    EXPECT_EQ(loaded->GetHtmlTemplatePath(), "T/a.html");
    EXPECT_EQ(loaded->GetReplyPosition(), 1);
    EXPECT_EQ(loaded->GetOnlyWhenAbsent(), 0);
    EXPECT_EQ(loaded->GetAcceptedSenders().size(), 1u);
    EXPECT_TRUE(loaded->GetBlockedSenders().empty());
    EXPECT_TRUE(loaded->GetAcceptedRecipients().empty());
    ASSERT_EQ(loaded->GetBlockedRecipients().size(), 2u);
    // 1007 is the type id the external-user filter is saved and loaded with.
    EXPECT_EQ(loaded->GetBlockedRecipients()[1]->GetTypeId(), 1007);
    EXPECT_TRUE(loaded->GetContentFilters()->IsEnabled());
    ASSERT_EQ(loaded->GetContentFilters()->size(), 1u);

    // Saved again, the bytes are the same.
    KvMemoryArchive again;
    again.WriteObject(loaded);
    EXPECT_EQ(BytesOf(again), BytesOf(archive));
}

TEST(RuleDesc, VersionFourHasNoRecipientsOrContentFilters)
{
    // Fields after the base part: disclaimer version 4, an empty accepted-senders list, a
    // blocked-senders list holding one type-1007 filter, the text and HTML template paths, then
    // reply position 1 and only-when-absent 0.
    const auto rule = LoadRule(ArchiveBytes()
                                   .Int(1)
                                   .Int(3)
                                   .Flag(true)
                                   .Str("r")
                                   .Str("d")
                                   .Flag(true)
                                   .Int(4)
                                   .Append(EmptyFilterList())
                                   .Append(ArchiveBytes().Int(1).Int(1).Int(1007).Int(1))
                                   .Str("t.txt")
                                   .Str("t.html")
                                   .Int(1)
                                   .Int(0));
    ASSERT_TRUE(rule);
    EXPECT_EQ(rule->GetBlockedSenders().size(), 1u);
    EXPECT_EQ(rule->GetHtmlTemplatePath(), "t.html");
    EXPECT_EQ(rule->GetReplyPosition(), 1);
    EXPECT_EQ(rule->GetOnlyWhenAbsent(), 0);
    // Version 4 has no recipient lists or content filters, so these keep their empty, disabled
    // defaults.
    EXPECT_TRUE(rule->GetAcceptedRecipients().empty());
    EXPECT_TRUE(rule->GetBlockedRecipients().empty());
    EXPECT_TRUE(rule->GetContentFilters()->empty());
    EXPECT_FALSE(rule->GetContentFilters()->IsEnabled());
}

TEST(RuleDesc, OldLayoutsBuildAddressFilters)
{
    // Base version 1: enabled and name only.
    const auto v1 = LoadRule(ArchiveBytes()
                                 .Int(1)
                                 .Int(1)
                                 .Flag(true)
                                 .Str("old")
                                 .Int(1)
                                 .Str("john@corp.com; *.corp.com")
                                 .Str("")
                                 .Str("a.txt")
                                 .Str("a.html"));
    ASSERT_TRUE(v1);
    EXPECT_EQ(v1->GetName(), "old");
    EXPECT_EQ(v1->GetDescription(), "");
    EXPECT_FALSE(v1->GetProcessFurtherRules());
    const CUserFilterSmtpAddress& accepted = OnlyAddressFilter(v1->GetAcceptedSenders());
    // The two addresses become one filter, and its description drops the space after ';'.
    EXPECT_EQ(accepted.GetDescription(), "john@corp.com;*.corp.com");
    EXPECT_FALSE(accepted.IsMainAddressOnly());
    EXPECT_TRUE(v1->GetBlockedSenders().empty());
    EXPECT_EQ(v1->GetTextTemplatePath(), "a.txt");
    EXPECT_EQ(v1->GetReplyPosition(), 0);
    EXPECT_EQ(v1->GetOnlyWhenAbsent(), 1);

    // Version 2 adds a trailing integer. Its value of 1 makes the blocked-senders filter match the
    // main address only, and the empty accepted string gives no filter at all.
    const auto v2 = LoadRule(ArchiveBytes()
                                 .Int(1)
                                 .Int(2)
                                 .Flag(false)
                                 .Str("two")
                                 .Str("desc")
                                 .Int(2)
                                 .Str("")
                                 .Str("spam@x.com")
                                 .Str("")
                                 .Str("")
                                 .Int(1));
    ASSERT_TRUE(v2);
    EXPECT_EQ(v2->GetDescription(), "desc");
    EXPECT_TRUE(v2->GetAcceptedSenders().empty());
    EXPECT_TRUE(OnlyAddressFilter(v2->GetBlockedSenders()).IsMainAddressOnly());

    // Version 3 reads the same main-address integer, then the reply position (7) and
    // only-when-absent (0).
    const auto v3 = LoadRule(ArchiveBytes()
                                 .Int(1)
                                 .Int(3)
                                 .Flag(true)
                                 .Str("three")
                                 .Str("")
                                 .Flag(true)
                                 .Int(3)
                                 .Str("*@a.com")
                                 .Str("")
                                 .Str("")
                                 .Str("")
                                 .Int(2)
                                 .Int(7)
                                 .Int(0));
    ASSERT_TRUE(v3);
    EXPECT_FALSE(OnlyAddressFilter(v3->GetAcceptedSenders()).IsMainAddressOnly());  // only 1 counts
    EXPECT_EQ(v3->GetReplyPosition(), 7);
    EXPECT_EQ(v3->GetOnlyWhenAbsent(), 0);
}

TEST(RuleDesc, UnknownVersionsMarkTheImageDamaged)
{
    bool failed = false;
    // A known base version whose disclaimer version, 6, is unknown.
    LoadRule(ArchiveBytes().Int(1).Int(3).Flag(true).Str("r").Str("").Flag(false).Int(6).Int(0), &failed);
    EXPECT_TRUE(failed);
    // Base version 4 is unknown, so reading stops at once and sets the failed flag.
    LoadRule(ArchiveBytes().Int(1).Int(4).Flag(true).Str("r").Int(5), &failed);
    EXPECT_TRUE(failed);
}

TEST(RuleDescContainer, BlockRoundTripAndDamage)
{
    CRuleDescContainer rules;
    KvMemoryArchive archive;
    // List version 1 with count 0 gives an empty container.
    FillArchive(archive, ArchiveBytes().Int(1).Int(0).Bytes());
    rules.Load(archive);
    EXPECT_TRUE(rules.empty());

    // Any list version; rules read in order; a rule of an unknown type stops
    // the block, the rules before it stay.
    FillArchive(archive, ArchiveBytes()
                             .Int(9)
                             .Int(3)
                             .Append(DefaultRule("a"))
                             .Append(DefaultRule("b"))
                             .Int(2)
                             .Append(DefaultRule("c"))
                             .Bytes());
    // The leading 2 of the third record is the unknown type.
    rules.Load(archive);
    ASSERT_EQ(rules.size(), 2u);
    EXPECT_EQ(rules[0]->GetName(), "a");
    EXPECT_EQ(rules[1]->GetName(), "b");
    EXPECT_TRUE(archive.IsFailed());

    // A rule cut short is not kept.
    const auto whole = ArchiveBytes().Int(1).Int(2).Append(DefaultRule("a")).Append(DefaultRule("b")).Bytes();
    // Dropping the last 10 bytes cuts rule "b" short. The load keeps only "a" and replaces what an
    // earlier Load left, rather than adding to it.
    FillArchive(archive, std::vector<uint8_t>(whole.begin(), whole.end() - 10));
    rules.Load(archive);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_TRUE(archive.IsFailed());

    FillArchive(archive, whole);
    rules.Load(archive);
    KvMemoryArchive saved;
    rules.Save(saved);
    // Saving the loaded version-1 block gives back the same bytes.
    EXPECT_EQ(BytesOf(saved), whole);

    rules.push_back(rules[0]);
    // The list holds "a", "b", "a". Remove drops every entry pointing to that rule, so 3 entries
    // become 1, leaving "b".
    rules.Remove(rules[0]);
    ASSERT_EQ(rules.size(), 1u);
    EXPECT_EQ(rules[0]->GetName(), "b");
}

}  // namespace
