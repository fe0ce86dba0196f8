// The rule list: its check column switches the rule object itself and tells
// the window afterwards, the name column only selects, rows move whole, the
// headings do not sort, and the check picture sits on the row's colour.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QVBoxLayout>

#include "admin/CListCtrlRules.h"
#include "admin/tests/support/AdminFixture.h"
#include "admin/tests/support/MainWindowDriver.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "platform/win32/Module.h"
#include "rules/CSettingsRules.h"

namespace {

// Fixture for the rule list: it builds the sample rules, switches on the rule at index 1, puts a
// CListCtrlRules filled from those rules in a window, and counts every check-change notification.
class RuleListTest : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        m_settings = std::make_unique<CSettingsRules>(KV_THIS_MODULE);
        m_settings->CreateSampleRules();
        // Switching on rule 1 gives the starting flags "0100" that the tests check against and
        // come back to.
        m_settings->GetRules()[1]->SetEnabled(true);
        m_window.resize(420, 220);
        // The layout and the list are parented to m_window, which deletes them. Members are
        // destroyed in reverse order, so the window and its list go before m_settings, whose rules
        // the list points at.
        auto* layout = new QVBoxLayout(&m_window);
        m_list = new CListCtrlRules(&m_window);
        layout->addWidget(m_list);
        m_list->InitColumns();
        m_list->FillFromRules(*m_settings);
        // m_checkChanges only counts notifications, so the tests can tell whether one arrived and
        // whether it came before or after the event queue ran.
        m_list->SetCheckChangedHandler([this] { ++m_checkChanges; });
        m_window.show();
    }

    std::unique_ptr<CSettingsRules> m_settings;
    QWidget m_window;
    CListCtrlRules* m_list = nullptr;
    int m_checkChanges = 0;
};

}  // namespace

TEST_F(RuleListTest, TheCheckColumnSwitchesTheRuleAndTellsTheWindowAfterTheClick)
{
    // Starting state: one rule on, one active, and no selection. SelectedRow gives -1 when no row
    // is selected, because -0-1 is -1.
    EXPECT_EQ(RowFlags(*m_list), "0100");
    EXPECT_EQ(m_list->GetActiveCount(), 1);
    EXPECT_EQ(SelectedRow(*m_list), -1);

    // Column 0 is the check column. The count is read before and after processEvents to show that
    // the handler runs from the event queue and not inside the click.
    ClickCell(*m_list, 2, 0);
    EXPECT_EQ(m_checkChanges, 0) << "the window hears of it once the click is handled";
    QCoreApplication::processEvents();
    EXPECT_EQ(m_checkChanges, 1);
    EXPECT_TRUE(m_settings->GetRules()[2]->IsEnabled()) << "the rule object itself";
    EXPECT_EQ(m_list->GetActiveCount(), 2);
    // A click on the check also selects that row.
    EXPECT_EQ(SelectedRow(*m_list), 2);

    // A click in column 1 of row 1 moves the selection. The flags "0110" show that row 2 stayed
    // switched on.
    ClickCell(*m_list, 1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_checkChanges, 1) << "the name column only selects";
    EXPECT_EQ(RowFlags(*m_list), "0110");
    EXPECT_EQ(SelectedRow(*m_list), 1);

    // The x of column 0's centre, 20 pixels below the bottom of the last row, is empty viewport:
    // the click clears the selection and toggles nothing.
    const QRect last = m_list->visualItemRect(m_list->topLevelItem(3));
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, QPoint(CellCentre(*m_list, 0, 0).x(), last.bottom() + 20));
    QCoreApplication::processEvents();
    EXPECT_EQ(m_checkChanges, 1) << "below the last row";
    EXPECT_EQ(RowFlags(*m_list), "0110");
    EXPECT_EQ(SelectedRow(*m_list), -1) << "nothing is selected any more";
}

TEST_F(RuleListTest, RowsMoveWholeAndTheHeadingsDoNotSort)
{
    // Rule 1, the enabled one, sits in row 1 before the swap, so after the swap its flag reads at
    // row 2. The selection and the current item follow the moved row from 2 to 1.
    m_list->SelectRow(2);
    m_list->SwapRows(1, 2);
    EXPECT_EQ(RowNames(*m_list), QStringList({"Stopka firmowa", "Stopka poufna", "Stopka spersonalizowana",
                                              "Stopka ekologiczna"}));
    EXPECT_EQ(RowFlags(*m_list), "0010") << "the flag went with its rule";
    // The list reorders its own rows, not the settings vector: row 2 now holds the rule that is
    // still at index 1 in the settings.
    EXPECT_EQ(m_list->GetRule(2), m_settings->GetRules()[1].Get());
    EXPECT_EQ(SelectedRow(*m_list), 1);
    EXPECT_EQ(m_list->currentItem(), m_list->topLevelItem(1));

    const QStringList before = RowNames(*m_list);
    QHeaderView* header = m_list->header();
    // The click lands 10 pixels into the heading of column 1, at half its height. Unchanged names
    // show the click did not sort.
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(1) + 10, header->height() / 2));
    EXPECT_EQ(RowNames(*m_list), before);

    // A row without a rule counts as switched off and switches nothing.
    const int row = m_list->SetItemEx(4, 0, QString());
    // With four rows, SetItemEx at index 4 appends a fifth row and returns 4.
    EXPECT_EQ(row, 4);
    EXPECT_EQ(m_list->GetRule(4), nullptr);
    m_list->ToggleRuleEnabled(4);
    EXPECT_FALSE(m_list->IsRuleEnabled(4));
    // An index past the end also gives no rule. The active count is still 1, so neither the empty
    // row nor the toggle added one.
    EXPECT_EQ(m_list->GetRule(9), nullptr);
    EXPECT_EQ(m_list->GetActiveCount(), 1);
}

TEST_F(RuleListTest, TheCheckPictureSitsOnTheColourOfItsRow)
{
    m_list->SelectRow(1);
    // The probe grabs the viewport and samples 4 pixels in from the row's left edge, at
    // mid-height, inside the check column where the check picture is drawn.
    const auto background = [this](int row) {
        const QImage image = m_list->viewport()->grab().toImage();
        const QRect rect = m_list->visualItemRect(m_list->topLevelItem(row));
        return image.pixelColor(rect.left() + 4, rect.center().y());
    };
    const QPalette palette = m_list->palette();
    // The expected colours come from the list's own palette, so the test follows the active style.
    EXPECT_EQ(background(0), palette.color(QPalette::Base));
    EXPECT_EQ(background(1), palette.color(QPalette::Button)) << "selected, without the focus";

    // Keyboard focus needs an active window. The ASSERT stops the test if the window system never
    // activates it.
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    m_list->setFocus();
    ASSERT_TRUE(m_list->hasFocus());
    // The style lays its focus frame over the row, a shade off the colour.
    const QColor focused = background(1);
    const QColor highlight = palette.color(QPalette::Active, QPalette::Highlight);
    // The sum of the three channel differences may be at most 12, about 4 per channel, to allow
    // for the focus frame's shading.
    EXPECT_LE(std::abs(focused.red() - highlight.red()) + std::abs(focused.green() - highlight.green()) +
                  std::abs(focused.blue() - highlight.blue()),
              12)
        << "selected, with the focus: " << focused.name().toStdString();
    // A screenshot is saved under this name, and it must not be blank.
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&m_window, "admin-rule-list")));
}

TEST_F(RuleListTest, SpaceSwitchesTheSelectedRuleLikeAClick)
{
    m_window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_window));
    m_list->setFocus();
    m_list->SelectRow(2);
    // Space acts on the selected, current row, and its notification is deferred exactly like a
    // click's.
    QTest::keyClick(m_list, Qt::Key_Space);
    EXPECT_EQ(m_checkChanges, 0) << "the window hears of it once the key is handled";
    QCoreApplication::processEvents();
    EXPECT_EQ(m_checkChanges, 1);
    EXPECT_TRUE(m_settings->GetRules()[2]->IsEnabled());
    EXPECT_EQ(RowFlags(*m_list), "0110");
    EXPECT_EQ(SelectedRow(*m_list), 2) << "the selection stays";

    QTest::keyClick(m_list, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_checkChanges, 2);
    EXPECT_EQ(RowFlags(*m_list), "0100") << "and back";

    // Both the selection and the current item are cleared, so a later Space finds no row.
    m_list->DeselectAll();
    m_list->setCurrentItem(nullptr);
    QTest::keyClick(m_list, Qt::Key_Space);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_checkChanges, 2) << "no row, nothing to switch";
    EXPECT_EQ(RowFlags(*m_list), "0100");
}
