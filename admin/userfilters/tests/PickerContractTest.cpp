// The directory pickers on the test directory, the same in both test
// programs: once over the LDIF file, once against slapd. What they find,
// what they return, typed filter characters, the container tree, and a rule
// made with a picked group and a property filter in the server's selection.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>

#include "admin/userfilters/CADContainerPicker.h"
#include "admin/userfilters/CDlgContainerPicker.h"
#include "admin/userfilters/CDlgObjectPicker.h"
#include "admin/userfilters/CDlgUserFilterAdProperty.h"
#include "admin/userfilters/tests/PickerTestSupport.h"
#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvQtText.h"
#include "rules/CRuleDescContainer.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/ad/CUserAdData.h"
#include "rules/ad/CUserFilterAdGroup.h"
#include "rules/ad/CUserFilterAdProperty.h"

namespace UserFiltersTest {
namespace {

using AD::CADObjectPicker;

// Converts UTF-8 literals with Polish letters to QString for comparison with window texts.
QString U(const char* text) { return QString::fromUtf8(text); }

TEST_P(PickerContractTest, FindsUsersByPartOfTheirNamesAndReturnsWhatCallersRead)
{
    CADObjectPicker picker;
    // With empty search text and no rows clicked, the run lists every user, and OK yields a
    // confirmed, empty selection.
    PickerRun run = RunObjectPicker(picker, "", {});
    EXPECT_EQ(run.caption, U("Wybór użytkowników"));
    EXPECT_EQ(run.listed, QStringList({"Anna Nowak", "Ewa Kowal", "Konto * testowe", "Recepcja (parter)",
                                       U("Łukasz Wójcik")}))
        << "every user, by name; no group";

    // The upper-case "NOWAK" still finds "Anna Nowak", so the search must match part of a name
    // regardless of case.
    run = RunObjectPicker(picker, "NOWAK", {"Anna Nowak"});
    ASSERT_TRUE(run.confirmed);
    EXPECT_EQ(run.listed, QStringList({"Anna Nowak"}));
    ASSERT_EQ(run.selection.size(), 1u);
    EXPECT_EQ(run.selection[0].name, "Anna Nowak");
    EXPECT_TRUE(SameObject(run.selection[0].adsPath, AdminTest::kAnnaPath));
    EXPECT_EQ(run.selection[0].className, "user");
    // The UPN differs from the mail address the list shows for this user, so callers reading upn
    // get the principal name, not the mail.
    EXPECT_EQ(run.selection[0].upn, "anna@corp.example");

    // By mail, with a name outside ASCII (narrow text in the ANSI code page).
    run = RunObjectPicker(picker, "lukasz.wojcik@", {U("Łukasz Wójcik")});
    ASSERT_EQ(run.selection.size(), 1u);
    EXPECT_EQ(run.selection[0].name, "\xA3ukasz W\xF3jcik");
    EXPECT_TRUE(SameObject(run.selection[0].adsPath, AdminTest::kLukaszPath));
    // The search text was the start of the mail address, so the picker must also match mail, not
    // only names.
    EXPECT_EQ(run.selection[0].upn, "lukasz@corp.example");
}

TEST_P(PickerContractTest, GroupFiltersOfferGroupsOnly)
{
    CADObjectPicker picker;
    // Both filters are set to groups. The caption changes to the group caption, and users drop out
    // of the list.
    picker.SetUplevelFilter(AD::kGroupFilters);
    picker.SetDownlevelFilter(AD::kDownlevelGroupFilters);
    const PickerRun run = RunObjectPicker(picker, "", {"Kadry", "Projekt Alfa"});
    EXPECT_EQ(run.caption, U("Wybór grup"));
    EXPECT_EQ(run.listed, QStringList({"Kadry", "Projekt Alfa"}));
    ASSERT_EQ(run.selection.size(), 2u);
    // The selection follows list order, so the second clicked group is at index 1.
    EXPECT_EQ(run.selection[1].name, "Projekt Alfa");
    EXPECT_TRUE(SameObject(run.selection[1].adsPath, "LDAP://CN=Projekt Alfa,OU=Groups,DC=corp,DC=example"));
    EXPECT_EQ(run.selection[1].className, "group");
    // Groups carry no UPN, so the field comes back empty rather than missing.
    EXPECT_EQ(run.selection[1].upn, "");
}

// What is typed is searched for as it is: a filter character in the text
// never widens or breaks the search.
TEST_P(PickerContractTest, TypedFilterCharactersFindOnlyThemselves)
{
    // The last three texts appear in no name; each must give an empty list, neither every entry
    // nor a failed search.
    const struct {
        const char* text;
        QStringList found;
    } cases[] = {
        {"*", {"Konto * testowe"}},
        {"(", {"Recepcja (parter)"}},
        {")", {"Recepcja (parter)"}},
        {"(parter)", {"Recepcja (parter)"}},
        {"*)(cn=*", {}},
        {"\\2a", {}},
        {"\\", {}},
    };
    // One picker serves every case, so each Show must start its search afresh.
    CADObjectPicker picker;
    for (const auto& c : cases) {
        QString status;
        KvTestUi().modalHandler = [&](QDialog& dialog) {
            Search(dialog, c.text);
            EXPECT_EQ(ListedNames(dialog), c.found) << c.text;
            // The status is read inside the handler, while the window still exists.
            status = KvFindControl<QLabel>(&dialog, CDlgObjectPicker::kStatus)->text();
        };
        // The handler presses no button, and Show must report no confirmation.
        EXPECT_FALSE(picker.Show(nullptr));
        // The status line stays empty when something is found and gives the not-found text when
        // nothing is.
        EXPECT_EQ(status, c.found.isEmpty() ? U("Nie znaleziono żadnego obiektu.") : QString()) << c.text;
    }
}

TEST_P(PickerContractTest, ContainerPickerBrowsesTheDomainsUnits)
{
    // Caption and title are passed as narrow byte strings; the window must show them as the
    // Unicode texts checked in the handler.
    AD::CADContainerPicker picker("Wyb\xF3r kontenera Active Directory", "Regu\xB3" "a b\xEA" "dzie stosowana...");
    QStringList top;
    QStringList belowUsers;
    KvTestUi().modalHandler = [&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), U("Wybór kontenera Active Directory"));
        EXPECT_EQ(KvFindControl<QLabel>(&dialog, CDlgContainerPicker::kTitle)->text(), U("Reguła będzie stosowana..."));
        auto* tree = KvFindControl<QTreeWidget>(&dialog, CDlgContainerPicker::kTree);
        // The tree holds a single root, named by the domain's DNS name and expanded from the
        // start.
        ASSERT_EQ(tree->topLevelItemCount(), 1);
        QTreeWidgetItem* root = tree->topLevelItem(0);
        EXPECT_EQ(root->text(0), "corp.example");
        EXPECT_TRUE(root->isExpanded());
        for (int i = 0; i < root->childCount(); ++i)
            top << root->child(i)->text(0);
        // Index 1 is "Users", given the root's children "Groups" and "Users" in that order.
        QTreeWidgetItem* users = root->child(1);
        users->setExpanded(true);
        for (int i = 0; i < users->childCount(); ++i)
            belowUsers << users->child(i)->text(0);
        // Checked after the children are collected, so a failure still leaves belowUsers filled
        // for the message below.
        ASSERT_EQ(users->childCount(), 1);
        tree->setCurrentItem(users->child(0));
        KvFindControl<QPushButton>(&dialog, IDOK)->click();
    };
    ASSERT_TRUE(picker.Show(nullptr));
    EXPECT_EQ(top, QStringList({"Groups", "Users"}));
    EXPECT_EQ(belowUsers, QStringList({"Sales"})) << "units, no users";
    EXPECT_TRUE(SameObject(picker.GetPath(), "OU=Sales,OU=Users,DC=corp,DC=example"));
    EXPECT_EQ(picker.GetPath().Find("LDAP:"), -1) << "a plain name, no provider";
}

// A rule for the members of a picked group, except those whose department
// the property filter names: the server's selection takes it for exactly
// the right senders.
TEST_P(PickerContractTest, RuleWithAPickedGroupAndAPropertyFilterSelectsTheRightSenders)
{
    CADObjectPicker picker;
    picker.SetUplevelFilter(AD::kGroupFilters);
    picker.SetDownlevelFilter(AD::kDownlevelGroupFilters);
    const PickerRun run = RunObjectPicker(picker, "alfa", {"Projekt Alfa"});
    ASSERT_EQ(run.selection.size(), 1u);
    // The picked ADsPath is turned into a distinguished name to build the group filter of the
    // accepted senders.
    CRefCountPtr<CUserFilterAdGroup> group(
        new CUserFilterAdGroup(AD::CADDistingushedName(run.selection[0].adsPath)));

    CDlgUserFilterAdProperty dialog(new AD::CPropertyCompareCriteria);
    dialog.show();
    auto* attributes = dialog.item<QComboBox>(CDlgUserFilterAdProperty::kAttribute);
    // Selects the "Department" attribute and adds one criterion with the value "IT" before OK, so
    // GetCriteria returns that single comparison.
    attributes->setCurrentIndex(attributes->findText("Department"));
    dialog.item<QLineEdit>(CDlgUserFilterAdProperty::kValue)->setText("IT");
    dialog.item<QPushButton>(CDlgUserFilterAdProperty::kAdd)->click();
    dialog.item<QPushButton>(IDOK)->click();
    ASSERT_EQ(dialog.result(), IDOK);
    CRefCountPtr<CUserFilterAdProperty> itDepartment(new CUserFilterAdProperty(dialog.GetCriteria()));

    CRuleDescContainer rules;
    CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
    rule->SetName("Projekt Alfa poza IT");
    CUserFiltersCollection accepted;
    accepted.Add(group.Get());
    CUserFiltersCollection blocked;
    blocked.Add(itDepartment.Get());
    // The rule accepts members of the group and blocks senders matching the property filter; a
    // sender must pass both to select it.
    rule->SetAcceptedSenders(accepted);
    rule->SetBlockedSenders(blocked);
    rules.push_back(rule);

    const struct {
        const char* sender;
        bool selected;
    } cases[] = {
        {"anna.nowak@corp.example", true},      // member, sales
        {"lukasz.wojcik@corp.example", false},  // member, IT
        {"recepcja@corp.example", false},       // no member
        {"bob@outside.org", false},             // not in the directory
    };
    for (const auto& c : cases) {
        CRefCountPtr<AD::CUserAdData> sender(new AD::CUserAdData(c.sender));
        // Loads the sender's data from the directory the fixture's TestDirectory routes lookups
        // to.
        sender->Load(nullptr, nullptr);
        std::vector<CRuleDescBasePtr> selected;
        // Recipients are given as the one outside address; each case expects the rule to be
        // selected once or not at all.
        rules.SelectRules(selected, sender, nullptr, CStrVector("bob@outside.org", ";"), nullptr, nullptr);
        // Traced: the first sender is a member of the group and not in IT, giving one rule. The
        // second is a member but in IT, and the third is no member, so both give none.
        EXPECT_EQ(selected.size(), c.selected ? 1u : 0u) << c.sender;
    }
}

}  // namespace
}  // namespace UserFiltersTest
