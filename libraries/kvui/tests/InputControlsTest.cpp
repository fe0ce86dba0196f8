// The colour button and the up-down control.
#include <gtest/gtest.h>

#include <QColorDialog>
#include <QLineEdit>
#include <QToolButton>

#include "libraries/kvui/KvColorButton.h"
#include "libraries/kvui/KvSpinButton.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace {

class InputControlsTest : public ::testing::Test {
protected:
    void SetUp() override { KvTestUi().Reset(); }
};

// Opens the palette, then finds one of its tool buttons by object name. Returns null if no child
// has that name.
QToolButton* PaletteButton(KvColorButton& button, const char* name)
{
    button.ShowPalette();
    return button.findChild<QToolButton*>(QString::fromLatin1(name));
}

}  // namespace

TEST_F(InputControlsTest, ColorButtonTakesPaletteAutomaticAndDialogColours)
{
    KvColorButton button;
    button.SetAutomaticText("No color");
    button.SetColumns(5);
    // At first there is no colour: Color is invalid and the automatic text is shown.
    EXPECT_FALSE(button.Color().isValid());
    EXPECT_EQ(button.text(), "No color");

    // A palette colour sets Color and shows its #rrggbb name. The automatic button clears it
    // again.
    PaletteButton(button, "#ff0000")->click();
    EXPECT_EQ(button.Color(), QColor(255, 0, 0));
    EXPECT_EQ(button.text(), "#ff0000");
    PaletteButton(button, "automatic")->click();
    EXPECT_FALSE(button.Color().isValid());

    // The colour dialog answers through the UI seam: cancelled, then chosen.
    button.SetColor(QColor(0x12, 0x34, 0x56));
    // No modal handler is set yet, so the scripted dialog ends cancelled and the colour stays.
    PaletteButton(button, "other")->click();
    EXPECT_EQ(button.Color(), QColor(0x12, 0x34, 0x56));
    KvTestUi().modalHandler = [](QDialog& dialog) {
        // The cast holds because "other" opens a QColorDialog.
        auto& colors = static_cast<QColorDialog&>(dialog);
        EXPECT_EQ(colors.currentColor(), QColor(0x12, 0x34, 0x56)) << "opens on the button's colour";
        colors.setCurrentColor(QColor(0xab, 0xcd, 0xef));
        colors.accept();
    };
    PaletteButton(button, "other")->click();
    EXPECT_EQ(button.Color(), QColor(0xab, 0xcd, 0xef));
    // Both runs of the colour dialog are recorded, the cancelled one included.
    EXPECT_EQ(KvTestUi().dialogs.size(), 2u);
}

TEST_F(InputControlsTest, SpinButtonStepsTheBuddyWithinItsRange)
{
    QLineEdit edit;
    KvSpinButton spin;
    spin.SetBuddy(&edit);
    spin.SetRange(1, 3);
    // Results stay within 1..3. "99" stepped down is 98, which becomes 3. Stepping the largest
    // 64-bit value up still gives 3, not a wrapped value. Empty text stepped up and "abc" stepped
    // down both give 1.
    const struct {
        const char* text;
        int steps;
        const char* result;
    } cases[] = {{"2", 1, "3"}, {"3", 1, "3"}, {"1", -1, "1"}, {"", 1, "1"}, {"abc", -1, "1"}, {" 2 ", -1, "1"},
                 {"99", -1, "3"}, {"9223372036854775807", 1, "3"}, {"-9223372036854775808", -1, "1"}};
    for (const auto& c : cases) {
        edit.setText(c.text);
        spin.StepBy(c.steps);
        EXPECT_EQ(edit.text(), c.result) << c.text << " by " << c.steps;
    }
    edit.setEnabled(false);
    edit.setText("2");
    spin.StepBy(1);
    // Checked after the cases, since the edit stays disabled from here on.
    EXPECT_EQ(edit.text(), "2") << "a disabled edit stays as it is";
}
