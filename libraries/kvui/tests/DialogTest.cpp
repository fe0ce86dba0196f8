// Kv dialogs: guarded handlers, commands by id from every source, dialog
// units; and the application's net under plain dialogs.
#include <gtest/gtest.h>

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QToolBar>
#include <stdexcept>

#include "base/KvException.h"
#include "libraries/kvui/KvApplication.h"
#include "libraries/kvui/KvDialog.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace {

// Style expected of boxes that report a Kv error. Other exceptions give MB_OK | MB_ICONEXCLAMATION
// instead.
constexpr UINT kErrorBox = MB_ICONERROR | MB_TOPMOST | MB_SETFOREGROUND;

// Each command fails in its own way. Command 1 throws a text made by Error::KvExceptionText from
// ANSI bytes. Command 2 throws a standard exception. Command 3 throws an empty text with a file
// and line. Command 4 only counts its runs. The button runs command 1, and any edit of the line
// edit throws through a guarded connection.
class ThrowingDialog : public KvDialog {
public:
    ThrowingDialog() : KvDialog(100)
    {
        setTemplateSize(200, 100);
        auto* button = place(new QPushButton("Go", this), 1001, 10, 10, 50, 14);
        auto* edit = place(new QLineEdit(this), 1002, 10, 30, 100, 12);
        // Narrow texts of the system are ANSI (Windows-1250) bytes.
        addCommand(1, [] { throw Error::KvExceptionText(AnsiFromQString(QString::fromUtf8("Nie można zapisać pliku."))); });
        addCommand(2, [] { throw std::runtime_error("boom"); });
        addCommand(3, [] { throw Error::KvExceptionText("", "C:\\src\\Dialogs.cpp", 77); });
        addCommand(4, [this] { ++runs; });
        commands().Bind(button, 1);
        connectGuarded(edit, &QLineEdit::textChanged, [](const QString&) { throw std::logic_error("bad text"); });
    }
    int runs = 0;
};

class GuardTest : public ::testing::Test {
protected:
    // The administration program's pack: its error boxes are captioned in Polish.
    void SetUp() override
    {
        KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
        KvTestUi().Reset();
    }
};

}  // namespace

TEST_F(GuardTest, AnExceptionInAKvDialogShowsOneBoxAndTheDialogGoesOn)
{
    ThrowingDialog dialog;
    dialog.show();
    struct Case {
        const char* what;
        std::function<void()> act;
        QString text;
        QString caption;
        UINT style;
    };
    // Each case gives an action and the one box it must produce. Kv errors get their caption from
    // the pack, while a standard exception gets a generic English text and an empty caption. An
    // empty error text becomes a fixed text that names the file without its directory, plus the
    // line.
    const Case cases[] = {
        {"system error", [&] { EXPECT_FALSE(dialog.command(1)); }, QString::fromUtf8("Nie można zapisać pliku."),
         QString::fromUtf8("Błąd"), kErrorBox},
        {"other exception", [&] { EXPECT_FALSE(dialog.command(2)); }, "Unhandled exception in Kv window.", "",
         MB_OK | MB_ICONEXCLAMATION},
        {"system error without text", [&] { dialog.command(3); },
         "Unknown error occured\nFile: Dialogs.cpp, Line: 77", QString::fromUtf8("Błąd"), kErrorBox},
        {"click on a bound button", [&] { QTest::mouseClick(dialog.item<QPushButton>(1001), Qt::LeftButton); },
         QString::fromUtf8("Nie można zapisać pliku."), QString::fromUtf8("Błąd"), kErrorBox},
        {"guarded signal", [&] { dialog.item<QLineEdit>(1002)->setText("x"); }, "Unhandled exception in Kv window.",
         "", MB_OK | MB_ICONEXCLAMATION},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so only the boxes of this action are counted.
        KvTestUi().Reset();
        c.act();
        ASSERT_EQ(KvTestUi().boxes.size(), 1u);
        EXPECT_EQ(KvTestUi().boxes[0].text, c.text);
        EXPECT_EQ(KvTestUi().boxes[0].caption, c.caption);
        EXPECT_EQ(KvTestUi().boxes[0].style, c.style);
        // After every failure the dialog is still shown and command 4 still runs, so runs ends
        // equal to the number of cases.
        EXPECT_TRUE(dialog.isVisible());
        EXPECT_TRUE(dialog.command(4)) << "the dialog still works";
    }
    EXPECT_EQ(dialog.runs, static_cast<int>(std::size(cases)));
}

TEST_F(GuardTest, AnExceptionInAPlainDialogIsCaughtByTheApplication)
{
    // A plain dialog whose handler runs from the event loop, with no guard
    // of its own: the application's net shows the box.
    QDialog dialog;
    auto* button = new QPushButton("Go", &dialog);
    int runs = 0;
    // Queued, so the lambda runs later from the event loop inside processEvents, not inside the
    // click. There no dialog guard surrounds it and only the application's net can catch the
    // throw.
    QObject::connect(
        button, &QPushButton::clicked, &dialog,
        [&] {
            ++runs;
            throw Error::KvExceptionText("Plain failure", nullptr, 0);
        },
        Qt::QueuedConnection);
    dialog.show();
    // Two clicks: the second box shows the loop kept running after the first exception.
    for (int i = 0; i < 2; ++i) {
        QTest::mouseClick(button, Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(runs, 2) << "the program goes on after the first failure";
    ASSERT_EQ(KvTestUi().boxes.size(), 2u);
    EXPECT_EQ(KvTestUi().boxes[0].text, "Plain failure");
    EXPECT_EQ(KvTestUi().boxes[0].style, kErrorBox);
    EXPECT_TRUE(dialog.isVisible());
}

// One command id is bound to a menu item, a toolbar action, a button and a shortcut. Each source
// runs the single handler once, so four triggers give four saves.
TEST(CommandTest, OneHandlerForMenuToolbarAcceleratorAndButton)
{
    KvDialog dialog(102);
    dialog.setTemplateSize(200, 100);
    int saves = 0;
    dialog.addCommand(32940, [&] { ++saves; });
    QMenu menu(&dialog);
    QAction* item = menu.addAction("Z&apisz");
    QToolBar toolbar(&dialog);
    QAction* tool = toolbar.addAction("Zapisz");
    auto* button = dialog.place(new QPushButton("Zapisz", &dialog), 1010, 10, 10, 50, 14);
    dialog.commands().Bind(item, 32940);
    dialog.commands().Bind(tool, 32940);
    dialog.commands().Bind(button, 32940);
    QAction* key = dialog.commands().AddAccelerator(&dialog, QKeySequence("Ctrl+S"), 32940);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));

    item->trigger();
    tool->trigger();
    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 4);
    // Binding stores the id in the action's data.
    EXPECT_EQ(item->data().toInt(), 32940);

    // Disabling by id reaches every bound source, and the disabled shortcut no longer runs the
    // handler.
    dialog.enableCommand(32940, false);
    EXPECT_FALSE(item->isEnabled());
    EXPECT_FALSE(tool->isEnabled());
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(key->isEnabled());
    QTest::keyClick(&dialog, Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(saves, 4) << "a disabled command's key does nothing";
    EXPECT_FALSE(dialog.commands().IsEnabled(32940));
    EXPECT_FALSE(dialog.command(4711)) << "no handler";
}

TEST(DialogUnitsTest, ConvertsEdgesAsTheDialogManagerDoes)
{
    // Halves round away from zero: 7*6/4 = 10.5 gives 11 and -10.5 gives -11. 5*13/8 = 8.125 gives
    // 8. A zero divisor gives -1.
    EXPECT_EQ(KvDialogUnits::MulDiv(7, 6, 4), 11);  // 10.5 rounds up
    EXPECT_EQ(KvDialogUnits::MulDiv(-7, 6, 4), -11);
    EXPECT_EQ(KvDialogUnits::MulDiv(5, 13, 8), 8);  // 8.125
    EXPECT_EQ(KvDialogUnits::MulDiv(1, 1, 0), -1);

    // Bases 6 and 13 scale x by 6/4 and y by 13/8. Rect(7, 7, 50, 14) gives x 10.5 → 11, y 11.375
    // → 11, width 75 and height 22.75 → 23. A left edge at 57 gives 85.5 → 86 = 11 + 75, so the
    // two rects touch.
    const KvDialogUnits units(6, 13);
    EXPECT_EQ(units.Rect(7, 7, 50, 14), QRect(11, 11, 75, 23));
    // Adjacent in dialog units, adjacent in pixels.
    EXPECT_EQ(units.Rect(7, 7, 50, 14).right() + 1, units.Rect(57, 7, 50, 14).left());
    // 521*6/4 = 781.5 → 782 and 278*13/8 = 451.75 → 452.
    EXPECT_EQ(units.Size(521, 278), QSize(782, 452));

    QFont font("DejaVu Sans");
    font.setPixelSize(12);
    // Built from a real font. The horizontal base is only bounded from below, while the vertical
    // base must equal the font's line height.
    const KvDialogUnits fromFont = KvDialogUnits::FromFont(font);
    EXPECT_GT(fromFont.BaseX(), 4);
    EXPECT_EQ(fromFont.BaseY(), QFontMetrics(font).height());
}

TEST(DisplayTest, AProgramWithoutADisplaySaysWhy)
{
    // The three variables are saved so the cases can overwrite them and the end of the test can
    // put them back.
    const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
    const QByteArray display = qgetenv("DISPLAY");
    const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
    struct Case {
        const char* platform;
        const char* display;
        bool missing;
    };
    // An empty platform or xcb needs DISPLAY. Offscreen needs none. A set DISPLAY is enough when
    // no platform is named.
    const Case cases[] = {
        {"", "", true}, {"xcb", "", true}, {"xcb", ":0", false}, {"offscreen", "", false}, {"", ":10.0", false},
    };
    // Unset for all cases, so a Wayland session on the test host cannot count as a display.
    qunsetenv("WAYLAND_DISPLAY");
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " / " + c.display);
        qputenv("QT_QPA_PLATFORM", c.platform);
        qputenv("DISPLAY", c.display);
        const QString reason = KvMissingDisplayReason();
        EXPECT_EQ(!reason.isEmpty(), c.missing);
        EXPECT_FALSE(reason.contains('\n'));
    }
    qputenv("QT_QPA_PLATFORM", platform);
    qputenv("DISPLAY", display);
    // Put back only if it had a value, since it was unset rather than emptied.
    if (!wayland.isEmpty())
        qputenv("WAYLAND_DISPLAY", wayland);
}
