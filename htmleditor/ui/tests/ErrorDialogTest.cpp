// The editor's error dialog: its texts, the details box and its two heights.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "htmleditor/ui/ErrorDialog.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace {

TEST(ErrorDialogTest, OpensCollapsedAndShowsTheDetailsOnRequest)
{
    KvResourceStore::Instance().SetBuiltInRoot(kEditorPackRoot);
    KvTestUi().Reset();
    bool shown = false;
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
        EXPECT_EQ(error.height(), error.units().Y(90));
        EXPECT_EQ(error.width(), error.units().X(229));

        auto* toggle = error.item<QPushButton>(1020);
        EXPECT_EQ(toggle->text(), "Show &Details");
        EXPECT_TRUE(error.command(1020));
        EXPECT_EQ(toggle->text(), "Hide &Details");
        EXPECT_TRUE(details->isVisible());
        EXPECT_EQ(error.height(), error.units().Y(145));
        EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&error, "htmleditor-error-dialog")));
        toggle->click();
        EXPECT_EQ(error.height(), error.units().Y(90));
        EXPECT_FALSE(details->isVisible());
        error.item<QPushButton>(IDOK)->click();
    };
    UI::ShowErrorDialog(Error::KvExceptionText("Failed to open\nthe file.", "Doc.cpp", 12), "Can't save changes.");
    EXPECT_TRUE(shown);
    EXPECT_EQ(KvTestUi().modalTitles, std::vector<QString>{"Tavrelin"});
    KvTestUi().Reset();
}

}  // namespace
