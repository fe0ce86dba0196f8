// The editor's dialogs: the error dialog and the path dialog, by their
// controls, texts and answers through the UI seam.
#include <gtest/gtest.h>

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "base/KvException.h"
#include "htmleditor/dialogs/CDlgError.h"
#include "htmleditor/dialogs/CDlgSignaturePath.h"
#include "htmleditor/dialogs/CEditBrowseCtrl.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/CodePage.h"

namespace {

class DialogsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Platform::SetAnsiCodePage(1250);
        KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
        KvTestUi().Reset();
    }
};

TEST_F(DialogsTest, EditorTextsAreTheProgramsOwn)
{
    const std::pair<int, const char*> strings[] = {
        {121, "Tavrelin"},
        {134, "Error inserting {rt} control tag."},
        {135, "Error inserting AD placeholder."},
        {136, "Cannot convert HTML to plain text."},
        {137, "Cannot convert plain text to HTML."},
        {138, "HTML Files|*.htm;*.html|All Files|*.*||"},
        {139, "Plain Text Files|*.txt|All Files|*.*||"},
        {140, "The disclaimer templates cannot be saved because the location paths are empty. Continue anyway?"},
        {141, "Error switching to HTML view in editor."},
        {150, "Error inserting a symbol."},
        {151, "Error loading disclaimer template."},
        {163, "Error switching view to HTML source code."},
        {164, "Do you want to save changes?"},
        {165, "Error writing to file: \n%s"},
        {256, "Can't save changes."},
        {300, "Hide &Details"},
        {301, "Show &Details"},
        {302, "{rt}{/rt} tags are incorrectly closed or nested. Continue with incorrect tags?"},
        {306, " "},
    };
    for (const auto& [id, text] : strings)
        EXPECT_EQ(KvString(id), QString::fromUtf8(text)) << id;
}

TEST_F(DialogsTest, ErrorDialogHasItsControlsAndTexts)
{
    UI::CDlgError dialog(QStringLiteral("Can't save changes."), QStringLiteral("Error writing to file: \nx.txt"));
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Tavrelin");
    const std::pair<int, const char*> controls[] = {
        {1057, nullptr}, {1053, "Can't save changes."}, {IDOK, "OK"}, {1020, "Show &Details"},
        {1055, "Error writing to file: \nx.txt"}, {1056, nullptr}};
    for (const auto& [id, text] : controls) {
        QWidget* control = dialog.item(id);
        ASSERT_NE(control, nullptr) << id;
        if (!text)
            continue;
        QString shown;
        if (auto* label = qobject_cast<QLabel*>(control))
            shown = label->text();
        else if (auto* button = qobject_cast<QPushButton*>(control))
            shown = button->text();
        else if (auto* edit = qobject_cast<QPlainTextEdit*>(control))
            shown = edit->toPlainText();
        EXPECT_EQ(shown, text) << id;
    }
    EXPECT_FALSE(dialog.item<QLabel>(1057)->pixmap().isNull()) << "the error symbol";
    EXPECT_FALSE(dialog.item(1056)->isVisible());
    // Details with a line feed show on two lines.
    EXPECT_EQ(dialog.item<QPlainTextEdit>(1055)->document()->blockCount(), 2);
}

TEST_F(DialogsTest, ShowDetailsExpandsAndCollapsesTheDialog)
{
    UI::CDlgError dialog(QStringLiteral("Can't save changes."), QStringLiteral("Error writing to file: \n/t/f.txt"));
    dialog.show();
    const KvDialogUnits& units = dialog.units();
    auto* toggle = dialog.item<QPushButton>(1020);
    EXPECT_EQ(dialog.size(), units.Size(229, 90));
    EXPECT_FALSE(dialog.item(1055)->isVisible()) << "opens collapsed";
    const QPoint position = dialog.pos();
    toggle->click();
    EXPECT_EQ(dialog.size(), units.Size(229, 145));
    EXPECT_TRUE(dialog.item(1055)->isVisible());
    EXPECT_EQ(toggle->text(), "Hide &Details");
    EXPECT_EQ(dialog.pos(), position);
    const QImage expanded = KvSaveScreenshot(&dialog, "htmleditor-error-dialog-expanded");
    EXPECT_FALSE(KvIsBlank(expanded));
    toggle->click();
    EXPECT_EQ(dialog.size(), units.Size(229, 90));
    EXPECT_EQ(toggle->text(), "Show &Details");
    const QImage collapsed = KvSaveScreenshot(&dialog, "htmleditor-error-dialog");
    EXPECT_EQ(collapsed.pixelColor(5, 5), QColor(Qt::white)) << "the white band";
    // With an empty caption the band still shows the symbol.
    UI::CDlgError empty{QString(), QString()};
    empty.show();
    EXPECT_FALSE(empty.item<QLabel>(1057)->pixmap().isNull());
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&empty, "htmleditor-error-dialog-empty")));
}

TEST_F(DialogsTest, ShowErrorDialogGoesThroughTheSeamWithTheExceptionText)
{
    UI::ShowErrorDialog(Error::KvExceptionText("Failed to open file \"x\"\nline two"), QStringLiteral("Caption."));
    const bool ran = UI::RunCommand(QStringLiteral("Error inserting a symbol."), [] { throw 5; });
    EXPECT_FALSE(ran);
    ASSERT_EQ(KvTestUi().dialogs.size(), 2u);
    EXPECT_EQ(KvTestUi().dialogs[0].templateId, 335);
    EXPECT_EQ(KvTestUi().dialogs[0].texts[1053], "Caption.");
    EXPECT_EQ(KvTestUi().dialogs[0].texts[1055], "Failed to open file \"x\"\nline two");
    EXPECT_EQ(KvTestUi().dialogs[1].texts[1053], "Error inserting a symbol.");
    EXPECT_EQ(KvTestUi().dialogs[1].texts[1055], "Unknown error.");
}

TEST_F(DialogsTest, PathDialogHasItsControls)
{
    UI::CDlgSignaturePath dialog("/t/f.html", "", nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Tavrelin");
    EXPECT_EQ(dialog.item<QLineEdit>(1052)->text(), "/t/f.html");
    EXPECT_EQ(dialog.item<QLineEdit>(1019)->text(), "");
    EXPECT_EQ(dialog.item<QPushButton>(IDOK)->text(), "Save");
    EXPECT_EQ(dialog.item<QPushButton>(IDCANCEL)->text(), "Cancel");
    QStringList labels;
    for (const QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_TRUE(labels.contains("Disclaimer file formatted in &HTML:"));
    EXPECT_TRUE(labels.contains("Disclaimer file formatted in plain &text:"));
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&dialog, "htmleditor-path-dialog")));
}

TEST_F(DialogsTest, BrowseTakesTheChosenPathAndRefreshesBothEdits)
{
    UI::CDlgSignaturePath dialog("/t/f.html", "/t/f.txt", nullptr);
    dialog.show();
    dialog.item<QLineEdit>(1052)->setText("typed, not confirmed");
    KvTestUi().fileAnswers = {"/u/new"};
    dialog.item<UI::CEditBrowseCtrl>(1019)->Browse();
    EXPECT_EQ(KvTestUi().fileDialogPaths.back(), "/t/f.txt");
    EXPECT_EQ(dialog.item<QLineEdit>(1019)->text(), "/u/new.txt") << "the default extension";
    EXPECT_EQ(dialog.item<QLineEdit>(1052)->text(), "/t/f.html");
    KvTestUi().fileAnswers = {""};
    dialog.item<UI::CEditBrowseCtrl>(1052)->Browse();
    EXPECT_EQ(dialog.item<QLineEdit>(1052)->text(), "/t/f.html") << "cancelled";
}

TEST_F(DialogsTest, AnEmptyPathIsSavedOnlyAfterTheQuestion)
{
    UI::CDlgSignaturePath dialog("  /t/f.html ", "", nullptr);
    dialog.show();
    KvTestUi().answers = {IDNO};
    dialog.accept();
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text,
              "The disclaimer templates cannot be saved because the location paths are empty. Continue anyway?");
    EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
    KvTestUi().answers = {IDYES};
    dialog.accept();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_STREQ(dialog.GetHtmlPath().GetString(), "/t/f.html");
    EXPECT_STREQ(dialog.GetTextPath().GetString(), "");

    UI::CDlgSignaturePath complete("/t/f.html", "/t/f.txt", nullptr);
    complete.show();
    KvTestUi().boxes.clear();
    complete.accept();
    EXPECT_EQ(complete.result(), IDOK);
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

}  // namespace
