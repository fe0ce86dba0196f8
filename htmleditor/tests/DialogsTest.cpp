// The editor's texts and its path dialog, by its controls, texts and answers
// through the UI seam.
#include <gtest/gtest.h>

#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include "htmleditor/dialogs/CDlgSignaturePath.h"
#include "htmleditor/ui/EditBrowseCtrl.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/CodePage.h"

namespace {

class DialogsTest : public ::testing::Test {
protected:
    // Code page 1250 and the editor's resource root are set before each test, and the scripted UI
    // is reset so that queued answers and recorded boxes do not carry over between tests.
    void SetUp() override
    {
        Platform::SetAnsiCodePage(1250);
        KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
        KvTestUi().Reset();
    }
};

// Presses the browse button of one of the dialog's path edits.
void Browse(UI::CDlgSignaturePath& dialog, int edit)
{
    // The browse button is found as the QAction named "browse" inside the path edit; triggering it
    // runs the file dialog through the scripted UI.
    QAction* browse = dialog.item<UI::CEditBrowseCtrl>(edit)->findChild<QAction*>("browse");
    ASSERT_NE(browse, nullptr) << edit;
    browse->trigger();
}

TEST_F(DialogsTest, EditorTextsAreTheProgramsOwn)
{
    // Resource strings by id; 138 and 139 are file-dialog filters, and 165 takes the failing path
    // through "%s".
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

TEST_F(DialogsTest, PathDialogHasItsControls)
{
    UI::CDlgSignaturePath dialog("/t/f.html", "", nullptr);
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Tavrelin");
    // 1052 is the HTML path edit and 1019 is the plain-text path edit.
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
    // Text typed without browsing is not kept: after any browse both edits show the dialog's
    // stored paths again.
    dialog.item<QLineEdit>(1052)->setText("typed, not confirmed");
    KvTestUi().fileAnswers = {"/u/new"};
    Browse(dialog, 1019);
    // The file dialog opens on the current text path.
    EXPECT_EQ(KvTestUi().fileDialogPaths.back(), "/t/f.txt");
    // An answer without an extension gets ".txt" for the text edit.
    EXPECT_EQ(dialog.item<QLineEdit>(1019)->text(), "/u/new.txt") << "the default extension";
    EXPECT_EQ(dialog.item<QLineEdit>(1052)->text(), "/t/f.html");
    // An empty answer counts as cancelled and leaves the path unchanged.
    KvTestUi().fileAnswers = {""};
    Browse(dialog, 1052);
    EXPECT_EQ(dialog.item<QLineEdit>(1052)->text(), "/t/f.html") << "cancelled";
}

TEST_F(DialogsTest, AnEmptyPathIsSavedOnlyAfterTheQuestion)
{
    // The blanks around the HTML path are trimmed on saving; the empty text path triggers the
    // question.
    UI::CDlgSignaturePath dialog("  /t/f.html ", "", nullptr);
    dialog.show();
    KvTestUi().answers = {IDNO};
    dialog.accept();
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text,
              "The disclaimer templates cannot be saved because the location paths are empty. Continue anyway?");
    // The question is asked on every accept while a path is empty; only Yes closes the dialog with
    // IDOK.
    EXPECT_TRUE(dialog.isVisible()) << "No keeps the dialog open";
    KvTestUi().answers = {IDYES};
    dialog.accept();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_STREQ(dialog.GetHtmlPath().GetString(), "/t/f.html");
    EXPECT_STREQ(dialog.GetTextPath().GetString(), "");

    // With both paths filled, accept asks nothing.
    UI::CDlgSignaturePath complete("/t/f.html", "/t/f.txt", nullptr);
    complete.show();
    KvTestUi().boxes.clear();
    complete.accept();
    EXPECT_EQ(complete.result(), IDOK);
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

}  // namespace
