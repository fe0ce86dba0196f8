// readFields/writeFields: values in both directions, digits-only edits,
// number and range checks that stop at the failing control, radio groups.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>

#include "libraries/kvui/KvDialog.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace {

// A dialog of template 106 whose controls, ids 1001 to 1007, are bound to the public fields
// through exchangeFields.
class FieldsDialog : public KvDialog {
public:
    FieldsDialog() : KvDialog(106)
    {
        setTemplateSize(200, 120);
        place(new QLineEdit(this), 1001, 10, 10, 100, 12);
        // Only this edit filters input to digits; 1003 takes any text, so that text which is not a
        // number reaches the integer check.
        KvSetDigitsOnly(place(new QLineEdit(this), 1002, 10, 26, 40, 12));
        place(new QLineEdit(this), 1003, 60, 26, 40, 12);
        place(new QRadioButton("A", this), 1004, 10, 42, 40, 10);
        place(new QRadioButton("B", this), 1005, 10, 54, 40, 10);
        place(new QCheckBox("C", this), 1006, 10, 66, 40, 10);
        auto* combo = place(new QComboBox(this), 1007, 10, 80, 80, 60);
        combo->addItems({"Normalny", "Szczegółowy"});
    }

    CStringA name;
    unsigned days = 0;
    int level = 0;
    int reply = 0;
    int stop = 0;
    int index = 0;

protected:
    // Order matters: a failing check stops the exchange, so fields listed before it are updated
    // and later ones are not. The range check on 1002 follows right after its read.
    void exchangeFields(KvDataExchange& dx) override
    {
        DdxText(dx, 1001, name);
        DdxUInt(dx, 1002, days);
        DdvMinMaxUInt(dx, 1002, days, 0, 365);
        DdxInt(dx, 1003, level);
        // reply holds the position in the id list of the checked button: 0 for 1004, 1 for 1005,
        // -1 when neither is checked.
        DdxRadio(dx, {1004, 1005}, reply);
        DdxCheck(dx, 1006, stop);
        DdxComboIndex(dx, 1007, index);
    }
};

class DataExchangeTest : public ::testing::Test {
protected:
    // The fields are set before show(), because the dialog writes them into its controls when it
    // is first shown.
    void SetUp() override
    {
        KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
        KvTestUi().Reset();
        dialog.name = AnsiFromQString(QString::fromUtf8("Stopka dla wiadomości"));
        dialog.days = 30;
        dialog.level = -3;
        dialog.reply = 1;
        dialog.stop = 1;
        dialog.index = 1;
        dialog.show();
    }
    QLineEdit* Edit(int id) { return dialog.item<QLineEdit>(id); }

    FieldsDialog dialog;
};

}  // namespace

TEST_F(DataExchangeTest, FieldsGoToTheControlsAndComeBack)
{
    EXPECT_EQ(Edit(1001)->text(), QString::fromUtf8("Stopka dla wiadomości")) << "written when first shown";
    EXPECT_EQ(Edit(1002)->text(), "30");
    EXPECT_TRUE(dialog.item<QRadioButton>(1005)->isChecked());
    EXPECT_EQ(dialog.item<QComboBox>(1007)->currentIndex(), 1);

    Edit(1001)->setText(QString::fromUtf8("Reguła łódzka"));
    // Spaces around the number are accepted by the unsigned read; 365 is the inclusive top of the
    // range.
    Edit(1002)->setText(" 365 ");
    Edit(1003)->setText("-12");
    dialog.item<QRadioButton>(1004)->setChecked(true);
    dialog.item<QCheckBox>(1006)->setChecked(false);
    dialog.item<QComboBox>(1007)->setCurrentIndex(0);
    ASSERT_TRUE(dialog.readFields());
    EXPECT_EQ(dialog.name, AnsiFromQString(QString::fromUtf8("Reguła łódzka")));
    // Position 4 holds the first character outside ASCII, so its narrow byte pins the code page
    // the test expects.
    EXPECT_EQ(dialog.name.GetAt(4), '\xb3') << "narrow text is Windows-1250";
    EXPECT_EQ(dialog.days, 365u);
    EXPECT_EQ(dialog.level, -12);
    EXPECT_EQ(dialog.reply, 0);
    EXPECT_EQ(dialog.stop, 0);
    EXPECT_EQ(dialog.index, 0);
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

TEST_F(DataExchangeTest, DigitsOnlyEditsTakeNothingElse)
{
    Edit(1002)->clear();
    Edit(1002)->setFocus();
    // Typed keys, unlike setText, pass through the digits-only filter, so letters, the minus sign
    // and the space are dropped.
    QTest::keyClicks(Edit(1002), "1a2-3 ");
    EXPECT_EQ(Edit(1002)->text(), "123");
}

TEST_F(DataExchangeTest, AFailedCheckStopsAtItsControl)
{
    struct Case {
        const char* what;
        const char* days;
        const char* level;
        QString message;
        int focused;
    };
    // Each case gives the texts for 1002 and 1003, the expected message and the control that
    // should get focus. The days cases fail at 1002 before the level is read; the level cases pass
    // days of 5 and fail at 1003.
    const Case cases[] = {
        {"days above the range", "366", "1", QString::fromUtf8("Wprowadź liczbę całkowitą z zakresu od 0 do 365."),
         1002},
        {"no days at all", "", "1", QString::fromUtf8("Wprowadź dodatnią liczbę całkowitą."), 1002},
        {"a level that is no number", "5", "12abc", QString::fromUtf8("Wprowadź liczbę całkowitą."), 1003},
        {"a level beyond int", "5", "99999999999", QString::fromUtf8("Wprowadź liczbę całkowitą."), 1003},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The UI is reset for each case so that boxes holds only this case's message.
        KvTestUi().Reset();
        dialog.name = "old";
        dialog.reply = 1;
        Edit(1001)->setText("new");
        Edit(1002)->setText(c.days);
        Edit(1003)->setText(c.level);
        dialog.item<QRadioButton>(1004)->setChecked(true);
        EXPECT_FALSE(dialog.readFields());
        ASSERT_EQ(KvTestUi().boxes.size(), 1u);
        EXPECT_EQ(KvTestUi().boxes[0].text, c.message);
        // Focus moves to the control whose check failed.
        EXPECT_EQ(dialog.focusWidget(), dialog.item<QWidget>(c.focused));
        EXPECT_EQ(dialog.name, "new") << "fields before the failing one were read";
        EXPECT_EQ(dialog.reply, 1) << "fields after it were not";
    }
}

TEST_F(DataExchangeTest, ARadioGroupWithoutChoiceReadsMinusOne)
{
    // Writing -1 leaves both radio buttons unchecked.
    dialog.reply = -1;
    dialog.writeFields();
    EXPECT_FALSE(dialog.item<QRadioButton>(1004)->isChecked());
    EXPECT_FALSE(dialog.item<QRadioButton>(1005)->isChecked());
    // 7 is overwritten by the read, which shows that the read sets -1 rather than leaving the
    // field as it was.
    dialog.reply = 7;
    ASSERT_TRUE(dialog.readFields());
    EXPECT_EQ(dialog.reply, -1);
}
