// The statistics and log-file settings on copies of the tool settings: their
// controls, the separator found by its whole text, the folder made by OK,
// the days fields, and what SaveTo writes back.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "admin/settings/CDlgLogFilesSettings.h"
#include "admin/settings/CDlgStatsSettings.h"
#include "admin/settings/tests/SettingsTestSupport.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/Module.h"
#include "rules/CToolsFileSettings.h"

namespace {

using Stats = CDlgStatsSettings;
using Logs = CDlgLogFilesSettings;

// Each test resets m_tools to its defaults and both dialogs are built on it, so whatever a test
// sets on m_tools before Open is what the dialog shows.
class StatisticsLogFilesTest : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        m_tools.ResetToDefaults();
    }

    // Building a new dialog into the same pointer destroys the previous one, so a loop can reopen
    // the dialog for each case.
    template <typename Dialog>
    Dialog& Open(std::unique_ptr<Dialog>& dialog)
    {
        dialog = std::make_unique<Dialog>(m_tools);
        dialog->show();
        return *dialog;
    }
    // Finds the button by the object name that KvControlName gives its id, then clicks it as a
    // user would.
    static void Click(QWidget& window, int id) { window.findChild<QAbstractButton*>(KvControlName(id))->click(); }

    CToolsFileSettings m_tools{KV_THIS_MODULE};
    std::unique_ptr<Stats> m_stats;
    std::unique_ptr<Logs> m_logs;
};

QStringList Entries(const QComboBox& box)
{
    QStringList entries;
    for (int i = 0; i < box.count(); ++i)
        entries << box.itemText(i);
    return entries;
}

}  // namespace

TEST_F(StatisticsLogFilesTest, TheDialogsHaveTheirControlsAndTexts)
{
    Stats& stats = Open(m_stats);
    EXPECT_EQ(stats.windowTitle(), "Statystyki");
    ExpectControls(stats, {{Stats::kOutgoing, "&Wychodzących"},
                           {Stats::kInternalIncoming, "W&ewnętrznych i przychodzących"},
                           {Stats::kFolderLabel, "&Folder plików statystyk:"},
                           {Stats::kFolder, nullptr},
                           {Stats::kBrowse, "&Otwórz..."},
                           {Stats::kDaysLabel, "&Przechowuj pliki przez (dni):"},
                           {Stats::kDays, nullptr},
                           {Stats::kSeparatorLabel, "&Separator pól:"},
                           {Stats::kSeparator, nullptr},
                           {Stats::kHelpLink, "Więcej na temat statystyk"},
                           {Stats::kBandFrame, nullptr},
                           {Stats::kKindsIcon, nullptr},
                           {Stats::kFolderIcon, nullptr},
                           {IDOK, "OK"},
                           {IDCANCEL, "Anuluj"}});
    EXPECT_EQ(stats.item<KvHyperLink>(Stats::kHelpLink)->GetURL(), "https://www.example.com/help/statistics/");
    EXPECT_EQ(stats.item<KvHyperLink>(Stats::kHelpLink)->toolTip(), U("Dowiedz się więcej na ten temat."));
    for (int icon : {Stats::kKindsIcon, Stats::kFolderIcon})
        EXPECT_EQ(stats.item<QLabel>(icon)->pixmap().size(), QSize(48, 48)) << icon;
    // Each separator is listed after one blank, and the tab appears as the text <TAB>.
    EXPECT_EQ(Entries(*stats.item<QComboBox>(Stats::kSeparator)), QStringList({" ;", " ,", " |", " #", " <TAB>"}));
    // The defaults from ResetToDefaults: outgoing counted, internal and incoming not, the
    // Statistics folder and 30 days.
    EXPECT_TRUE(stats.item<QCheckBox>(Stats::kOutgoing)->isChecked());
    EXPECT_FALSE(stats.item<QCheckBox>(Stats::kInternalIncoming)->isChecked());
    EXPECT_EQ(stats.item<QLineEdit>(Stats::kFolder)->text(), FolderPath("Statistics"));
    EXPECT_EQ(stats.item<QLineEdit>(Stats::kDays)->text(), "30");
    ExpectPicture(stats, "admin-statistics-settings");

    // Set before Open, so the level combo opens on index 1, as checked below.
    m_tools.SetLogLevel(1);
    Logs& logs = Open(m_logs);
    EXPECT_EQ(logs.windowTitle(), "Pliki dziennika");
    ExpectControls(logs, {{Logs::kFolder, nullptr},
                          {Logs::kOpenFolder, "&Otwórz..."},
                          {Logs::kLevel, nullptr},
                          {Logs::kDays, nullptr},
                          {Logs::kSend, "&Wyślij..."},
                          {Logs::kHelpLink, "Więcej na temat plików dziennika"},
                          {Logs::kBandFrame, nullptr},
                          {Logs::kFolderIcon, nullptr},
                          {Logs::kLevelIcon, nullptr},
                          {Logs::kDaysIcon, nullptr},
                          {IDOK, "OK"},
                          {IDCANCEL, "Anuluj"}});
    // These labels carry no id, so they are found by their text.
    ExpectLabels(logs, {"Folder plików dziennika:", "&Poziom szczegółowości:", "P&rzechowuj pliki przez (dni):",
                        "Wyślij pliki dziennika do działu pomocy technicznej:"});
    EXPECT_EQ(logs.item<KvHyperLink>(Logs::kHelpLink)->GetURL(), "https://www.example.com/help/log-files/");
    EXPECT_EQ(logs.item<KvHyperLink>(Logs::kHelpLink)->toolTip(),
              U("Więcej informacji na temat plików dziennika i ich ustawień"));
    const auto* level = logs.item<QComboBox>(Logs::kLevel);
    EXPECT_EQ(Entries(*level), QStringList({"Normalny", U("Szczegółowy")}));
    EXPECT_EQ(level->currentIndex(), 1);
    EXPECT_TRUE(logs.item<QLineEdit>(Logs::kFolder)->isReadOnly());
    EXPECT_EQ(logs.item<QLineEdit>(Logs::kFolder)->text(), FolderPath("Logs"));
    EXPECT_EQ(logs.item<QLineEdit>(Logs::kDays)->text(), "10");
    ExpectPicture(logs, "admin-log-files-settings");
}

TEST_F(StatisticsLogFilesTest, TheSeparatorIsFoundByItsWholeTextAndStoredTrimmed)
{
    struct Case {
        const char* stored;
        int selected;
        int entries;
        int chosen;         // an entry chosen, -1 none
        const char* typed;  // typed into the list's edit, null none
        const char* saved;
    };
    // ";", "#" and "<TAB>" select entries 0, 3 and 4; "~", "<" and "<T" match no whole entry, not
    // even "<T" as the start of "<TAB>", so each is added as entry 5, making 6; picking entry 4
    // saves "<TAB>", and "  |  " typed into the edit is saved trimmed as "|".
    const Case cases[] = {
        {";", 0, 5, -1, nullptr, ";"},
        {"#", 3, 5, -1, nullptr, "#"},
        {"<TAB>", 4, 5, -1, nullptr, "<TAB>"},
        {"~", 5, 6, -1, nullptr, "~"},
        {"<", 5, 6, -1, nullptr, "<"},
        {"<T", 5, 6, -1, nullptr, "<T"},
        {";", 0, 5, 4, nullptr, "<TAB>"},
        {";", 0, 5, -1, "  |  ", "|"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.stored);
        m_tools.SetCsvSeparator(c.stored);
        Stats& dialog = Open(m_stats);
        auto* separators = dialog.item<QComboBox>(Stats::kSeparator);
        EXPECT_EQ(separators->currentIndex(), c.selected);
        EXPECT_EQ(separators->count(), c.entries);
        // The shown text is the stored one, behind the same single blank that the entries use.
        EXPECT_EQ(separators->currentText(), " " + QString(c.stored));
        if (c.chosen >= 0)
            separators->setCurrentIndex(c.chosen);
        if (c.typed)
            separators->setEditText(c.typed);
        Click(dialog, IDOK);
        ASSERT_EQ(dialog.result(), IDOK);
        // A fresh settings object receives SaveTo, so nothing but the dialog's values can appear
        // in it.
        CToolsFileSettings saved(KV_THIS_MODULE);
        dialog.SaveTo(saved);
        EXPECT_EQ(saved.GetCsvSeparator(), CStringA(c.saved));
    }
}

TEST_F(StatisticsLogFilesTest, OkMakesTheStatisticsFolderEvenWhenNothingIsCounted)
{
    // Internal and incoming are turned on besides the default outgoing, so both boxes start
    // checked.
    m_tools.SetStatisticsInternalIncoming(1);
    Stats& dialog = Open(m_stats);
    auto* folder = dialog.item<QLineEdit>(Stats::kFolder);
    KvTestUi().folderAnswers = {FolderPath("file/Statistics")};
    Click(dialog, Stats::kBrowse);
    // The picker opens on the current folder, and its queued answer replaces the field's text.
    EXPECT_EQ(KvTestUi().fileDialogPaths, std::vector<QString>{FolderPath("Statistics")})
        << "the picker opens on the folder";
    EXPECT_EQ(folder->text(), FolderPath("file/Statistics"));

    const int kindControls[] = {Stats::kFolderLabel, Stats::kFolder,          Stats::kBrowse,   Stats::kDaysLabel,
                                Stats::kDays,        Stats::kSeparatorLabel, Stats::kSeparator};
    // Outgoing goes off while internal stays on: with one kind still counted, the folder, days and
    // separator stay usable.
    Click(dialog, Stats::kOutgoing);
    for (int id : kindControls)
        EXPECT_TRUE(dialog.item(id)->isEnabled()) << id;
    // With both kinds off, all seven controls are disabled, yet their values remain.
    Click(dialog, Stats::kInternalIncoming);
    for (int id : kindControls)
        EXPECT_FALSE(dialog.item(id)->isEnabled()) << id;
    EXPECT_EQ(folder->text(), FolderPath("file/Statistics")) << "greyed out, kept";

    // A file where a folder should be: the tree cannot be made.
    QFile blocker(FolderPath("file"));
    // The file "file" now sits where the tree "file/Statistics" would need a directory.
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    Click(dialog, IDOK);
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, U("Błędna ścieżka folderu plików statystyk!"));
    EXPECT_TRUE(dialog.isVisible());

    // An empty folder disables OK, and any text enables it again.
    folder->clear();
    EXPECT_FALSE(dialog.item(IDOK)->isEnabled());
    folder->setText(FolderPath("new/deep/Statistics"));
    EXPECT_TRUE(dialog.item(IDOK)->isEnabled());
    Click(dialog, IDOK);
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_TRUE(QDir(FolderPath("new/deep/Statistics")).exists());
    CToolsFileSettings saved(KV_THIS_MODULE);
    dialog.SaveTo(saved);
    // Both kinds are saved off, yet OK still created the whole new/deep/Statistics tree.
    EXPECT_EQ(saved.GetStatisticsOutgoing(), 0);
    EXPECT_EQ(saved.GetStatisticsInternalIncoming(), 0);
    EXPECT_EQ(QStringFromAnsi(saved.GetStatisticsFolder()), FolderPath("new/deep/Statistics"));
    EXPECT_EQ(saved.GetStatisticsDaysToKeep(), 30);
}

TEST_F(StatisticsLogFilesTest, StatisticsDaysTurnZeroAndNothingIntoOneAndHaveNoUpperLimit)
{
    Stats& dialog = Open(m_stats);
    auto* days = dialog.item<QLineEdit>(Stats::kDays);
    days->clear();
    // A typed 0 turns into 1 at once.
    QTest::keyClicks(days, "0");
    EXPECT_EQ(days->text(), "1");
    days->clear();
    EXPECT_EQ(days->text(), "") << "an empty field waits for the focus to leave";
    // Emitting editingFinished stands in for the focus leaving; only then is the empty field set
    // to 1.
    emit days->editingFinished();
    EXPECT_EQ(days->text(), "1");

    // Unlike the log days there is no cap: 100000 is saved unchanged.
    days->setText("100000");
    Click(dialog, IDOK);
    ASSERT_EQ(dialog.result(), IDOK);
    CToolsFileSettings saved(KV_THIS_MODULE);
    dialog.SaveTo(saved);
    EXPECT_EQ(saved.GetStatisticsDaysToKeep(), 100000);

    // A number the server's signed days cannot hold would make it delete every file.
    Stats& again = Open(m_stats);
    // 3000000000 exceeds 2147483647, the largest signed 32-bit value, so OK shows the range
    // message and the dialog stays open.
    again.item<QLineEdit>(Stats::kDays)->setText("3000000000");
    Click(again, IDOK);
    EXPECT_TRUE(again.isVisible());
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, U("Wprowadź liczbę całkowitą z zakresu od 0 do 2147483647."));
}

TEST_F(StatisticsLogFilesTest, LogDaysAreHeldBetweenOneAndAYearWhileTyped)
{
    // Each typed text is clamped at once: 0 and nothing show 1, 400 and a twenty-digit number show
    // 365, and values inside the range stay.
    const std::pair<const char*, const char*> cases[] = {
        {"0", "1"}, {"", "1"}, {"45", "45"}, {"365", "365"}, {"400", "365"}, {"99999999999999999999", "365"}};
    Logs& dialog = Open(m_logs);
    auto* days = dialog.item<QLineEdit>(Logs::kDays);
    for (const auto& [typed, shown] : cases) {
        days->setText(typed);
        EXPECT_EQ(days->text(), shown) << typed;
    }
    days->clear();
    EXPECT_EQ(days->text(), "1") << "a cleared field shows 1 at once";
    // The cleared field already holds 1, so typing 40 appends to it and gives 140; another 0 makes
    // 1400, which is held at 365.
    QTest::keyClicks(days, "40");
    EXPECT_EQ(days->text(), "140");
    QTest::keyClicks(days, "0");
    EXPECT_EQ(days->text(), "365");

    days->setText("7");
    dialog.item<QComboBox>(Logs::kLevel)->setCurrentIndex(1);
    Click(dialog, IDOK);
    ASSERT_EQ(dialog.result(), IDOK);
    CToolsFileSettings saved(KV_THIS_MODULE);
    saved.SetLogsFolder("/elsewhere");
    dialog.SaveTo(saved);
    EXPECT_EQ(saved.GetLogDaysToKeep(), 7);
    EXPECT_EQ(saved.GetLogLevel(), 1);
    EXPECT_EQ(saved.GetLogsFolder(), CStringA("/elsewhere")) << "the folder is never written";
}

TEST_F(StatisticsLogFilesTest, TheLogDialogOpensTheFolderAndTheMailToSupport)
{
    Logs& dialog = Open(m_logs);
    Click(dialog, Logs::kOpenFolder);
    // The scripted UI records the folder that was opened, and success shows no box.
    EXPECT_EQ(KvTestUi().openedFolders, std::vector<QString>{FolderPath("Logs")});
    EXPECT_TRUE(KvTestUi().boxes.empty());

    // Without a file manager the button says so, and why.
    KvTestUi().openResult = false;
    KvTestUi().openError = U("Nie zainstalowano programu xdg-open.");
    Click(dialog, Logs::kOpenFolder);
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    // The message joins the folder path and the error text, and the box has OK and an exclamation
    // icon.
    EXPECT_EQ(KvTestUi().boxes[0].text,
              U("Nie można otworzyć folderu %1.\n\nNie zainstalowano programu xdg-open.").arg(FolderPath("Logs")));
    EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));
    // Reset starts the scripted UI over before the send button is clicked.
    KvTestUi().Reset();
    Click(dialog, Logs::kSend);
    // Send opens one further dialog, recorded by its title, and the log dialog stays open behind
    // it.
    ASSERT_EQ(KvTestUi().dialogs.size(), 1u);
    EXPECT_EQ(KvTestUi().dialogs[0].title, U("Kontakt z działem pomocy technicznej"));
    EXPECT_TRUE(dialog.isVisible());
}
