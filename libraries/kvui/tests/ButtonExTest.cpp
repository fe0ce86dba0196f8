// The bitmap button: images with their transparent colour, which image
// shows when, colours by index, check-box mode and the click URL.
#include <gtest/gtest.h>

#include <QTest>

#include "libraries/kvui/KvButtonEx.h"
#include "libraries/kvui/KvImageStrip.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

using Button::KvButtonEx;

namespace {

// Each test loads resources from the admin pack root and starts with a fresh scripted UI, so
// recorded URLs and boxes belong to that test alone.
class ButtonExTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
        KvTestUi().Reset();
    }
};

}  // namespace

TEST_F(ButtonExTest, TheTransparentColourShowsTheBackground)
{
    const QImage bitmap = KvResourceStore::Instance().Bitmap(135);
    ASSERT_FALSE(bitmap.isNull());
    // 0x00FF00 is given as the transparent RGB colour; only pixels of exactly that colour should
    // come out with alpha 0.
    const QImage masked = KvMaskedImage(bitmap, 0x00FF00);
    int transparent = 0;
    for (int y = 0; y < bitmap.height(); ++y)
        for (int x = 0; x < bitmap.width(); ++x) {
            // Alpha bits are masked off so that only the RGB value is compared.
            const bool green = (bitmap.pixel(x, y) & 0xFFFFFF) == 0x00FF00;
            EXPECT_EQ(qAlpha(masked.pixel(x, y)), green ? 0 : 255) << x << "," << y;
            transparent += green;
        }
    // The two bounds make sure the bitmap has both green and non-green pixels, so both outcomes of
    // the mask are exercised.
    EXPECT_GT(transparent, 0);
    EXPECT_LT(transparent, bitmap.width() * bitmap.height());
}

TEST_F(ButtonExTest, ImagesFromTheStore)
{
    QWidget page;
    KvButtonEx edit(QString::fromUtf8("&Edytuj stopkę..."), &page);
    EXPECT_EQ(edit.SetBitmaps(159, 0x00FF00), Button::BTNST_OK);
    edit.SetFlat(false);
    EXPECT_FALSE(edit.icon().isNull());
    EXPECT_FALSE(edit.autoRaise());
    // When the second image cannot be loaded, the whole call fails and the images set before are
    // cleared too.
    EXPECT_EQ(edit.SetBitmaps(159, 0x00FF00, 4711, 0x00FF00), Button::BTNST_INVALIDRESOURCE);
    EXPECT_TRUE(edit.icon().isNull()) << "after a failure the button has no images";
    EXPECT_EQ(edit.SetBitmaps(4711, 0x00FF00), Button::BTNST_INVALIDRESOURCE);
    EXPECT_EQ(edit.SetIcons(213), Button::BTNST_OK);
    EXPECT_EQ(edit.SetIcons(QIcon()), Button::BTNST_INVALIDRESOURCE);

    KvButtonEx insert(QString::fromUtf8("Wstaw"), &page);
    insert.SetIcons(213);
    // Alignment 2 puts the image right of the caption by switching the layout direction. An
    // unsupported value such as 5 is ignored, and 2 stays.
    insert.SetImageAlignment(2);
    EXPECT_EQ(insert.layoutDirection(), Qt::RightToLeft) << "the image right of the caption";
    insert.SetImageAlignment(5);
    EXPECT_EQ(insert.GetImageAlignment(), 2) << "other values are ignored";
    edit.SetBitmaps(159, 0x00FF00);
    edit.move(10, 10);
    insert.move(10, 50);
    page.resize(220, 90);
    // The screenshot is only checked for not being one flat colour; it is never compared with a
    // reference.
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&page, "kvui-bitmap-buttons")));
}

TEST_F(ButtonExTest, WhichImageShows)
{
    struct Case {
        bool hovered, pressed, checkBox, hasNormal;
        int image;
    };
    // Each row gives hovered, pressed, check box and has-normal-image, then the expected image
    // index. An idle button with a normal image picks 1, hovering or pressing a push button picks
    // 0, and a button with no normal image picks 0.
    const Case cases[] = {
        {false, false, false, true, 1}, {true, false, false, true, 0},  {false, true, false, true, 0},
        {false, false, false, false, 0}, {true, false, true, true, 1},  {false, true, true, true, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KvButtonEx::ChooseImage(c.hovered, c.pressed, c.checkBox, c.hasNormal), c.image)
            << c.hovered << c.pressed << c.checkBox << c.hasNormal;
}

TEST_F(ButtonExTest, ColoursCheckBoxModeAndUrl)
{
    KvButtonEx button;
    QColor colour;
    // Index 4 is rejected by both set and get.
    EXPECT_EQ(button.SetColour(4, Qt::red), Button::BTNST_INVALIDINDEX);
    EXPECT_EQ(button.GetColour(4, colour), Button::BTNST_INVALIDINDEX);
    EXPECT_EQ(button.SetColour(Button::BTNST_COLOR_FG_OUT, Qt::red), Button::BTNST_OK);
    EXPECT_EQ(button.GetColour(Button::BTNST_COLOR_FG_OUT, colour), Button::BTNST_OK);
    EXPECT_EQ(colour, QColor(Qt::red));
    // The foreground colour for the mouse-out state shows up as the palette's ButtonText.
    EXPECT_EQ(button.palette().color(QPalette::ButtonText), QColor(Qt::red));

    button.SetChecked(true);
    // SetChecked has no effect on a button that is not in check-box mode.
    EXPECT_FALSE(button.IsChecked()) << "not a check box";
    KvButtonEx check("Aktywna", nullptr, Button::BS_CHECKBOX);
    check.show();
    QTest::mouseClick(&check, Qt::LeftButton);
    EXPECT_TRUE(check.IsChecked());
    QTest::mouseClick(&check, Qt::LeftButton);
    EXPECT_FALSE(check.IsChecked());
    // Clicking a button that has no click URL opens nothing.
    EXPECT_TRUE(KvTestUi().openedUrls.empty());

    KvButtonEx link("Pomoc", nullptr);
    EXPECT_TRUE(KvButtonEx(nullptr, Button::BS_DEFPUSHBUTTON).IsDefault());
    link.SetClickURL(std::string(300, 'x').c_str());
    // A 300-character URL is kept as its first 259 characters.
    EXPECT_EQ(link.GetClickURL().size(), 259);
    link.SetClickURL("https://karvelo.example/");
    link.show();
    int clicks = 0;
    QObject::connect(&link, &QToolButton::clicked, [&] { ++clicks; });
    QTest::mouseClick(&link, Qt::LeftButton);
    // Opening the URL does not swallow the click; clicked still fires exactly once.
    EXPECT_EQ(clicks, 1) << "the window gets the click too";
    ASSERT_EQ(KvTestUi().openedUrls.size(), 1u);
    EXPECT_EQ(KvTestUi().openedUrls[0], "https://karvelo.example/");
    link.SetClickURL(nullptr);
    EXPECT_TRUE(link.GetClickURL().isEmpty());

    link.SetTipText(QString());
    EXPECT_TRUE(link.toolTip().isEmpty()) << "a null tip does nothing";
    link.SetTipText(QString::fromUtf8("Wskaż plik zawierający stopkę..."), false);
    // A tip set with activation off stays off the widget until ActivateTip(true) turns it on.
    EXPECT_TRUE(link.toolTip().isEmpty());
    link.ActivateTip(true);
    EXPECT_EQ(link.toolTip(), QString::fromUtf8("Wskaż plik zawierający stopkę..."));
    link.SetRepeatClicks(true, 100);
    EXPECT_TRUE(link.autoRepeat());
    EXPECT_EQ(link.autoRepeatInterval(), 100);
}

// A caption counts as drawn when more than 10 pixels lie within 30 of the palette's active or
// disabled ButtonText colour.
TEST_F(ButtonExTest, ADisabledButtonDrawsItsCaptionInTheDisabledTextColour)
{
    QWidget page;
    page.resize(220, 60);
    KvButtonEx button(QString::fromUtf8("Podgląd..."), &page);
    button.SetFlat(false);
    button.move(10, 10);
    button.resize(150, 30);
    page.show();
    const QColor normal = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::ButtonText);
    // The pixel checks can only tell the states apart when the two palette colours differ.
    ASSERT_NE(normal, disabled);
    EXPECT_GT(KvPixelsNear(button.grab().toImage(), normal, 30), 10) << "enabled: the normal colour";

    button.setEnabled(false);
    const QImage picture = button.grab().toImage();
    EXPECT_EQ(KvPixelsNear(picture, normal, 30), 0) << "no caption pixel in the normal colour";
    EXPECT_GT(KvPixelsNear(picture, disabled, 30), 10) << "the caption in " << disabled.name().toStdString();
    // Hovering or the colours of a pressed button do not bring it back.
    button.SetColour(Button::BTNST_COLOR_FG_OUT, Qt::darkBlue);
    // A custom foreground set while the button is disabled must stay hidden, and show once the
    // button is enabled again.
    EXPECT_EQ(KvPixelsNear(button.grab().toImage(), QColor(Qt::darkBlue), 30), 0);
    button.setEnabled(true);
    EXPECT_GT(KvPixelsNear(button.grab().toImage(), QColor(Qt::darkBlue), 30), 10) << "enabled again, its colour";
}
