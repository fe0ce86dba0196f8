// The directory pickers' windows: their controls and texts, cancel and a
// second run, one or several objects, Enter in the search field, the user
// picker the preview and the tester reach, and a directory that cannot be
// bound or searched.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>

#include "admin/preview/UserPicker.h"
#include "admin/userfilters/CADContainerPicker.h"
#include "admin/userfilters/CDlgContainerPicker.h"
#include "admin/userfilters/CDlgObjectPicker.h"
#include "admin/userfilters/tests/PickerTestSupport.h"
#include "base/KvException.h"
#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvListCtrl.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "platform/adsi/DirectoryBackends.h"

namespace {

using namespace UserFiltersTest;
using AD::CADObjectPicker;

QString U(const char* text) { return QString::fromUtf8(text); }

// The test directory whose subtree searches fail, as a busy server's do.
class FailingSearches : public Adsi::IDirectoryBackend {
public:
    // Every call except Search goes unchanged to this program's test backend.
    Adsi::DirectoryStatus Connect(Adsi::Provider provider) override { return m_inner->Connect(provider); }
    Adsi::DirectoryStatus GetSearchRoot(Adsi::Provider provider, std::string& dn) override
    {
        return m_inner->GetSearchRoot(provider, dn);
    }
    Adsi::DirectoryStatus Search(Adsi::Provider provider, const Adsi::SearchRequest& request,
                                 std::vector<Adsi::DirectoryEntry>& entries) override
    {
        // Only base-scope searches reach the real directory. Reading one object still works, while
        // any subtree search fails with a busy error whose message the last test looks for in the
        // status line.
        if (request.scope != Adsi::SearchScope::Base)
            return Adsi::DirectoryStatus::Error(HRESULT_FROM_WIN32(ERROR_DS_BUSY), "The server is busy.");
        return m_inner->Search(provider, request, entries);
    }
    Adsi::DirectoryStatus GetDomainDnsName(std::string& name) override { return m_inner->GetDomainDnsName(name); }
    bool IsKnownServer(Adsi::Provider provider, std::string_view server) override
    {
        return m_inner->IsKnownServer(provider, server);
    }

private:
    // Built per instance from this program's test directory, so the failing wrapper holds the same
    // entries.
    std::shared_ptr<Adsi::IDirectoryBackend> m_inner = MakePickerTestBackend();
};

// Points at an LDIF file that does not exist and sets no base DN, so binding fails with a message
// naming the file.
std::shared_ptr<Adsi::IDirectoryBackend> MissingDirectory()
{
    Adsi::DirectoryConfig config;
    config.ldifFile = AdminTest::kData + "/no-such-directory.ldif";
    return Adsi::CreateDirectoryBackend(config);
}

class PickerDialogsTest : public testing::Test {
protected:
    void SetUp() override { AdminTest::UseProgramResources(); }
    // Clears the modal handler, since handlers capture the test's locals and must not run in a
    // later test.
    void TearDown() override { KvTestUi().modalHandler = nullptr; }
};

TEST_F(PickerDialogsTest, ObjectPickerWindowHasItsControlsAndTexts)
{
    // Routes every directory lookup in this test to the test directory until the end of scope.
    TestDirectory directory;
    CADObjectPicker picker;
    // Users and groups together give the general caption rather than the user or group caption.
    picker.SetUplevelFilter(AD::DSOP_FILTER_USERS | AD::kGroupFilters);
    KvTestUi().modalHandler = [](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), U("Wybór obiektów katalogu"));
        auto* search = KvFindControl<QLineEdit>(&dialog, CDlgObjectPicker::kSearchText);
        ASSERT_TRUE(search);
        const auto labels = dialog.findChildren<QLabel*>();
        // The search field must have a label whose mnemonic moves focus to it.
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [search](const QLabel* label) {
            return label->text() == U("&Nazwa lub jej fragment:") && label->buddy() == search;
        }));
        const struct {
            int id;
            const char* text;
        } buttons[] = {{CDlgObjectPicker::kFind, "&Znajdź"}, {IDOK, "OK"}, {IDCANCEL, "Anuluj"}};
        for (const auto& button : buttons) {
            auto* control = KvFindControl<QPushButton>(&dialog, button.id);
            ASSERT_TRUE(control) << button.id;
            EXPECT_EQ(control->text(), U(button.text));
        }
        auto* list = KvFindControl<KvListCtrl>(&dialog, CDlgObjectPicker::kResults);
        ASSERT_TRUE(list);
        // Extended selection is what lets ClickRows add rows with Ctrl held.
        EXPECT_EQ(list->selectionMode(), QAbstractItemView::ExtendedSelection);
        const QStringList headings = {list->headerItem()->text(0), list->headerItem()->text(1),
                                      list->headerItem()->text(2), list->headerItem()->text(3)};
        EXPECT_EQ(headings, QStringList({"Nazwa", "Typ", "Adres e-mail", "Folder"}));
        ASSERT_TRUE(KvFindControl<QLabel>(&dialog, CDlgObjectPicker::kStatus));

        // "a" occurs in six names; "Konto * testowe" has none and is the only entry missing from
        // the list below.
        Search(dialog, "a");
        QStringList kinds;
        for (int i = 0; i < list->topLevelItemCount(); ++i)
            kinds << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1) + "|" +
                         list->topLevelItem(i)->text(2) + "|" + list->topLevelItem(i)->text(3);
        // Each row reads name|type|mail|folder. The mail column stays empty for entries without
        // one, and the folder is the domain's DNS name followed by the container.
        EXPECT_EQ(kinds, QStringList({U("Anna Nowak|Użytkownik|anna.nowak@corp.example|corp.example/Users"),
                                      U("Ewa Kowal|Użytkownik||corp.example/Users"),
                                      U("Kadry|Grupa||corp.example/Groups"),
                                      U("Projekt Alfa|Grupa|projekt.alfa@corp.example|corp.example/Groups"),
                                      U("Recepcja (parter)|Użytkownik|recepcja@corp.example|corp.example/Users"),
                                      U("Łukasz Wójcik|Użytkownik|lukasz.wojcik@corp.example|corp.example/Users")}));
        EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&dialog, "admin-object-picker")));
    };
    // The handler presses no button, so Show must return false.
    EXPECT_FALSE(picker.Show(nullptr));
}

TEST_F(PickerDialogsTest, ContainerPickerWindowHasItsControls)
{
    TestDirectory directory;
    AD::CADContainerPicker picker("Wyb\xF3r kontenera Active Directory",
                                  "Regu\xB3" "a b\xEA" "dzie stosowana dla wszystkich u\xBFytkownik\xF3w znajduj\xB9"
                                  "cych si\xEA w wybranej jednostce organizacyjnej.");
    KvTestUi().modalHandler = [](QDialog& dialog) {
        ASSERT_TRUE(KvFindControl<QLabel>(&dialog, CDlgContainerPicker::kTitle));
        auto* tree = KvFindControl<QTreeWidget>(&dialog, CDlgContainerPicker::kTree);
        ASSERT_TRUE(tree);
        ASSERT_TRUE(KvFindControl<QLabel>(&dialog, CDlgContainerPicker::kStatus));
        EXPECT_EQ(KvFindControl<QPushButton>(&dialog, IDOK)->text(), "OK");
        EXPECT_EQ(KvFindControl<QPushButton>(&dialog, IDCANCEL)->text(), "Anuluj");
        // OK starts enabled because the domain root is selected when the window opens.
        EXPECT_TRUE(KvFindControl<QPushButton>(&dialog, IDOK)->isEnabled()) << "the domain is selected";
        // Expands "Users" so the screenshot shows a unit below it.
        tree->topLevelItem(0)->child(1)->setExpanded(true);
        EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&dialog, "admin-container-picker")));
    };
    EXPECT_FALSE(picker.Show(nullptr));
    // After Cancel the path must stay empty, as no container was confirmed.
    EXPECT_EQ(picker.GetPath(), "") << "cancel leaves the path";
}

// Cancel gives false and no selection; every run starts from an empty one.
TEST_F(PickerDialogsTest, CancelAndASecondRunStartEmpty)
{
    TestDirectory directory;
    CADObjectPicker picker;
    // Rows are clicked in the order Anna, Recepcja, Ewa; the selection must still come out in list
    // order.
    PickerRun run = RunObjectPicker(picker, "", {"Anna Nowak", "Recepcja (parter)", "Ewa Kowal"});
    ASSERT_TRUE(run.confirmed);
    std::vector<CStringA> names;
    for (const auto& item : run.selection)
        names.push_back(item.name);
    EXPECT_EQ(names, std::vector<CStringA>({"Anna Nowak", "Ewa Kowal", "Recepcja (parter)"})) << "in list order";

    // Passing false presses Cancel. The selection is empty although the previous run chose three
    // objects.
    run = RunObjectPicker(picker, "", {"Anna Nowak"}, false);
    EXPECT_FALSE(run.confirmed);
    EXPECT_TRUE(run.selection.empty());

    // OK without a row chosen is a confirmed, empty choice.
    run = RunObjectPicker(picker, "", {});
    // OK without a row chosen still counts as confirmed, with an empty selection.
    EXPECT_TRUE(run.confirmed);
    EXPECT_TRUE(run.selection.empty());
}

TEST_F(PickerDialogsTest, WithoutMultiSelectOnlyOneObjectIsChosen)
{
    TestDirectory directory;
    CADObjectPicker picker;
    // Without multi-select, Ctrl-clicking two rows keeps only the row clicked last.
    picker.SetMultiSelect(false);
    const PickerRun run = RunObjectPicker(picker, "", {"Anna Nowak", "Ewa Kowal"});
    ASSERT_EQ(run.selection.size(), 1u);
    EXPECT_EQ(run.selection[0].name, "Ewa Kowal") << "the last click";
}

TEST_F(PickerDialogsTest, EnterInTheSearchFieldSearchesAndADoubleClickChooses)
{
    TestDirectory directory;
    CADObjectPicker picker;
    KvTestUi().modalHandler = [](QDialog& dialog) {
        auto* search = KvFindControl<QLineEdit>(&dialog, CDlgObjectPicker::kSearchText);
        search->setFocus();
        search->setText("kowal");
        // Return in the search field must run the search instead of triggering OK, so the window
        // stays open with the results.
        QTest::keyClick(search, Qt::Key_Return);
        EXPECT_TRUE(dialog.isVisible());
        ASSERT_EQ(ListedNames(dialog), QStringList({"Ewa Kowal"}));
        auto* list = KvFindControl<KvListCtrl>(&dialog, CDlgObjectPicker::kResults);
        const QPoint row = list->visualItemRect(list->topLevelItem(0)).center();
        // A double click comes after the click of its first press.
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, row);
        // The double click must choose the row and close the window as OK does, so Show returns
        // true with that one object.
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, row);
    };
    ASSERT_TRUE(picker.Show(nullptr));
    std::vector<CADObjectPicker::SSelectionItem> items;
    picker.GetSelection(items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].name, "Ewa Kowal");
}

TEST_F(PickerDialogsTest, ASearchListsAtMostItsLimitAndSaysSo)
{
    TestDirectory directory;
    const AD::CADPickerDirectory search("bind", "root");
    bool truncated = false;
    // The test directory holds five users. A limit of 2 returns 2 and sets truncated; a limit of 5
    // returns all 5 and clears it.
    EXPECT_EQ(search.FindObjects(AD::kPickUsers, u"", 2, truncated).size(), 2u);
    EXPECT_TRUE(truncated);
    EXPECT_EQ(search.FindObjects(AD::kPickUsers, u"", 5, truncated).size(), 5u);
    EXPECT_FALSE(truncated) << "exactly as many as there are";
}

// The footer preview and the rule tester get the ADsPaths of the users.
TEST_F(PickerDialogsTest, TheUserPickerOfPreviewAndTesterGivesADsPaths)
{
    TestDirectory directory;
    // Installs the directory user picker and keeps the previous one, which is restored at the end
    // of the test.
    const UserPicker previous = SetUserPicker(PickDirectoryUsers);
    KvTestUi().modalHandler = [](QDialog& dialog) {
        Search(dialog, "");
        ClickRows(dialog, {"Anna Nowak", U("Łukasz Wójcik")});
        KvFindControl<QPushButton>(&dialog, IDOK)->click();
    };
    std::vector<CStringA> paths;
    // Paths come back as ADsPaths in list order, matching the constants of the two clicked users.
    EXPECT_TRUE(PickUsers(nullptr, paths));
    EXPECT_EQ(paths, std::vector<CStringA>({AdminTest::kAnnaPath, AdminTest::kLukaszPath}));
    SetUserPicker(previous);
}

TEST_F(PickerDialogsTest, ADirectoryThatCannotBeBoundOrSearched)
{
    {
        // Every lookup in this block fails because the LDIF file is missing.
        TestDirectory missing(MissingDirectory());
        CADObjectPicker picker;
        bool shown = false;
        KvTestUi().modalHandler = [&](QDialog&) { shown = true; };
        try {
            // Show must throw before any window opens; the flag checked after the catch proves the
            // handler never ran.
            picker.Show(nullptr);
            ADD_FAILURE() << "no exception";
        } catch (const Error::KvExceptionCommon& e) {
            EXPECT_TRUE(e.GetErrorText().Find("Failed to initialize ActiveDirectory object picker component.") >= 0)
                << e.GetErrorText().GetString();
            // The error text must carry the backend's own message, which names the missing file.
            EXPECT_TRUE(e.GetErrorText().Find("no-such-directory.ldif") >= 0) << "the directory's own words";
        }
        EXPECT_FALSE(shown);

        // The container picker says why in its window and ends like a cancel.
        AD::CADContainerPicker containers("Wyb\xF3r", "");
        QString status;
        bool okEnabled = true;
        KvTestUi().modalHandler = [&](QDialog& dialog) {
            status = KvFindControl<QLabel>(&dialog, CDlgContainerPicker::kStatus)->text();
            okEnabled = KvFindControl<QPushButton>(&dialog, IDOK)->isEnabled();
            KvFindControl<QPushButton>(&dialog, IDOK)->click();
        };
        // Show returns false, as after a cancel, because OK was disabled and ended nothing.
        EXPECT_FALSE(containers.Show(nullptr));
        EXPECT_TRUE(status.contains("no-such-directory.ldif")) << status.toStdString();
        EXPECT_FALSE(okEnabled);
    }
    {
        // Reading single objects works here, but every subtree search fails as busy.
        TestDirectory busy(std::make_shared<FailingSearches>());
        CADObjectPicker picker;
        QString status;
        KvTestUi().modalHandler = [&](QDialog& dialog) {
            Search(dialog, "anna");
            status = KvFindControl<QLabel>(&dialog, CDlgObjectPicker::kStatus)->text();
            // The failed search leaves the list empty and puts the server's message in the status
            // line, without closing the window.
            EXPECT_TRUE(ListedNames(dialog).isEmpty());
            EXPECT_TRUE(dialog.isVisible()) << "the window stays open";
        };
        // OK is never pressed, so Show returns false.
        EXPECT_FALSE(picker.Show(nullptr));
        EXPECT_TRUE(status.contains("The server is busy.")) << status.toStdString();
    }
}

}  // namespace
