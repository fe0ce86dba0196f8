// The main window on a temporary program folder: its controls, commands and
// texts; adding, editing, switching, moving, deleting and saving rules as
// the server's own loader reads them back; closing with unsaved changes; a
// save that fails; the windows it opens and the keys it ignores.
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QTest>
#include <QToolButton>
#include <functional>

#include "admin/AdminResourceIds.h"
#include "admin/CDlgMain.h"
#include "admin/CListCtrlRules.h"
#include "admin/tests/support/AdminFixture.h"
#include "admin/tests/support/MainWindowDriver.h"
#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/KvToolBar2.h"
#include "libraries/kvui/KvUiTexts.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/Module.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"

namespace {

// A shorthand that reads a UTF-8 literal, needed for the Polish texts with non-ASCII letters.
QString U(const char* utf8) { return QString::fromUtf8(utf8); }

// The sample rule names in the order the window lists them when the folder has no settings.dat.
const QStringList kSampleNames = {"Stopka firmowa", "Stopka spersonalizowana", "Stopka poufna",
                                  "Stopka ekologiczna"};

// The fixture owns the window through a pointer, so a test can destroy it with reset and open a
// fresh one on the same folder.
class MainWindowTest : public AdminFixture {
protected:
    // The window, shown, on the folder's settings.dat (none: the samples).
    CDlgMain& Open()
    {
        // Assigning a new window destroys any earlier one first, so each call reads settings.dat
        // anew.
        m_window = std::make_unique<CDlgMain>();
        m_window->show();
        return *m_window;
    }
    // Valid only after Open, since it dereferences the window.
    CListCtrlRules& List() { return *m_window->RuleList(); }

    // settings.dat as the server loads it.
    std::unique_ptr<CSettingsRules> Reload() const
    {
        // A fresh loader, separate from the window's own settings, so checks see only what reached
        // the disk. Any result other than Loaded fails the expectation, but the object is still
        // returned.
        auto settings = std::make_unique<CSettingsRules>(KV_THIS_MODULE);
        EXPECT_EQ(settings->Load(), CSettingsRules::LoadResult::Loaded);
        return settings;
    }
    // Returns the rule names in file order, converted from the narrow strings the rules store.
    static QStringList Names(const CSettingsRules& settings)
    {
        QStringList names;
        for (const auto& rule : settings.GetRules())
            names << QStringFromAnsi(rule->GetName());
        return names;
    }
    // Gives one character per rule, '1' for enabled and '0' for disabled. For example, "0010"
    // means only the third rule is on.
    static QString Flags(const CSettingsRules& settings)
    {
        QString flags;
        for (const auto& rule : settings.GetRules())
            flags += rule->IsEnabled() ? '1' : '0';
        return flags;
    }
    // Writes the sample rules as settings.dat, as a saved installation has it.
    void WriteSampleFile() const
    {
        // Saves the samples through a separate settings object, so the window later opens on a
        // real file rather than on samples made in memory.
        CSettingsRules settings(KV_THIS_MODULE);
        settings.CreateSampleRules();
        ASSERT_TRUE(settings.Save());
    }
    QString Title() const { return m_window->windowTitle(); }

    std::unique_ptr<CDlgMain> m_window;
};

// The title while nothing is unsaved. The second form is shown whenever the window reports a
// change.
const char* kTitle = "Karvelo Ordanza Admin";
const char* kModifiedTitle = "Karvelo Ordanza Admin - (nie zapisano zmian)";

}  // namespace

TEST_F(MainWindowTest, TheWindowHasEveryControlCommandAndTextOfItsTemplate)
{
    CDlgMain& window = Open();
    EXPECT_EQ(Title(), kTitle);

    EXPECT_NE(window.item<CListCtrlRules>(IDC_RULE_LIST), nullptr);
    // The three frames exist as controls but stay hidden.
    for (int frame : {IDC_LIST_FRAME, IDC_LINE_FRAME, IDC_BOTTOM_FRAME}) {
        ASSERT_NE(window.item(frame), nullptr) << frame;
        EXPECT_FALSE(window.item(frame)->isVisible()) << frame;
    }
    ASSERT_NE(window.item<QFrame>(IDC_TOP_LINE), nullptr);
    ASSERT_NE(window.item<QPlainTextEdit>(IDC_DESCRIPTION), nullptr);
    EXPECT_TRUE(window.item<QPlainTextEdit>(IDC_DESCRIPTION)->isReadOnly());
    ASSERT_NE(window.item<QLabel>(IDC_ACTIVE_COUNT), nullptr);
    EXPECT_EQ(window.item<QLabel>(IDC_ACTIVE_COUNT)->text(), U("Aktywne reguły: 0"));
    EXPECT_EQ(List().headerItem()->text(0), "Aktywna");
    EXPECT_EQ(List().headerItem()->text(1), U("Nazwa reguły"));
    EXPECT_EQ(List().columnWidth(0), 60);

    struct MenuItem {
        int id;
        const char* text;
    };
    // The keys are shown after a tab.
    const MenuItem menu[] = {
        {32940, "Z&apisz\tCtrl+S"},
        {32941, "Za&kończ"},
        {32942, "D&odaj...\tCtrl+A"},
        {32943, "&Edytuj...\tCtrl+E"},
        {32947, "&Usuń\tDel"},
        {32910, "Przesuń w &górę"},
        {32911, "Przesuń w &dół"},
        {32945, "&Testowanie wyboru reguł\tCtrl+T"},
        {32994, "Po&dgląd stopki\tCtrl+P"},
        {32928, "&Statystyki..."},
        {32972, "&Archiwizacja..."},
        {32927, "&Pliki dziennika..."},
        {32946, "&Pomoc\tCtrl+F1"},
        {32987, "&Strona programu..."},
        {32917, "&O programie..."},
    };
    // Each menu command must be found with its exact text, including the & mnemonic and the key
    // after the tab. Each must also be registered in the window's command table.
    for (const MenuItem& item : menu) {
        const QAction* action = window.MainMenu()->FindCommand(item.id);
        ASSERT_NE(action, nullptr) << item.id;
        EXPECT_EQ(action->text(), U(item.text)) << item.id;
        EXPECT_TRUE(window.commands().Has(item.id)) << item.id;
    }
    EXPECT_EQ(window.MainMenu()->FindCommand(ID_START_WINDOW), nullptr) << "the start-window item is removed";

    const MenuItem templates[] = {{33006, "Stopka dowolna"},
                                  {33007, "Stopka dla wiadomości wewnętrznych"},
                                  {33008, "Stopka dla wiadomości zewnętrznych"},
                                  {33009, "Stopka dla wszystkich wiadomości"}};
    // The four rule templates live in the add menu, not the main menu, and each must still be a
    // known command.
    for (const MenuItem& item : templates) {
        const QAction* action = window.AddMenu()->FindCommand(item.id);
        ASSERT_NE(action, nullptr) << item.id;
        EXPECT_EQ(action->text(), U(item.text));
        EXPECT_TRUE(window.commands().Has(item.id)) << item.id;
    }

    struct ToolbarItem {
        int id;  // 0: separator
        const char* text;
        int style;
    };
    const ToolbarItem toolbar[] = {
        {32992, "Zapisz", TBSTYLE_BUTTON}, {0, "", TBSTYLE_SEP},       {32901, "Dodaj", TBSTYLE_DROPDOWN},
        {32902, "Edytuj", TBSTYLE_BUTTON}, {32903, "Usuń", TBSTYLE_BUTTON}, {0, "", TBSTYLE_SEP},
        {32904, "W górę", TBSTYLE_BUTTON}, {32905, "W dół", TBSTYLE_BUTTON}, {0, "", TBSTYLE_SEP},
        {32906, "Test", TBSTYLE_BUTTON},   {32979, "Podgląd", TBSTYLE_BUTTON},
    };
    // The position count is checked first, so the loop never asks the toolbar for a position it
    // lacks.
    ASSERT_EQ(window.ToolBar()->GetPositionCount(), 11);
    for (int position = 0; position < 11; ++position) {
        const ToolbarItem& item = toolbar[position];
        const QAction* action = window.ToolBar()->PositionAction(position);
        EXPECT_EQ(window.ToolBar()->PositionStyle(position), item.style) << position;
        // Separators carry no command id, so only their style and separator flag are checked.
        if (item.id == 0) {
            EXPECT_TRUE(action->isSeparator()) << position;
            continue;
        }
        EXPECT_EQ(action->data().toInt(), item.id) << position;
        EXPECT_EQ(action->text(), U(item.text)) << position;
        EXPECT_TRUE(window.commands().Has(item.id)) << item.id;
    }
    // The add button's arrow and the add menu share one submenu object.
    EXPECT_EQ(window.ToolBar()->CommandButton(ID_TOOL_ADD)->menu(), window.AddMenu()->GetSubMenu(0))
        << "the arrow of Dodaj opens the rule templates";

    const std::pair<const char*, int> keys[] = {{"Ctrl+S", 32940}, {"Ctrl+F1", 32946}, {"Ctrl+A", 32942},
                                                {"Ctrl+E", 32943}, {"Del", 32947},     {"Ctrl+P", 32994},
                                                {"Ctrl+T", 32945}};
    // A key counts as bound only if some item for that command is a QAction owned directly by the
    // window and carries that key. The |= means one such action is enough.
    for (const auto& [key, id] : keys) {
        bool bound = false;
        for (QObject* item : window.commands().Items(id))
            if (auto* action = qobject_cast<QAction*>(item))
                bound |= action->parent() == &window && action->shortcut() == QKeySequence(key);
        EXPECT_TRUE(bound) << key;
    }
}

TEST_F(MainWindowTest, WithoutSettingsTheFourSampleRulesAreShown)
{
    CDlgMain& window = Open();
    // Without settings.dat the four samples are shown all switched off, with row 0 selected and
    // its description displayed.
    EXPECT_EQ(RowNames(List()), kSampleNames);
    EXPECT_EQ(RowFlags(List()), "0000");
    EXPECT_EQ(SelectedRow(List()), 0);
    EXPECT_EQ(window.item<QPlainTextEdit>(IDC_DESCRIPTION)->toPlainText(),
              QStringFromAnsi(List().GetRule(0)->GetDescription()));
    EXPECT_FALSE(window.IsModified());
    EXPECT_FALSE(QFile::exists(FolderPath("settings.dat"))) << "nothing is written before saving";

    // With row 0 selected and nothing changed, Save and Up are off while Down is on, because
    // nothing sits above the first row and nothing is unsaved yet.
    const std::pair<int, bool> enabled[] = {{ID_SAVE, false},        {ID_TOOL_SAVE, false},  {ID_RULE_UP, false},
                                            {ID_TOOL_UP, false},     {ID_RULE_DOWN, true},   {ID_TOOL_DOWN, true},
                                            {ID_RULE_EDIT, true},    {ID_RULE_DELETE, true}, {ID_PREVIEW, true},
                                            {ID_TOOL_ADD, true},     {ID_TEST_RULES, true},  {ID_STATISTICS, true},
                                            {ID_HELP_START, true},   {ID_ABOUT, true}};
    for (const auto& [command, expected] : enabled)
        EXPECT_EQ(IsCommandEnabled(window, command), expected) << command;

    // The picture is also written to a file. It must contain more than one colour's worth of
    // content, which shows the window painted.
    const QImage picture = KvSaveScreenshot(&window, "admin-main-window");
    EXPECT_FALSE(KvIsBlank(picture));
}

TEST_F(MainWindowTest, EachTemplateAddsARuleAtTheTopThatSavingWritesFirst)
{
    using Kinds = std::vector<int>;  // type ids of the accepted senders, then of the recipients
    // One case: the command that adds the rule, and the filter type ids expected among the
    // accepted senders and recipients.
    struct Case {
        int command;
        Kinds senders;
        Kinds recipients;
    };
    // The first three commands add a rule with no filters. The last three add one sender filter
    // and one recipient filter of the named kinds.
    const Case cases[] = {
        {ID_RULE_ADD, {}, {}},
        {ID_TOOL_ADD, {}, {}},
        {ID_ADD_ANY_FOOTER, {}, {}},
        {ID_ADD_INTERNAL, {kUserFilterSmtpAddress}, {kUserFilterInternalUser}},
        {ID_ADD_EXTERNAL, {kUserFilterSmtpAddress}, {kUserFilterExternalUser}},
        {ID_ADD_ALL_MESSAGES, {kUserFilterSmtpAddress}, {kUserFilterRecipientsSmtpAddress}},
    };
    const auto kinds = [](const CUserFiltersCollection& filters) {
        Kinds ids;
        for (const auto& filter : filters)
            ids.push_back(filter->GetTypeId());
        return ids;
    };
    // Each case starts from no settings file, so the reload sees exactly the new rule followed by
    // the four samples.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        QFile::remove(FolderPath("settings.dat"));
        SheetRecorder sheet(m_dialogs);
        CDlgMain& window = Open();
        // Row 2 is selected before adding, which shows that the new rule still goes to the top
        // rather than next to the selection.
        List().SelectRow(2);
        ASSERT_TRUE(Trigger(window, c.command));
        ASSERT_EQ(sheet.runs.size(), 1u);
        // Mode 0 is what an add run records. The edit test expects 1.
        EXPECT_EQ(sheet.runs[0].mode, 0);
        EXPECT_EQ(sheet.runs[0].parent, &window);
        EXPECT_EQ(RowNames(List()).value(0), "New rule");
        // The list's first row holds the very object the sheet was given, compared by pointer.
        EXPECT_EQ(List().GetRule(0), sheet.runs[0].rule);
        EXPECT_EQ(SelectedRow(List()), 0);
        EXPECT_EQ(Title(), kModifiedTitle);
        EXPECT_TRUE(IsCommandEnabled(window, ID_SAVE));

        ASSERT_TRUE(Trigger(window, ID_TOOL_SAVE));
        EXPECT_EQ(Title(), kTitle);
        const auto saved = Reload();
        EXPECT_EQ(Names(*saved), QStringList({"New rule"}) + kSampleNames);
        // The first saved rule must load back as a disclaimer rule. Otherwise dynamic_cast gives
        // null and the ASSERT stops the case.
        const auto* rule = dynamic_cast<const CRuleDescDisclaimer*>(saved->GetRules()[0].Get());
        ASSERT_NE(rule, nullptr);
        EXPECT_TRUE(rule->IsEnabled());
        EXPECT_EQ(kinds(rule->GetAcceptedSenders()), c.senders);
        EXPECT_EQ(kinds(rule->GetAcceptedRecipients()), c.recipients);
        EXPECT_TRUE(rule->GetBlockedSenders().IsEmpty() && rule->GetBlockedRecipients().IsEmpty());
        // A template's sender filter accepts every address, with '*' as its only pattern.
        if (!c.senders.empty()) {
            const auto* sender = dynamic_cast<const CUserFilterSmtpAddress*>(rule->GetAcceptedSenders()[0].Get());
            EXPECT_EQ(sender->GetPatterns().Join(";"), "*");
            EXPECT_FALSE(sender->IsMainAddressOnly()) << "every address of the sender counts";
        }
        if (c.command == ID_ADD_ALL_MESSAGES) {
            const auto* recipient =
                dynamic_cast<const CUserFilterSmtpAddress*>(rule->GetAcceptedRecipients()[0].Get());
            EXPECT_EQ(recipient->GetPatterns().Join(";"), "*");
        }
        // The window is destroyed at the end of each case, so the next Open builds a new one on
        // the file removed at the top of the loop.
        m_window.reset();
    }
}

TEST_F(MainWindowTest, ACancelledSheetAddsNothingAndChangesNoFlag)
{
    SheetRecorder sheet(m_dialogs);
    // IDCANCEL makes the recorded sheet report that it was cancelled.
    sheet.result = IDCANCEL;
    CDlgMain& window = Open();
    ASSERT_TRUE(Trigger(window, ID_ADD_INTERNAL));
    EXPECT_EQ(sheet.runs.size(), 1u);
    EXPECT_EQ(RowNames(List()), kSampleNames);
    // The window's own settings still hold exactly the four samples, so the cancelled rule was
    // never kept.
    EXPECT_EQ(window.Settings().GetRules().size(), 4u);
    EXPECT_FALSE(window.IsModified());
    EXPECT_EQ(Title(), kTitle);
}

TEST_F(MainWindowTest, SwitchingMovingAndDeletingRulesSaveExactlyThatOrderAndThoseFlags)
{
    // The samples are saved first, so the saved state is a real file and the final reload compares
    // against what was written.
    WriteSampleFile();
    CDlgMain& window = Open();
    // Switch on rule 2 by its check column (the row was not selected).
    ClickCell(List(), 2, 0);
    // processEvents lets the click's change reach the list and the window before the checks read
    // them.
    QCoreApplication::processEvents();
    EXPECT_EQ(RowFlags(List()), "0010");
    EXPECT_EQ(Title(), kModifiedTitle) << "a switched rule is an unsaved change at once";
    EXPECT_EQ(window.item<QLabel>(IDC_ACTIVE_COUNT)->text(), U("Aktywne reguły: 1"));

    // Move it to the top, and the first sample down by one.
    List().SelectRow(2);
    // The same move runs twice, once by the menu id and once by the toolbar id, taking the rule
    // from row 2 to 1 to 0. The order becomes 2,0,1,3, and moving row 1 down then gives 2,1,0,3.
    ASSERT_TRUE(Trigger(window, ID_RULE_UP));
    ASSERT_TRUE(Trigger(window, ID_TOOL_UP));
    EXPECT_EQ(SelectedRow(List()), 0) << "the selection follows the moved rule";
    EXPECT_FALSE(IsCommandEnabled(window, ID_RULE_UP));
    List().SelectRow(1);
    ASSERT_TRUE(Trigger(window, ID_TOOL_DOWN));
    EXPECT_EQ(RowNames(List()), QStringList({kSampleNames[2], kSampleNames[1], kSampleNames[0], kSampleNames[3]}));

    // Delete the last rule, answering the question with Yes.
    List().SelectRow(3);
    // Queued answers are consumed one per message box, so this Yes answers the delete question.
    KvTestUi().answers = {IDYES};
    ASSERT_TRUE(Trigger(window, ID_TOOL_DELETE));
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, U("Czy na pewno chesz usunąć tę regułę?"));
    EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_YESNO | MB_ICONQUESTION));
    // Deleting the last of four rows moves the selection to row 2, the new last row, so Down turns
    // off.
    EXPECT_EQ(SelectedRow(List()), 2) << "the new last row";
    EXPECT_FALSE(IsCommandEnabled(window, ID_TOOL_DOWN));
    // Switch the first sample (now row 2) on as well.
    ClickCell(List(), 2, 0);
    QCoreApplication::processEvents();

    ASSERT_TRUE(Trigger(window, ID_SAVE));
    EXPECT_FALSE(window.IsModified());
    const auto saved = Reload();
    EXPECT_EQ(Names(*saved), QStringList({kSampleNames[2], kSampleNames[1], kSampleNames[0]}));
    // The third sample, now first, and the first sample, now last, are on, while the middle rule
    // is off, giving "101".
    EXPECT_EQ(Flags(*saved), "101");
    EXPECT_EQ(window.Settings().GetRules().size(), 3u);
}

TEST_F(MainWindowTest, DeletingAsksFirstAndAnEmptyListDisablesTheRuleCommands)
{
    CDlgMain& window = Open();
    // No to the question leaves all four rows and no unsaved change.
    KvTestUi().answers = {IDNO};
    ASSERT_TRUE(Trigger(window, ID_RULE_DELETE));
    EXPECT_EQ(List().topLevelItemCount(), 4) << "No keeps the rule";
    EXPECT_FALSE(window.IsModified());

    // Four Yes answers cover four deletes. The selection returns to row 0 while rows remain and
    // becomes -1 once the list is empty.
    KvTestUi().answers = {IDYES, IDYES, IDYES, IDYES};
    for (int left = 3; left >= 0; --left) {
        ASSERT_TRUE(Trigger(window, ID_RULE_DELETE));
        EXPECT_EQ(List().topLevelItemCount(), left);
        EXPECT_EQ(SelectedRow(List()), left > 0 ? 0 : -1);
    }
    EXPECT_TRUE(window.Settings().GetRules().empty());
    for (int command : {ID_RULE_UP, ID_TOOL_UP, ID_RULE_DOWN, ID_TOOL_DOWN, ID_RULE_EDIT, ID_TOOL_EDIT,
                        ID_RULE_DELETE, ID_TOOL_DELETE, ID_PREVIEW, ID_TOOL_PREVIEW})
        EXPECT_FALSE(IsCommandEnabled(window, command)) << command;

    // With no rules, the test command returns without calling the tester.
    bool tested = false;
    m_dialogs.ruleTester = [&](const CRuleDescContainer&, QWidget*) { tested = true; };
    ASSERT_TRUE(Trigger(window, ID_TOOL_TEST));
    EXPECT_FALSE(tested) << "nothing to test";

    // A double click with no row selected adds a rule.
    SheetRecorder sheet(m_dialogs);
    // The list is empty after the deletes, so the point hits no row.
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, QPoint(20, 20));
    ASSERT_EQ(sheet.runs.size(), 1u);
    EXPECT_EQ(sheet.runs[0].mode, 0);
    EXPECT_EQ(List().topLevelItemCount(), 1);
}

TEST_F(MainWindowTest, EditingRunsTheSheetOnTheSameRuleAndRenamesItsRow)
{
    SheetRecorder sheet(m_dialogs);
    CDlgMain& window = Open();
    List().SelectRow(1);
    // The rule's pointer is kept to check that editing works on this same object.
    CRuleDescBase* rule = List().GetRule(1);

    sheet.result = IDCANCEL;
    ASSERT_TRUE(Trigger(window, ID_TOOL_EDIT));
    EXPECT_EQ(RowNames(List()), kSampleNames);
    EXPECT_FALSE(window.IsModified());

    // ID_WIZFINISH counts as finishing the sheet, and the recorder applies the new name to the
    // rule it was given.
    sheet.result = ID_WIZFINISH;
    sheet.newName = "Renamed";
    // A double click on row 1's name cell opens the sheet in edit mode on that row's rule.
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, CellCentre(List(), 1, 1));
    ASSERT_EQ(sheet.runs.size(), 2u);
    EXPECT_EQ(sheet.runs[1].rule, rule);
    EXPECT_EQ(sheet.runs[1].mode, 1);
    EXPECT_EQ(RowNames(List()).value(1), "Renamed");
    EXPECT_EQ(window.Settings().GetRules()[1].Get(), rule) << "the sheet changed the container's rule";
    EXPECT_TRUE(window.IsModified());
}

TEST_F(MainWindowTest, ClosingWithChangesAsksAndNoLeavesTheFileAsItWas)
{
    WriteSampleFile();
    // The file's raw bytes before any change, compared byte for byte after No.
    const std::string before = ReadBytes(SettingsPath());
    ASSERT_FALSE(before.empty());
    CDlgMain& window = Open();
    ClickCell(List(), 0, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(window.IsModified());

    // Cancel to the save question keeps the window open and the switched flag in the list.
    KvTestUi().answers = {IDCANCEL};
    window.close();
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, U("Zapisać ustawienia?"));
    // Only the button set is compared, through MB_TYPEMASK, so icon bits in the style do not
    // matter.
    EXPECT_EQ(KvTestUi().boxes[0].style & MB_TYPEMASK, UINT(MB_YESNOCANCEL));
    EXPECT_TRUE(window.isVisible()) << "Cancel keeps the window";
    EXPECT_EQ(RowFlags(List()), "1000");

    KvTestUi().answers = {IDNO};
    // The exit command goes through the same close question, and processEvents lets the close
    // finish.
    ASSERT_TRUE(Trigger(window, ID_EXIT));
    QCoreApplication::processEvents();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(ReadBytes(SettingsPath()), before) << "No writes nothing";
}

TEST_F(MainWindowTest, ClosingWithYesSavesAndWithoutChangesAsksNothing)
{
    // A window without changes closes and shows no box.
    CDlgMain& window = Open();
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(KvTestUi().boxes.empty());
    m_window.reset();

    Open();
    ClickCell(List(), 3, 0);
    QCoreApplication::processEvents();
    KvTestUi().answers = {IDYES};
    m_window->close();
    EXPECT_FALSE(m_window->isVisible());
    // Yes saves before closing. Only row 3 was switched on, so the file reads "0001".
    EXPECT_EQ(Flags(*Reload()), "0001");
}

TEST_F(MainWindowTest, AFailedSaveKeepsTheChangesAndSaysWhy)
{
    CDlgMain& window = Open();
    ClickCell(List(), 1, 0);
    QCoreApplication::processEvents();
    // A folder where the file should go: the new file cannot take its name.
    ASSERT_TRUE(QDir().mkdir(FolderPath("settings.dat")));
    ASSERT_TRUE(Trigger(window, ID_SAVE));
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    const QString text = KvTestUi().boxes[0].text;
    // The message must name the failure and the full path of the file that could not be written.
    EXPECT_TRUE(text.contains("Failed to save the settings file") && text.contains(FolderPath("settings.dat")))
        << text.toStdString();
    EXPECT_FALSE(text.startsWith("(0)")) << "the system's reason comes first: " << text.toStdString();
    EXPECT_TRUE(window.IsModified());
    EXPECT_EQ(Title(), kModifiedTitle);
    EXPECT_TRUE(IsCommandEnabled(window, ID_SAVE));
    // The filter matches names containing "settings.dat.", so it finds any file left beside the
    // target.
    EXPECT_EQ(QDir(FolderPath()).entryList(QDir::Files).filter("settings.dat."), QStringList())
        << "no temporary file left";

    // Closing tries to save, fails again, and keeps the window.
    KvTestUi().answers = {IDYES};
    // Yes to the close question tries the save again, and the failing save keeps the window open.
    window.close();
    EXPECT_TRUE(window.isVisible());

    // With the folder gone, the same unsaved change saves. Only row 1 is on, giving "0100".
    ASSERT_TRUE(QDir().rmdir(FolderPath("settings.dat")));
    ASSERT_TRUE(Trigger(window, ID_SAVE));
    EXPECT_FALSE(window.IsModified());
    EXPECT_EQ(Flags(*Reload()), "0100");
}

// The service reads settings.dat through its group: a save keeps owner,
// group and mode, so the service still reads the rules it was given.
TEST_F(MainWindowTest, ASaveKeepsTheGroupAndModeTheServiceReadsThrough)
{
    // Giving files to another group needs root, so other users skip this test.
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand files to another user";
    WriteSampleFile();
    const std::string folder = FolderPath().toStdString();
    const SmtpSvcTest::Identity service = SmtpSvcTest::kServiceUser;
    // Owner root, the service user's group, 0750 on the folder and 0640 on the file: the group may
    // read, and others get nothing.
    ASSERT_EQ(chown(folder.c_str(), 0, service.gid), 0);
    ASSERT_EQ(chmod(folder.c_str(), 0750), 0);
    ASSERT_EQ(chown(SettingsPath().c_str(), 0, service.gid), 0);
    ASSERT_EQ(chmod(SettingsPath().c_str(), 0640), 0);

    CDlgMain& window = Open();
    ClickCell(List(), 0, 0);
    QCoreApplication::processEvents();
    ASSERT_TRUE(Trigger(window, ID_SAVE));
    EXPECT_TRUE(KvTestUi().boxes.empty());
    EXPECT_EQ(Flags(*Reload()), "1000");
    struct stat st {};
    ASSERT_EQ(stat(SettingsPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 0u);
    EXPECT_EQ(st.st_gid, service.gid);
    // Masking with 07777 keeps only the permission bits, so the file-type bits are ignored.
    EXPECT_EQ(st.st_mode & 07777, 0640u);
    // The service user can still read the new file after the save replaced it.
    EXPECT_TRUE(SmtpSvcTest::CanReadAs(service, SettingsPath()));
}

TEST_F(MainWindowTest, ADamagedSettingsFileIsReportedBeforeAnythingIsSaved)
{
    QFile damaged(FolderPath("settings.dat"));
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
    // A short file of fixed bytes that the loader must reject as damaged.
    damaged.write(QByteArray("\x02\x00\x00\x00\x01\x00\x00\x00\x05\x00\x00\x00", 12));
    damaged.close();
    Open();
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_TRUE(KvTestUi().boxes[0].text.contains("is damaged")) << KvTestUi().boxes[0].text.toStdString();
    // After the report, the list stays empty rather than falling back to the samples.
    EXPECT_EQ(List().topLevelItemCount(), 0);
}

TEST_F(MainWindowTest, PreviewNeedsBothTemplatesOfTheSelectedRule)
{
    std::vector<std::pair<CStringA, CStringA>> previews;
    // Each preview call is recorded as a pair of the text template path and the HTML template
    // path.
    m_dialogs.footerPreview = [&](const CStringA& text, const CStringA& html) { previews.emplace_back(text, html); };
    CDlgMain& window = Open();
    auto* rule = dynamic_cast<CRuleDescDisclaimer*>(List().GetRule(0));
    ASSERT_NE(rule, nullptr);
    const CStringA text = rule->GetTextTemplatePath();
    const CStringA html = rule->GetHtmlTemplatePath();

    ASSERT_TRUE(Trigger(window, ID_TOOL_PREVIEW));
    ASSERT_EQ(previews.size(), 1u);
    EXPECT_EQ(previews[0], std::make_pair(text, html)) << "text template first";

    // Each pair leaves at least one template empty or made only of blanks. Spaces and a tab count
    // as missing, just like an empty path.
    const std::pair<const char*, const char*> incomplete[] = {{"", "x.html"}, {"x.txt", " \t"}, {"", ""}};
    for (const auto& [textPath, htmlPath] : incomplete) {
        rule->SetTextTemplatePath(textPath);
        rule->SetHtmlTemplatePath(htmlPath);
        KvTestUi().boxes.clear();
        ASSERT_TRUE(Trigger(window, ID_PREVIEW));
        ASSERT_EQ(KvTestUi().boxes.size(), 1u);
        EXPECT_EQ(KvTestUi().boxes[0].text,
                  U("Użyj wbudowanego edytora i funkcji podglądu do wygodnego zaprojektowania stopki."));
        EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
    }
    // None of the incomplete rules reached the preview hook, so only the first call is recorded.
    EXPECT_EQ(previews.size(), 1u);
}

TEST_F(MainWindowTest, SettingsWindowsMarkChangesOnlyWhenClosedWithOk)
{
    CDlgMain& window = Open();
    // The starting day count. Each of the three windows adds one day on OK, so the reload expects
    // days + 3.
    const int days = window.Settings().GetToolsSettings().GetLogDaysToKeep();
    // Pairs each command with the CAdminDialogs member that opens its window. A pointer to member
    // lets one loop install every hook.
    const std::pair<int, std::function<bool(CToolsFileSettings&)> CAdminDialogs::*> windows[] = {
        {ID_STATISTICS, &CAdminDialogs::statisticsSettings},
        {ID_LOG_FILES, &CAdminDialogs::logFilesSettings},
        {ID_ARCHIVE, &CAdminDialogs::archiveSettings},
    };
    for (const auto& [command, member] : windows) {
        SCOPED_TRACE(command);
        // The flag is cleared before each window, so each window is judged on its own.
        window.SetModified(false);
        CToolsFileSettings* edited = nullptr;
        bool ok = false;
        // The hook records which settings object it received and changes it only when it returns
        // OK.
        m_dialogs.*member = [&](CToolsFileSettings& settings) {
            edited = &settings;
            if (ok)
                settings.SetLogDaysToKeep(settings.GetLogDaysToKeep() + 1);
            return ok;
        };
        ASSERT_TRUE(Trigger(window, command));
        // The window passes its own tools settings by reference, so an OK edits the settings that
        // will be saved.
        EXPECT_EQ(edited, &window.Settings().GetToolsSettings());
        EXPECT_FALSE(window.IsModified()) << "Cancel";
        ok = true;
        ASSERT_TRUE(Trigger(window, command));
        EXPECT_TRUE(window.IsModified()) << "OK";
    }
    ASSERT_TRUE(Trigger(window, ID_SAVE));
    EXPECT_EQ(Reload()->GetToolsSettings().GetLogDaysToKeep(), days + 3);
}

TEST_F(MainWindowTest, TheOtherCommandsReachTheirWindowsAndAddresses)
{
    std::vector<QString> testedNames;
    // The tester must get the window as its parent. Each rule's name is recorded with + when it is
    // on and - when it is off.
    m_dialogs.ruleTester = [&](const CRuleDescContainer& rules, QWidget* parent) {
        EXPECT_EQ(parent, m_window.get());
        for (const auto& rule : rules)
            testedNames.push_back(QStringFromAnsi(rule->GetName()) + (rule->IsEnabled() ? "+" : "-"));
    };
    int abouts = 0;
    m_dialogs.aboutBox = [&](QWidget*) { ++abouts; };
    CDlgMain& window = Open();
    // Rule 3 is switched on and moved up one, so the list order becomes 0,1,3,2.
    ClickCell(List(), 3, 0);
    QCoreApplication::processEvents();
    List().SelectRow(3);
    ASSERT_TRUE(Trigger(window, ID_RULE_UP));

    ASSERT_TRUE(Trigger(window, ID_TEST_RULES));
    EXPECT_EQ(testedNames, std::vector<QString>({kSampleNames[0] + "-", kSampleNames[1] + "-",
                                                 kSampleNames[3] + "+", kSampleNames[2] + "-"}))
        << "the rules in list order";
    EXPECT_EQ(Names(window.Settings()), kSampleNames) << "testing changes no settings";

    ASSERT_TRUE(Trigger(window, ID_ABOUT));
    EXPECT_EQ(abouts, 1);
    ASSERT_TRUE(Trigger(window, ID_HELP_START));
    ASSERT_TRUE(Trigger(window, ID_HOME_PAGE));
    // Help and the home page each open their address once, in that order, and show no box.
    EXPECT_EQ(KvTestUi().openedUrls, std::vector<QString>({KvString(IDS_HELP_START_PAGE), KvString(IDS_HOME_PAGE)}));
    EXPECT_FALSE(KvString(IDS_HOME_PAGE).isEmpty());
    EXPECT_TRUE(KvTestUi().boxes.empty());

    // Without a browser, help says so and why.
    KvTestUi().openResult = false;
    KvTestUi().openError = KvUiText(kIdsNoLauncher);
    ASSERT_TRUE(Trigger(window, ID_HELP_START));
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_TRUE(KvTestUi().boxes[0].text.startsWith(U("Nie można otworzyć adresu ") + KvString(IDS_HELP_START_PAGE)))
        << KvTestUi().boxes[0].text.toStdString();
    EXPECT_TRUE(KvTestUi().boxes[0].text.contains("xdg-open")) << KvTestUi().boxes[0].text.toStdString();
    EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
    // Reset empties the recorded boxes, so the next box is the only one counted.
    KvTestUi().Reset();

    // A window that is not plugged in says so.
    ASSERT_TRUE(Trigger(window, ID_STATISTICS));
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, "The statistics settings is not part of this build.");
}

TEST_F(MainWindowTest, EscAndEnterDoNothingWhileTheKeysOfTheTableWork)
{
    CDlgMain& window = Open();
    // The window must be active before keys are sent, or the key clicks would not reach the list.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    List().setFocus();
    // Escape, Return and Enter on the list neither close the window nor show any box.
    for (Qt::Key key : {Qt::Key_Escape, Qt::Key_Return, Qt::Key_Enter}) {
        QTest::keyClick(&List(), key);
        EXPECT_TRUE(window.isVisible()) << key;
    }
    EXPECT_TRUE(KvTestUi().boxes.empty());

    KvTestUi().answers = {IDYES};
    // Delete on the focused list asks first, and Yes removes one of the four rows.
    QTest::keyClick(&List(), Qt::Key_Delete);
    ASSERT_EQ(KvTestUi().boxes.size(), 1u) << "Delete asks first";
    EXPECT_EQ(List().topLevelItemCount(), 3);
    // Ctrl+S saves the three remaining rules.
    QTest::keyClick(&List(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_FALSE(window.IsModified()) << "Ctrl+S saved";
    EXPECT_EQ(Names(*Reload()).size(), 3);
}

TEST_F(MainWindowTest, ASavedSwitchStaysSavedWhenAnotherRowIsSelected)
{
    WriteSampleFile();
    CDlgMain& window = Open();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    List().setFocus();
    List().SelectRow(1);
    // Space switches the selected row 1 on, giving "0100" and an unsaved change.
    QTest::keyClick(&List(), Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(RowFlags(List()), "0100") << "Space switched the selected rule";
    EXPECT_EQ(Title(), kModifiedTitle);
    EXPECT_EQ(window.item<QLabel>(IDC_ACTIVE_COUNT)->text(), U("Aktywne reguły: 1"));

    ASSERT_TRUE(Trigger(window, ID_SAVE));
    EXPECT_FALSE(window.IsModified());
    // After the save, moving the selection must not mark the window as changed again.
    List().SelectRow(2);
    List().SelectRow(0);
    EXPECT_FALSE(window.IsModified()) << "nothing changed since the save";
    EXPECT_EQ(Title(), kTitle);

    // A click, a save, another row: the same.
    ClickCell(List(), 3, 0);
    QCoreApplication::processEvents();
    EXPECT_TRUE(window.IsModified());
    ASSERT_TRUE(Trigger(window, ID_SAVE));
    List().SelectRow(1);
    EXPECT_FALSE(window.IsModified());
    EXPECT_EQ(Flags(*Reload()), "0101");

    // Closing asks nothing.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

// A menu opened from the keyboard and left with Escape leaves the focus on
// the menu bar; the window's keys still run their commands (each key has
// one owner, the accelerator).
TEST_F(MainWindowTest, TheKeysWorkAfterAMenuWasLeftWithEscape)
{
    // These count the calls that the Ctrl+T and Ctrl+P keys should make.
    int tests = 0;
    int previews = 0;
    m_dialogs.ruleTester = [&](const CRuleDescContainer&, QWidget*) { ++tests; };
    m_dialogs.footerPreview = [&](const CStringA&, const CStringA&) { ++previews; };
    SheetRecorder sheet(m_dialogs);
    sheet.result = IDCANCEL;
    CDlgMain& window = Open();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    List().setFocus();

    // Each key comes with a function that reads the counter it must raise. A and E both read the
    // sheet's runs, because the sheet records both adding and editing.
    const struct {
        Qt::Key key;
        std::function<size_t()> runs;
    } keys[] = {
        {Qt::Key_T, [&] { return size_t(tests); }},
        {Qt::Key_P, [&] { return size_t(previews); }},
        {Qt::Key_A, [&] { return sheet.runs.size(); }},
        {Qt::Key_E, [&] { return sheet.runs.size(); }},
    };
    // Two menus, each opened with Alt and a letter and left with Escape, then each of four keys:
    // eight runs, two per key.
    for (Qt::Key menu : {Qt::Key_R, Qt::Key_N})
        for (const auto& key : keys) {
            SCOPED_TRACE(QKeySequence(menu | Qt::ALT).toString().toStdString() + ", Esc, " +
                         QKeySequence(key.key | Qt::CTRL).toString().toStdString());
            // Alt and the letter go to whatever widget has focus, and a menu popup must open.
            QTest::keyClick(QApplication::focusWidget(), menu, Qt::AltModifier);
            QWidget* popup = QApplication::activePopupWidget();
            ASSERT_NE(popup, nullptr) << "the menu opened";
            QTest::keyClick(popup, Qt::Key_Escape);
            ASSERT_EQ(QApplication::activePopupWidget(), nullptr);
            const size_t before = key.runs();
            QTest::keyClick(QApplication::focusWidget(), key.key, Qt::ControlModifier);
            // Each key must run its command exactly once after the menu is left.
            EXPECT_EQ(key.runs(), before + 1);
            EXPECT_EQ(QApplication::focusWidget(), &List()) << "the keyboard is back in the list";
        }
    EXPECT_EQ(tests, 2);
    EXPECT_EQ(previews, 2);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Row 0 is still the selection Open made, so Space switches it on and the flags become "1000".
    EXPECT_EQ(RowFlags(List()), "1000") << "Space switches the selected rule";
}

// Every change is compared with what was saved: a change undone by hand,
// or a window finished without a change, leaves nothing to save.
TEST_F(MainWindowTest, AChangeUndoneLeavesNothingToSave)
{
    // The samples on disk are the saved state that every later step is compared with.
    WriteSampleFile();
    SheetRecorder sheet(m_dialogs);
    // This hook accepts with OK but changes nothing.
    m_dialogs.statisticsSettings = [](CToolsFileSettings&) { return true; };
    CDlgMain& window = Open();
    // The modified flag, the title and the Save command must agree at every step.
    const auto expectModified = [&](bool modified, const char* step) {
        EXPECT_EQ(window.IsModified(), modified) << step;
        EXPECT_EQ(Title(), modified ? kModifiedTitle : kTitle) << step;
        EXPECT_EQ(IsCommandEnabled(window, ID_SAVE), modified) << step;
    };

    ClickCell(List(), 1, 0);
    QCoreApplication::processEvents();
    expectModified(true, "switched on");
    ClickCell(List(), 1, 0);
    QCoreApplication::processEvents();
    expectModified(false, "and off again");

    List().SelectRow(0);
    // Moving row 0 down and back up restores the saved order.
    ASSERT_TRUE(Trigger(window, ID_RULE_DOWN));
    expectModified(true, "moved down");
    ASSERT_TRUE(Trigger(window, ID_RULE_UP));
    expectModified(false, "and up again");

    // The sheet finishes with the rule's current name, so the edit changes nothing.
    sheet.newName = List().GetRule(0)->GetName();
    ASSERT_TRUE(Trigger(window, ID_RULE_EDIT));
    expectModified(false, "the sheet finished with the same name");
    ASSERT_TRUE(Trigger(window, ID_STATISTICS));
    expectModified(false, "OK in a settings window that changed nothing");

    // Nothing differs from the file, so closing shows no question.
    window.close();
    EXPECT_FALSE(window.isVisible());
    EXPECT_TRUE(KvTestUi().boxes.empty()) << "closing asks nothing";
}
