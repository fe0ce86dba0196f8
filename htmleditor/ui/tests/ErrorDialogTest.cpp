// The editor's error dialog: its controls and texts, the details box and its
// two heights, and how commands open it through the UI seam.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "htmleditor/ui/ErrorDialog.h"
#include "libraries/kvui/KvDataExchange.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/CodePage.h"

namespace {

// Each test starts and ends with the scripted UI reset, so recorded dialogs and handlers never
// carry over from one test to the next.
class ErrorDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Set before any dialog is built: the process's ANSI code page and the root of the
        // editor's built-in resources.
        Platform::SetAnsiCodePage(1250);
        KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
        KvTestUi().Reset();
    }
    void TearDown() override { KvTestUi().Reset(); }
};

TEST_F(ErrorDialogTest, HasItsControlsAndTexts)
{
    UI::CDlgError dialog("Can't save changes.", "Error writing to file: \nx.txt");
    dialog.show();
    EXPECT_EQ(dialog.windowTitle(), "Tavrelin");
    // Each entry pairs a control id with its expected text; a null text checks only that the
    // control exists.
    const std::pair<int, const char*> controls[] = {
        {1057, nullptr}, {1053, "Can't save changes."}, {IDOK, "OK"}, {1020, "Show &Details"},
        {1055, "Error writing to file: \nx.txt"}, {1056, nullptr}};
    for (const auto& [id, text] : controls) {
        QWidget* control = dialog.item(id);
        ASSERT_NE(control, nullptr) << id;
        if (!text)
            continue;
        EXPECT_EQ(KvControlText(control), text) << id;
    }
    EXPECT_FALSE(dialog.item<QLabel>(1057)->pixmap().isNull()) << "the error symbol";
    EXPECT_FALSE(dialog.item(1056)->isVisible());
    // Details with a line feed show on two lines.
    EXPECT_EQ(dialog.item<QPlainTextEdit>(1055)->document()->blockCount(), 2);
}

TEST_F(ErrorDialogTest, ShowDetailsExpandsAndCollapsesInPlace)
{
    UI::CDlgError dialog("Can't save changes.", "Error writing to file: \n/t/f.txt");
    dialog.show();
    const KvDialogUnits& units = dialog.units();
    auto* toggle = dialog.item<QPushButton>(1020);
    // Sizes are in dialog units: 229 by 90 when collapsed and 229 by 145 with the details shown.
    EXPECT_EQ(dialog.size(), units.Size(229, 90));
    EXPECT_FALSE(dialog.item(1055)->isVisible()) << "opens collapsed";
    const QPoint position = dialog.pos();
    toggle->click();
    EXPECT_EQ(dialog.size(), units.Size(229, 145));
    EXPECT_TRUE(dialog.item(1055)->isVisible());
    EXPECT_TRUE(dialog.DetailsShown());
    EXPECT_EQ(toggle->text(), "Hide &Details");
    // The dialog grows in place; its top-left corner does not move.
    EXPECT_EQ(dialog.pos(), position);
    const QImage expanded = KvSaveScreenshot(&dialog, "htmleditor-error-dialog-expanded");
    EXPECT_FALSE(KvIsBlank(expanded));
    toggle->click();
    EXPECT_EQ(dialog.size(), units.Size(229, 90));
    EXPECT_EQ(toggle->text(), "Show &Details");
    const QImage collapsed = KvSaveScreenshot(&dialog, "htmleditor-error-dialog");
    // Pixel (5, 5) lies in the white band at the top of the collapsed dialog.
    EXPECT_EQ(collapsed.pixelColor(5, 5), QColor(Qt::white)) << "the white band";
    // With an empty caption the band still shows the symbol.
    UI::CDlgError empty{QString(), QString()};
    empty.show();
    EXPECT_FALSE(empty.item<QLabel>(1057)->pixmap().isNull());
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&empty, "htmleditor-error-dialog-empty")));
}

TEST_F(ErrorDialogTest, OpensCollapsedAndShowsTheDetailsOnRequest)
{
    bool shown = false;
    // The handler runs in place of the modal loop with the dialog that ShowErrorDialog builds. It
    // checks and toggles the dialog, then clicks OK to end it.
    KvTestUi().modalHandler = [&shown](QDialog& dialog) {
        shown = true;
        auto& error = static_cast<UI::CDlgError&>(dialog);
        EXPECT_EQ(error.windowTitle(), "Tavrelin");
        EXPECT_EQ(error.item<QLabel>(1053)->text(), "Can't save changes.");
        auto* details = error.item<QPlainTextEdit>(1055);
        EXPECT_FALSE(details->isVisible());
        EXPECT_EQ(details->document()->blockCount(), 2) << "a line feed is a new line";
        EXPECT_NE(error.item<QLabel>(1057)->pixmap().cacheKey(), QPixmap().cacheKey());
        EXPECT_NE(error.item(1056), nullptr);
        // The dialog opens collapsed, at 229 by 90 dialog units.
        EXPECT_EQ(error.height(), error.units().Y(90));
        EXPECT_EQ(error.width(), error.units().X(229));

        auto* toggle = error.item<QPushButton>(1020);
        EXPECT_EQ(toggle->text(), "Show &Details");
        // Sending the toggle's command id works like clicking it.
        EXPECT_TRUE(error.command(1020));
        EXPECT_EQ(toggle->text(), "Hide &Details");
        EXPECT_TRUE(details->isVisible());
        EXPECT_EQ(error.height(), error.units().Y(145));
        EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&error, "htmleditor-error-dialog-details")));
        toggle->click();
        EXPECT_EQ(error.height(), error.units().Y(90));
        EXPECT_FALSE(details->isVisible());
        error.item<QPushButton>(IDOK)->click();
    };
    // The message holds one line feed, so the details box shows two lines; the caption goes to
    // label 1053.
    UI::ShowErrorDialog(Error::KvExceptionText("Failed to open\nthe file.", "Doc.cpp", 12), "Can't save changes.");
    EXPECT_TRUE(shown);
    // A shown dialog is recorded with its title whether or not a handler ran, as the next test
    // relies on.
    ASSERT_EQ(KvTestUi().dialogs.size(), 1u);
    EXPECT_EQ(KvTestUi().dialogs[0].title, "Tavrelin");
}

TEST_F(ErrorDialogTest, CommandsShowTheExceptionTextOrUnknownError)
{
    UI::ShowErrorDialog(Error::KvExceptionText("Failed to open file \"x\"\nline two"), "Caption.");
    // RunCommand catches the thrown int, shows the error dialog with "Unknown error." as details
    // under the given caption, and returns false.
    const bool ran = UI::RunCommand("Error inserting a symbol.", [] { throw 5; });
    EXPECT_FALSE(ran);
    // A command that returns normally shows nothing and yields true, so only two dialogs are
    // recorded.
    EXPECT_TRUE(UI::RunCommand("Never shown.", [] {}));
    ASSERT_EQ(KvTestUi().dialogs.size(), 2u);
    // The texts map holds each control's text by its id.
    EXPECT_EQ(KvTestUi().dialogs[0].templateId, 335);
    EXPECT_EQ(KvTestUi().dialogs[0].texts[1053], "Caption.");
    EXPECT_EQ(KvTestUi().dialogs[0].texts[1055], "Failed to open file \"x\"\nline two");
    EXPECT_EQ(KvTestUi().dialogs[1].texts[1053], "Error inserting a symbol.");
    EXPECT_EQ(KvTestUi().dialogs[1].texts[1055], "Unknown error.");
}

}  // namespace
