// The picker dialog and its grid: the table, which cell a point is, what
// hovering and clicking show and choose, and how the dialog ends.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <set>

#include "htmleditor/support/DlgCharacterPicker.h"
#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/testing/KvScreenshot.h"

namespace {

using SpecialCharacters::Table;

// Centre of a cell, assuming 25 x 20 cells in 16 columns: index 33 is column 1, row 2, which gives
// (37, 50).
QPoint CellCentre(int index)
{
    const int columns = CSpecialCharactersGrid::kColumns;
    return QPoint((index % columns) * 25 + 12, (index / columns) * 20 + 10);
}

// The event is delivered synchronously, so the hot index is already set when this returns. The
// dialog's hover notice is queued and still needs processEvents.
void Move(QWidget* grid, const QPoint& point)
{
    QMouseEvent move(QEvent::MouseMove, point, grid->mapToGlobal(point), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(grid, &move);
}

// Sends the press and then the release; only the release makes the grid choose.
void Click(QWidget* grid, const QPoint& point)
{
    QMouseEvent press(QEvent::MouseButtonPress, point, grid->mapToGlobal(point), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(grid, &press);
    QMouseEvent release(QEvent::MouseButtonRelease, point, grid->mapToGlobal(point), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(grid, &release);
}

// Looks up the read-only line edit by its control id in the dialog.
QString Field(const QDialog& dialog, int id) { return KvFindControl<QLineEdit>(&dialog, id)->text(); }

TEST(CharacterTableTest, OrderAndCodes)
{
    const auto& table = Table();
    // The grid's 16 x 13 = 208 cells leave 12 blank cells after these 196 entries.
    ASSERT_EQ(table.size(), 196u);
    const std::tuple<size_t, const char16_t*, char16_t> spots[] = {
        {0, u"&nbsp", 160}, {2, u"&euro", 8364}, {33, u"&#260", 260}, {41, u"&#262", 262},
        {113, u"&fnof", 402}, {155, u"&sigmaf", 962}, {195, u"&diams", 9830},
    };
    for (const auto& [index, name, code] : spots) {
        EXPECT_EQ(std::u16string_view(table[index].name), name) << index;
        EXPECT_EQ(table[index].code, code) << index;
    }
    std::set<char16_t> codes;
    for (const auto& entry : table) {
        codes.insert(entry.code);
        const std::u16string_view name(entry.name);
        // Numeric names such as "&#260" must state the entry's own code in decimal.
        if (name.starts_with(u"&#")) {
            const std::u16string_view digits = name.substr(2);
            EXPECT_EQ(QString::fromUtf16(digits.data(), qsizetype(digits.size())).toInt(), entry.code);
        }
    }
    // The set drops duplicates, so 196 distinct codes means no character appears twice.
    EXPECT_EQ(codes.size(), 196u) << "each character once";
}

TEST(CharacterGridTest, PointsToCells)
{
    CSpecialCharactersGrid grid;
    // Pixel 0 in either direction, x = 400 and y = 260 are all outside. (24, 19) is the last pixel
    // of cell 0, and (399, 259) gives 207, a cell past the table.
    const std::pair<QPoint, int> points[] = {
        {{0, 0}, -1},   {{0, 10}, -1},  {{10, 0}, -1},     {{1, 1}, 0},       {{24, 19}, 0},
        {{25, 1}, 1},   {{1, 20}, 16},  {{399, 259}, 207}, {{400, 10}, -1},   {{10, 260}, -1},
        {{-5, 5}, -1},
    };
    for (const auto& [point, index] : points)
        EXPECT_EQ(grid.CellAt(point), index) << point.x() << "," << point.y();
}

TEST(CharacterPickerTest, HoverShowsTheCharacterAfterTheMouseEvent)
{
    CDlgCharacterPicker dialog;
    dialog.show();
    QWidget* grid = dialog.GetGrid();
    EXPECT_EQ(grid, KvFindControl<QWidget>(&dialog, 1000));
    EXPECT_EQ(dialog.GetPreviewCode(), -1);
    const struct {
        int index;
        const char* code;
        const char* number;
        const char* hex;
    } cells[] = {
        {0, "&nbsp;", "&#160;", "0xa0"},
        {2, "&euro;", "&#8364;", "0x20ac"},
        {33, "&#260;", "&#260;", "0x104"},
    };
    for (const auto& cell : cells) {
        // The hot index changes during Move itself; the fields below are read only after
        // processEvents has run the queued hover notice.
        Move(grid, CellCentre(cell.index));
        EXPECT_EQ(dialog.GetGrid()->GetHotIndex(), cell.index);
        QCoreApplication::processEvents();
        // The code field adds the closing ";" to the name, the number field always uses the
        // decimal form, and the hex field is lowercase with "0x".
        EXPECT_EQ(Field(dialog, 1004), cell.code);
        EXPECT_EQ(Field(dialog, 1005), cell.number);
        EXPECT_EQ(Field(dialog, 1003), cell.hex);
        EXPECT_EQ(dialog.GetPreviewCode(), Table()[size_t(cell.index)].code);
    }
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&dialog, "htmleditor-character-picker")));

    // Past the table: the hand, but no character and no highlight.
    Move(grid, CellCentre(200));
    QCoreApplication::processEvents();
    EXPECT_EQ(grid->cursor().shape(), Qt::PointingHandCursor);
    EXPECT_EQ(Field(dialog, 1004), "&#260;");
    // Clicking a blank cell chooses nothing, so the dialog stays open.
    Click(grid, CellCentre(200));
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.GetGrid()->GetSelectedIndex(), -1);

    // x = 0 fails CellAt's bounds check even though y = 30 falls inside row 1.
    Move(grid, QPoint(0, 30));
    EXPECT_EQ(dialog.GetGrid()->GetHotIndex(), -1) << "the first pixel column is outside";
    EXPECT_NE(grid->cursor().shape(), Qt::PointingHandCursor);
}

TEST(CharacterPickerTest, ClickChoosesTheClickedCell)
{
    CDlgCharacterPicker dialog;
    dialog.show();
    Move(dialog.GetGrid(), CellCentre(0));
    QCoreApplication::processEvents();
    // No move to the euro sign first: the click itself decides.
    Click(dialog.GetGrid(), CellCentre(2));
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.GetCode(), "&euro;");
    EXPECT_EQ(dialog.GetGrid()->GetSelectedIndex(), 2);
}

TEST(CharacterPickerTest, EnterAndEscapeClose)
{
    // Close is the default button, so Return with nothing highlighted ends the dialog as Rejected,
    // just as Escape does.
    for (Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
        CDlgCharacterPicker dialog;
        dialog.show();
        auto* close = KvFindControl<QPushButton>(&dialog, 2);
        ASSERT_NE(close, nullptr);
        EXPECT_EQ(close->text(), "Close");
        EXPECT_TRUE(close->isDefault());
        QTest::keyClick(&dialog, key);
        EXPECT_FALSE(dialog.isVisible()) << key;
        EXPECT_EQ(dialog.result(), QDialog::Rejected) << key;
    }
}

// The keys go to the grid from the start: the arrows move the highlight
// over the characters only, and Return or Space insert the highlighted one.
TEST(CharacterPickerTest, ArrowsMoveAndReturnOrSpaceChoose)
{
    using K = Qt::Key;
    // Starting from no highlight, the first Down lands on 0 and the next 12 reach 192 in row 12.
    // Of the five Rights, three reach 195; the last two would reach 196 and are refused.
    const std::vector<K> down13(13, K::Key_Down);
    std::vector<K> toLast = down13;
    toLast.insert(toLast.end(), 5, K::Key_Right);
    const struct {
        std::vector<K> moves;
        K choose;
        int index;
    } cases[] = {
        {{K::Key_Right}, K::Key_Return, 0},  // the first key shows the first character
        {{K::Key_Left, K::Key_Up, K::Key_Left}, K::Key_Space, 0},
        {{K::Key_Down, K::Key_Right, K::Key_Right}, K::Key_Space, 2},
        {{K::Key_Down, K::Key_Down, K::Key_Right, K::Key_Down, K::Key_Up}, K::Key_Return, 17},
        {{K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right,
          K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right,
          K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right},
         K::Key_Enter,
         15},
        {toLast, K::Key_Return, 195},  // past the last row and character nothing moves
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        CDlgCharacterPicker dialog;
        dialog.show();
        dialog.activateWindow();
        // The grid must be the focus widget for the key clicks below to reach it.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
        EXPECT_EQ(QApplication::focusWidget(), dialog.GetGrid());
        for (K key : c.moves)
            QTest::keyClick(QApplication::focusWidget(), key);
        EXPECT_EQ(dialog.GetGrid()->GetHotIndex(), c.index);
        const QString code = QString::fromUtf16(Table()[size_t(c.index)].name) + ';';
        // Checked without processEvents, because MoveHot calls the hover handler directly.
        EXPECT_EQ(Field(dialog, 1004), code) << "shown as it is highlighted";
        QTest::keyClick(QApplication::focusWidget(), c.choose);
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), QDialog::Accepted);
        EXPECT_EQ(dialog.GetCode(), code);
    }
}

TEST(CharacterPickerTest, ControlsAndTexts)
{
    CDlgCharacterPicker dialog;
    EXPECT_EQ(dialog.windowTitle(), "Character Picker");
    for (int id : {2, 1000, 1002, 1003, 1004, 1005})
        EXPECT_NE(KvFindControl<QWidget>(&dialog, id), nullptr) << id;
    for (int id : {1003, 1004, 1005})
        EXPECT_TRUE(KvFindControl<QLineEdit>(&dialog, id)->isReadOnly()) << id;
    QStringList labels;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        labels << label->text();
    EXPECT_EQ(labels, (QStringList{"Code:", "Number:", "Hex:"}));
    EXPECT_FALSE(KvFindControl<QWidget>(&dialog, 1002)->isVisibleTo(&dialog));
    // Width and height divided by the cell size give the 16 columns and 13 rows.
    EXPECT_EQ(dialog.GetGrid()->width() / 25 * (dialog.GetGrid()->height() / 20), 208) << "16 x 13 cells";
}

}  // namespace
