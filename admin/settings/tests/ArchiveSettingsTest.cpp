// The archive settings on a copy of the tool settings: controls and the
// placeholder menu, the example name, the days, the folder made by OK, and
// the example against the name KvSmtpSvc gives the same message.
#include <gtest/gtest.h>

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>

#include "admin/settings/CDlgSettingsArchive.h"
#include "admin/settings/tests/SettingsTestSupport.h"
#include "libraries/kvui/KvButtonEx.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/Module.h"
#include "rules/CSettingsRules.h"
#include "rules/CToolsFileSettings.h"

namespace {

using Archive = CDlgSettingsArchive;

// The example for the default pattern: sender, recipient and subject joined by underscores with
// .eml added, the blank inside the subject kept.
const char* kDefaultExample = "jan.kowalski@example.com_anna.nowak@example.org_Temat testowy.eml";

class ArchiveSettingsTest : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        // Each test starts from the default tool settings, which the first test's default checks
        // rely on.
        m_tools.ResetToDefaults();
    }

    Archive& Open()
    {
        // The dialog is built on m_tools, and reopening replaces it, so a test can change m_tools
        // and open again.
        m_dialog = std::make_unique<Archive>(m_tools);
        m_dialog->show();
        return *m_dialog;
    }
    template <typename T = QWidget>
    T* Item(int id) const
    {
        return m_dialog->item<T>(id);
    }
    QString Example() const { return Item<QLineEdit>(Archive::kExample)->text(); }
    // Confirms the dialog and writes its values into fresh settings.
    CToolsFileSettings Confirm() const
    {
        Item<QPushButton>(IDOK)->click();
        EXPECT_EQ(m_dialog->result(), IDOK);
        // The values go into newly made settings rather than m_tools, so a check sees what the
        // dialog saves and not what it was opened with.
        CToolsFileSettings saved(KV_THIS_MODULE);
        m_dialog->SaveToSettings(saved);
        return saved;
    }

    CToolsFileSettings m_tools{KV_THIS_MODULE};
    std::unique_ptr<Archive> m_dialog;
};

}  // namespace

TEST_F(ArchiveSettingsTest, TheDialogHasItsControlsTextsAndPlaceholderMenu)
{
    Archive& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), "Archiwizacja");
    ExpectControls(dialog, {{Archive::kBandFrame, nullptr},
                            {Archive::kKindsIcon, nullptr},
                            {Archive::kFolderIcon, nullptr},
                            {Archive::kFormatIcon, nullptr},
                            {Archive::kOutgoing, "&Wychodzące"},
                            {Archive::kInternalIncoming, "W&ewnętrzne i przychodzące"},
                            {Archive::kFolderLabel, "&Archiwizuj wiadomości w folderze:"},
                            {Archive::kFolder, nullptr},
                            {Archive::kBrowse, "&Otwórz..."},
                            {Archive::kDeleteOld, "&Usuwaj wiadomości starsze niż"},
                            {Archive::kDays, nullptr},
                            {Archive::kDaysLabel, "dni."},
                            {Archive::kPatternLabel, "&Format nazwy pliku wiadomości:"},
                            {Archive::kPattern, nullptr},
                            {Archive::kInsert, "W&staw"},
                            {Archive::kExampleLabel, "Przykład:"},
                            {Archive::kExample, nullptr},
                            {Archive::kHelpLink, "Więcej na temat archiwizacji"},
                            {IDOK, "OK"},
                            {IDCANCEL, "Anuluj"}});
    ExpectLabels(dialog, {"Rodzaj wiadomości", "Folder archiwium", "Format zapisu wiadomości", "Archiwizuj wiadomości:"});
    for (int icon : {Archive::kKindsIcon, Archive::kFolderIcon, Archive::kFormatIcon})
        EXPECT_EQ(Item<QLabel>(icon)->pixmap().size(), QSize(48, 48)) << icon;
    const auto* insert = Item<Button::KvButtonEx>(Archive::kInsert);
    EXPECT_FALSE(insert->icon().isNull());
    EXPECT_EQ(insert->GetImageAlignment(), 2) << "the icon right of the text";
    EXPECT_EQ(Item<QLineEdit>(Archive::kPattern)->placeholderText(), "[sender]_[recipients]_[subject]");
    EXPECT_TRUE(Item<QLineEdit>(Archive::kExample)->isReadOnly());
    EXPECT_EQ(Item<KvHyperLink>(Archive::kHelpLink)->GetURL(), "https://www.example.com/help/archive/");
    EXPECT_EQ(Item<KvHyperLink>(Archive::kHelpLink)->toolTip(), "https://www.example.com/help/archive/");
    EXPECT_EQ(Example(), kDefaultExample) << "the blank of the subject stays";
    // The defaults: nothing archived, the program's Archive folder, old
    // messages deleted after 30 days.
    EXPECT_FALSE(Item<QCheckBox>(Archive::kOutgoing)->isChecked());
    EXPECT_FALSE(Item<QCheckBox>(Archive::kInternalIncoming)->isChecked());
    EXPECT_EQ(Item<QLineEdit>(Archive::kFolder)->text(), FolderPath("Archive"));
    EXPECT_TRUE(Item<QCheckBox>(Archive::kDeleteOld)->isChecked());
    EXPECT_EQ(Item<QLineEdit>(Archive::kDays)->text(), "30");
    EXPECT_EQ(Item<QLineEdit>(Archive::kPattern)->text(), "[sender]_[recipients]_[subject]");
    ExpectPicture(dialog, "admin-archive-settings");

    // The placeholder menu is loaded from its resource on its own, to check its command ids and
    // texts.
    KvMenu menu(nullptr, 0x00FF00);
    menu.SetResourceIds(Archive::kPlaceholderMenu, 0);
    ASSERT_TRUE(menu.Load());
    QStringList items;
    for (const QAction* action : menu.CommandActions())
        items << QString::number(action->data().toInt()) + " " + action->text();
    // Each item is its command id, a space, and then its text with the tab.
    EXPECT_EQ(items, QStringList({"32976 [sender]\t- nadawca", "32977 [recipients]        \t- odbiorcy",
                                  "32978 [subject]\t- temat"}));
}

TEST_F(ArchiveSettingsTest, TheExampleFollowsThePatternAsTheServerNamesFiles)
{
    struct Case {
        const char* pattern;
        const char* example;
        const char* stored;
    };
    // Traced: an empty or blank pattern stores and shows the default; spaces around the pattern
    // are trimmed from what is stored; the stored pattern keeps every other character as typed,
    // while the example turns each of ':', '?', '/', '\', '|', '*', '"', '<' and '>' into '_';
    // placeholders match only in lower case, so "[Subject]" stays as written; non-ASCII letters
    // pass through.
    const Case cases[] = {
        {"[sender]_[recipients]_[subject]", kDefaultExample, "[sender]_[recipients]_[subject]"},
        {"", kDefaultExample, "[sender]_[recipients]_[subject]"},
        {"   ", kDefaultExample, "[sender]_[recipients]_[subject]"},
        {"  [subject]  ", "Temat testowy.eml", "[subject]"},
        {"[subject]: [sender]?", "Temat testowy_ jan.kowalski@example.com_.eml", "[subject]: [sender]?"},
        {"a/b\\c|d*\"e\"<f>", "a_b_c_d__e__f_.eml", "a/b\\c|d*\"e\"<f>"},
        {"Zażółć [Subject] [subject]", "Zażółć [Subject] Temat testowy.eml", "Zażółć [Subject] [subject]"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pattern);
        Open();
        Item<QLineEdit>(Archive::kPattern)->setText(U(c.pattern));
        EXPECT_EQ(Example(), U(c.example));
        // What is stored is checked apart from the example shown.
        EXPECT_EQ(QStringFromAnsi(Confirm().GetArchiveFileNamePattern()), U(c.stored));
    }
    // A stored empty pattern is also shown with the default example.
    m_tools.SetArchiveFileNamePattern("");
    Open();
    EXPECT_EQ(Example(), kDefaultExample) << "a stored empty pattern";
}

TEST_F(ArchiveSettingsTest, DaysAreHeldBetweenOneAndAYear)
{
    // "0" and "" rise to 1 and "400" falls to 365; the field is rewritten as each text is set, so
    // it already shows the held number before OK, and that number is what is saved.
    const std::pair<const char*, int> cases[] = {{"0", 1}, {"", 1}, {"400", 365}, {"7", 7}};
    for (const auto& [typed, held] : cases) {
        SCOPED_TRACE(typed);
        Open();
        auto* days = Item<QLineEdit>(Archive::kDays);
        days->setText(typed);
        EXPECT_EQ(days->text(), QString::number(held));
        EXPECT_EQ(Confirm().GetArchiveDaysToKeep(), held);
    }
}

TEST_F(ArchiveSettingsTest, OkMakesTheFolderOnlyWhenMessagesAreArchived)
{
    // Every control that matters only when some kind of message is archived.
    const int archiveControls[] = {Archive::kFolder,      Archive::kBrowse,        Archive::kDeleteOld,
                                   Archive::kDaysLabel,   Archive::kPattern,       Archive::kInsert,
                                   Archive::kExample,     Archive::kFolderLabel,   Archive::kPatternLabel,
                                   Archive::kExampleLabel, Archive::kDays};
    Open();
    // With neither kind archived, all of them start disabled.
    for (int id : archiveControls)
        EXPECT_FALSE(Item(id)->isEnabled()) << id;
    auto* folder = Item<QLineEdit>(Archive::kFolder);
    folder->clear();
    // An empty folder disables OK.
    EXPECT_FALSE(Item(IDOK)->isEnabled());
    folder->setText(FolderPath("off/Archive"));
    // With nothing archived, OK saves the folder as typed and makes nothing on disk.
    CToolsFileSettings saved = Confirm();
    EXPECT_FALSE(QDir(FolderPath("off")).exists()) << "nothing is archived: no folder is made";
    EXPECT_EQ(QStringFromAnsi(saved.GetArchiveFolder()), FolderPath("off/Archive"));

    // Archiving internal and incoming messages enables the same controls when the dialog opens.
    m_tools.SetArchiveInternalIncoming(1);
    Open();
    for (int id : archiveControls)
        EXPECT_TRUE(Item(id)->isEnabled()) << id;
    // Clearing the delete box disables the days field.
    Item<QCheckBox>(Archive::kDeleteOld)->click();
    EXPECT_FALSE(Item(Archive::kDays)->isEnabled());
    // A plain file where a folder is needed makes the archive folder impossible to create; OK then
    // shows exactly one message box and the dialog stays open.
    QFile blocker(FolderPath("file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    Item<QLineEdit>(Archive::kFolder)->setText(FolderPath("file/Archive"));
    Item<QPushButton>(IDOK)->click();
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, U("Błędna ścieżka folderu plików archiwum!"));
    EXPECT_TRUE(m_dialog->isVisible());

    // The scripted folder picker answers with this path, which replaces the folder field.
    KvTestUi().folderAnswers = {FolderPath("on/Archive")};
    Item<QPushButton>(Archive::kBrowse)->click();
    // Now OK creates the folder, its missing parent included, and saves the choices: delete-old
    // off from the click, outgoing still 0.
    saved = Confirm();
    EXPECT_TRUE(QDir(FolderPath("on/Archive")).exists());
    EXPECT_EQ(saved.GetArchiveInternalIncoming(), 1);
    EXPECT_EQ(saved.GetArchiveOutgoing(), 0);
    EXPECT_EQ(saved.GetArchiveDeleteOld(), 0);
    EXPECT_EQ(QStringFromAnsi(saved.GetArchiveFolder()), FolderPath("on/Archive"));
}

TEST_F(ArchiveSettingsTest, ThePlaceholderMenuAppendsTheChosenField)
{
    // Command 0 is the menu closed without a choice: the pattern stays as it was.
    const std::pair<int, const char*> cases[] = {{Archive::kInsertSender, "Kopia_[sender]"},
                                                 {Archive::kInsertRecipients, "Kopia_[recipients]"},
                                                 {Archive::kInsertSubject, "Kopia_[subject]"},
                                                 {0, "Kopia_"}};
    // Archiving outgoing messages enables Insert and the pattern field.
    m_tools.SetArchiveOutgoing(1);
    for (const auto& [command, pattern] : cases) {
        SCOPED_TRACE(command);
        Open();
        Item<QLineEdit>(Archive::kPattern)->setText("Kopia_");
        KvTestUi().menuAnswers = {command};
        // Positions are cleared so each case sees only the menu it opened.
        KvTestUi().menuPositions.clear();
        Item<Button::KvButtonEx>(Archive::kInsert)->click();
        EXPECT_EQ(Item<QLineEdit>(Archive::kPattern)->text(), pattern);
        const QWidget* insert = Item(Archive::kInsert);
        // The menu opens at the Insert button's top right corner, in screen coordinates.
        EXPECT_EQ(KvTestUi().menuPositions, std::vector<QPoint>{insert->mapToGlobal(QPoint(insert->width(), 0))});
    }
    // The last case leaves the pattern as it was, and its example is that pattern with .eml added.
    EXPECT_EQ(Example(), "Kopia_.eml");
}

TEST_F(ArchiveSettingsTest, TheExampleIsTheNameTheServerGivesTheSameMessage)
{
    // A test installation of the server with its sink registered and the reply data files copied
    // in, so a delivery can run there.
    SmtpSvcTest::TestInstallation installation;
    ASSERT_EQ(installation.Run({"register", "KvOrdzSink.so"}).exitCode, 0);
    QDir().mkpath(QString::fromStdString(installation.Path("Data")));
    for (const char* name : {"reply_html.dat", "reply_text.dat", "reply_rtf.dat"})
        ASSERT_TRUE(QFile::copy(QString(KV_BIN_DIR "/Data/") + name,
                                QString::fromStdString(installation.Path(std::string("Data/") + name))));

    // With the module folder pointed at the installation, the settings load and save there, where
    // the delivery reads them.
    Platform::SetModuleFolderForTests(installation.Folder());
    CSettingsRules settings(KV_THIS_MODULE);
    settings.Load();
    Archive dialog(settings.GetToolsSettings());
    dialog.show();
    // Outgoing archiving is turned on, and the pattern holds ':', '<' and '>', so the example
    // shows their replacements.
    dialog.item<QCheckBox>(Archive::kOutgoing)->click();
    dialog.item<QLineEdit>(Archive::kPattern)->setText(U("Zażółć: [subject] [sender] <[recipients]>"));
    const QString example = dialog.item<QLineEdit>(Archive::kExample)->text();
    EXPECT_EQ(example, U("Zażółć_ Temat testowy jan.kowalski@example.com _anna.nowak@example.org_.eml"));
    dialog.item<QPushButton>(IDOK)->click();
    ASSERT_EQ(dialog.result(), IDOK);
    dialog.SaveToSettings(settings.GetToolsSettings());
    // The saved settings are what the delivery below reads.
    ASSERT_TRUE(settings.Save());

    // The message has the same sender, recipient and subject as the dialog's example.
    SmtpSvcTest::WriteFile(installation.Path("message.eml"),
                           "From: jan.kowalski@example.com\r\nTo: anna.nowak@example.org\r\nSubject: Temat testowy\r\n"
                           "\r\nTre\xC5\x9B\xC4\x87.\r\n");
    const auto delivered = installation.Run({"deliver", "--sender=jan.kowalski@example.com",
                                             "--recipient=anna.nowak@example.org", "--local-domain=example.com",
                                             "message.eml"});
    ASSERT_EQ(delivered.exitCode, 0) << delivered.err;
    // The outgoing archive holds one sub-folder, and in it a single file named exactly as the
    // example.
    const std::string outgoing = installation.Path("Archive/Outgoing");
    const std::vector<std::string> days = SmtpSvcTest::ListFolder(outgoing);
    ASSERT_EQ(days.size(), 1u);
    EXPECT_EQ(SmtpSvcTest::ListFolder(outgoing + "/" + days[0]), std::vector<std::string>{example.toStdString()});
}
