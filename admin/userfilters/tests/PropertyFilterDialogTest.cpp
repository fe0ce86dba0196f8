// The directory property filter dialog and its explanation: controls and
// texts, conditions that exclude each other, adding and removing
// conditions, the warning link under AND, OK and Cancel.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QRadioButton>
#include <QTest>

#include "admin/AdminDialogs.h"
#include "admin/KvHyperLink2.h"
#include "admin/preview/tests/support/AdminTestSupport.h"
#include "admin/userfilters/CDlgUserFilterAdProperty.h"
#include "admin/userfilters/CDlgWrongCritMsg.h"
#include "admin/userfilters/CriteriaConflict.h"
#include "libraries/kvui/KvListCtrl.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/testing/KvMnemonicCheck.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "rules/ad/KvADValueString.h"

namespace {

using Dialog = CDlgUserFilterAdProperty;

// Turns the UTF-8 source literals into QString; the dialog texts compared below hold Polish
// letters.
QString U(const char* text) { return QString::fromUtf8(text); }

// One test condition. In the expected texts below, op 0 shows as "jest równe" and op 1 as
// "zawiera".
struct Condition {
    const char* label;
    int op;
    // The warning test gives Title a null value and expects that condition to get no list row.
    const char* value;  // null: no value
};

// Criteria over the attributes the labels name (by their attribute names
// in lower case, which the tests do not read).
AD::CPropertyCompareCriteriaPtr Criteria(std::initializer_list<Condition> conditions, bool matchAll = false)
{
    // With matchAll left false the criteria join their conditions by OR, so none of them can
    // exclude another.
    AD::CPropertyCompareCriteriaPtr criteria(new AD::CPropertyCompareCriteria);
    criteria->SetMatchAll(matchAll);
    for (const Condition& c : conditions) {
        // The narrow bytes are widened through CStringA, not read as UTF-8; the four-cities case
        // relies on this to pass values as byte strings.
        const AD::KvADValuePtr value(c.value ? new AD::KvADValueString(CStringW(CStringA(c.value))) : nullptr);
        // Conditions are pushed in the order given, and FindConflict reports them in that order
        // within each attribute.
        criteria->push_back(new AD::CPropertyCompareCriterion(
            AD::KvADPropertyName(CStringA(c.label).MakeLower(), 0, c.label), value, c.op));
    }
    return criteria;
}

// Joins the first three columns of each row with "|", so a whole list compares as one QStringList,
// e.g. "Department|jest równe|IT".
QStringList Rows(const Dialog& dialog)
{
    QStringList rows;
    const auto* list = dialog.item<KvListCtrl>(Dialog::kList);
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        rows << list->topLevelItem(i)->text(0) + "|" + list->topLevelItem(i)->text(1) + "|" +
                    list->topLevelItem(i)->text(2);
    return rows;
}

int SelectedRow(const Dialog& dialog)
{
    return dialog.item<KvListCtrl>(Dialog::kList)->SelectedRow();
}

// Drives the controls as a user would. A label missing from the combo gives findText -1, which
// leaves no attribute chosen.
void AddCondition(Dialog& dialog, const char* label, const char* op, const char* value)
{
    auto* attributes = dialog.item<QComboBox>(Dialog::kAttribute);
    attributes->setCurrentIndex(attributes->findText(label));
    auto* operators = dialog.item<QComboBox>(Dialog::kOperator);
    operators->setCurrentIndex(operators->findText(U(op)));
    dialog.item<QLineEdit>(Dialog::kValue)->setText(U(value));
    // After Add the value field is cleared and the attribute returns to the empty entry, while the
    // operator is kept; AddingAndRemovingConditions checks this.
    dialog.item<QPushButton>(Dialog::kAdd)->click();
}

// The icon and the link must show and hide together; a mismatch is recorded as a failure and the
// icon's state is returned. isVisible needs a shown dialog, so callers call show() first.
bool Warned(const Dialog& dialog)
{
    const bool icon = dialog.item(Dialog::kConflictIcon)->isVisible();
    EXPECT_EQ(dialog.item(Dialog::kConflictLink)->isVisible(), icon);
    return icon;
}

class PropertyFilterDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Loads the program's own resources, because the tests compare the real Polish texts.
        AdminTest::UseProgramResources();
        m_saved = AdminDialogs().criterionMessage;
        // Puts ShowCriterionMessage in the hook, as the program does, so clicking the warning link
        // opens the explanation dialog; the saved hook is put back in TearDown.
        AdminDialogs().criterionMessage = ShowCriterionMessage;
    }
    void TearDown() override
    {
        AdminDialogs().criterionMessage = m_saved;
        // Drops any handler a test left behind, since it may capture that test's locals.
        KvTestUi().modalHandler = nullptr;
    }

private:
    std::function<void(const QString&)> m_saved;
};

// A plain TEST with no fixture, so it loads the resources itself at 111.
TEST(CriteriaConflictTest, ConditionsOnOneAttributeThatCannotHoldTogether)
{
    const QString equals = U("jest równe");
    const QString contains = U("zawiera");
    AdminTest::UseProgramResources();
    // Each case holds the expected conflict text. Lines are joined by CRLF and fields by " \t "; a
    // "zawiera" field is followed by one more tab. Lines are grouped by attribute in order of
    // first appearance, e.g. Title A, Title B, City X, City Y. Under OR nothing conflicts. Equals
    // with two values conflicts even when they differ only in letter case. Two "contains" never
    // conflict. A condition is left out when it excludes none of the others, e.g. contains "a",
    // which both Nowa Huta and Warszawa hold.
    const struct {
        const char* name;
        AD::CPropertyCompareCriteriaPtr criteria;
        bool matchAll;
        QString conflict;  // empty: consistent
    } cases[] = {
        {"any one is enough", Criteria({{"Department", 0, "IT"}, {"Department", 0, "Kadry"}}), false, {}},
        {"two values for equals", Criteria({{"Department", 0, "IT"}, {"Department", 0, "Kadry"}}), true,
         "Department \t " + equals + " \t IT\r\nDepartment \t " + equals + " \t Kadry"},
        {"letter case counts", Criteria({{"Department", 0, "IT"}, {"Department", 0, "it"}}), true,
         "Department \t " + equals + " \t IT\r\nDepartment \t " + equals + " \t it"},
        {"the same value twice", Criteria({{"Department", 0, "IT"}, {"Department", 0, "IT"}}), true, {}},
        {"equals holds the contained text", Criteria({{"City", 0, "Nowa Huta"}, {"City", 1, "Huta"}}),
         true, {}},
        {"equals first, without the contained text",
         Criteria({{"City", 0, "Warszawa"}, {"City", 1, "Huta"}}), true,
         "City \t " + equals + " \t Warszawa\r\nCity \t " + contains + " \t\t Huta"},
        {"contains first, without the contained text",
         Criteria({{"City", 1, "Huta"}, {"City", 0, "Warszawa"}}), true,
         "City \t " + contains + " \t\t Huta\r\nCity \t " + equals + " \t Warszawa"},
        {"two contains", Criteria({{"City", 1, "a"}, {"City", 1, "b"}}), true, {}},
        {"different attributes", Criteria({{"Department", 0, "IT"}, {"Company", 0, "Corp"}}), true, {}},
        {"every excluding condition, attribute by attribute",
         Criteria({{"Title", 0, "A"}, {"City", 0, "X"}, {"Company", 0, "C"}, {"City", 0, "Y"}, {"Title", 0, "B"}}),
         true,
         "Title \t " + equals + " \t A\r\nTitle \t " + equals + " \t B\r\nCity \t " + equals + " \t X\r\nCity \t " +
             equals + " \t Y"},
        {"four cities",  // the values in ANSI bytes, as the directory gives them
         Criteria({{"City", 0, "Warszawa"}, {"City", 0, "Krak\xF3w"}, {"City", 0, "\xA3\xF3" "d\x9F"}, {"City", 0, "Pozna\xF1"}}),
         true,
         "City \t " + equals + " \t Warszawa\r\nCity \t " + equals + U(" \t Kraków\r\nCity \t ") + equals +
             U(" \t Łódź\r\nCity \t ") + equals + U(" \t Poznań")},
        {"a condition that excludes none is left out",
         Criteria({{"City", 1, "Huta"}, {"City", 0, "Nowa Huta"}, {"City", 1, "a"}, {"City", 0, "Warszawa"}}), true,
         "City \t " + contains + " \t\t Huta\r\nCity \t " + equals + " \t Nowa Huta\r\nCity \t " + equals +
             " \t Warszawa"},
    };
    for (const auto& c : cases) {
        // A sentinel: when the criteria are consistent, FindConflict must leave the text as it
        // was.
        QString text = "untouched";
        // FindConflict returns true when the conditions can hold together and fills `text` only
        // when they cannot.
        const bool consistent = FindConflict(*c.criteria, c.matchAll, text);
        EXPECT_EQ(consistent, c.conflict.isEmpty()) << c.name;
        EXPECT_EQ(text, c.conflict.isEmpty() ? QString("untouched") : c.conflict) << c.name;
    }
}

TEST_F(PropertyFilterDialogTest, BothWindowsHaveTheirControlsAndTexts)
{
    // Two different "equals" values on one attribute under AND, so the dialog opens already
    // warning.
    Dialog dialog(Criteria({{"Department", 0, "IT"}, {"Department", 0, "Kadry"}}, true));
    dialog.show();
    EXPECT_EQ(dialog.TemplateId(), 145);
    EXPECT_EQ(dialog.windowTitle(), U("Filtr pól Active Directory"));
    // The expected size is given in dialog units and converted by the dialog's own units.
    EXPECT_EQ(dialog.size(), dialog.units().Size(320, 209));
    // Each field's label must be that field's buddy, so the label's access key moves focus to the
    // field.
    for (const auto& [id, label] : std::initializer_list<std::pair<int, const char*>>{
             {Dialog::kAttribute, "&Pole Active Directory:"}, {Dialog::kOperator, "&Warunek:"}, {Dialog::kValue, "W&artość:"}}) {
        bool found = false;
        for (const QLabel* l : dialog.findChildren<QLabel*>())
            found = found || (l->text() == U(label) && l->buddy() == dialog.item(id));
        EXPECT_TRUE(found) << label;
    }
    const struct {
        int id;
        const char* text;
    } texts[] = {
        {Dialog::kAdd, "&Dodaj do listy"},
        {Dialog::kRemove, "&Usuń"},
        {Dialog::kMatchAny, "Wy&starczy, że jeden warunek z powyższej listy jest spełniony"},
        {Dialog::kMatchAll, "Wszys&tkie warunki z powyższej listy muszą być spełnione"},
        {IDOK, "OK"},
        {IDCANCEL, "Anuluj"},
    };
    for (const auto& t : texts)
        EXPECT_EQ(dialog.item<QAbstractButton>(t.id)->text(), U(t.text)) << t.id;
    bool aboveRadios = false;
    for (const QLabel* l : dialog.findChildren<QLabel*>())
        aboveRadios = aboveRadios || l->text() == U("Aby filtr zadziałał:");
    EXPECT_TRUE(aboveRadios);

    auto* conflictLink = dialog.item<KvHyperLink2>(Dialog::kConflictLink);
    ASSERT_TRUE(conflictLink);
    EXPECT_EQ(conflictLink->text(), U("Filtr nie będzie działał! Pokaż dlaczego..."));
    EXPECT_EQ(conflictLink->GetLinkColour(), QColor(240, 0, 0));
    EXPECT_FALSE(dialog.item<QLabel>(Dialog::kConflictIcon)->pixmap().isNull());
    auto* help = dialog.item<KvHyperLink>(Dialog::kHelpLink);
    EXPECT_EQ(help->text(), U("Więcej na temat filtra Active Directory"));
    EXPECT_EQ(help->GetURL(), KvString(217));
    EXPECT_EQ(help->toolTip(), U("Dowiedz się więcej na ten temat"));

    const auto* list = dialog.item<KvListCtrl>(Dialog::kList);
    EXPECT_EQ(list->selectionMode(), QAbstractItemView::SingleSelection);
    // Expected widths of the three list columns, compared with columnWidth below.
    const int widths[] = {115, 95, 228};
    const char* headings[] = {"Pole AD", "Warunek", "Wartość"};
    for (int column = 0; column < 3; ++column) {
        EXPECT_EQ(list->headerItem()->text(column), U(headings[column]));
        EXPECT_EQ(list->columnWidth(column), widths[column]);
    }
    // Rows appear in criteria order, and the first one is selected when the dialog opens.
    EXPECT_EQ(Rows(dialog), QStringList({U("Department|jest równe|IT"), U("Department|jest równe|Kadry")}));
    EXPECT_EQ(SelectedRow(dialog), 0);

    // The attributes sorted after an empty first entry, which is chosen;
    // the operators in their order, the first chosen.
    const auto* attributes = dialog.item<QComboBox>(Dialog::kAttribute);
    EXPECT_EQ(attributes->currentIndex(), 0);
    EXPECT_EQ(attributes->itemText(0), "");
    QStringList labels;
    for (int i = 1; i < attributes->count(); ++i)
        labels << attributes->itemText(i);
    // The attributes must already be in case-insensitive order; sorting a copy and comparing the
    // two checks this.
    QStringList sorted = labels;
    std::sort(sorted.begin(), sorted.end(), [](const QString& a, const QString& b) {
        return QString::compare(a, b, Qt::CaseInsensitive) < 0;
    });
    EXPECT_EQ(labels, sorted);
    EXPECT_EQ(labels.size(), 42);
    EXPECT_TRUE(labels.contains("Department") && labels.contains("ExchAttr15"));
    const auto* operators = dialog.item<QComboBox>(Dialog::kOperator);
    EXPECT_EQ(operators->count(), 2);
    EXPECT_EQ(operators->itemText(0), U("jest równe"));
    EXPECT_EQ(operators->itemText(1), U("zawiera"));
    EXPECT_EQ(operators->currentIndex(), 0);

    EXPECT_TRUE(dialog.item<QRadioButton>(Dialog::kMatchAll)->isChecked());
    EXPECT_TRUE(Warned(dialog));
    // Add is disabled because the empty attribute entry is chosen.
    EXPECT_FALSE(dialog.item(Dialog::kAdd)->isEnabled());
    // OK stays enabled despite the warning; the warning does not block saving.
    EXPECT_TRUE(dialog.item(IDOK)->isEnabled());
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&dialog, "admin-directory-property-filter")));

    // The explanation, opened by the link as the program plugs it in.
    KvTestUi().modalHandler = [](QDialog& shown) {
        auto& explanation = dynamic_cast<CDlgWrongCritMsg&>(shown);
        EXPECT_EQ(explanation.TemplateId(), 205);
        EXPECT_EQ(explanation.windowTitle(), U("Warunki wykluczające się..."));
        EXPECT_EQ(explanation.parentWidget(), nullptr);
        auto* text = explanation.item<QPlainTextEdit>(CDlgWrongCritMsg::kText);
        ASSERT_TRUE(text);
        EXPECT_TRUE(text->isReadOnly());
        // QPlainTextEdit returns lines separated by \n, while the conflict text at 424 uses \r\n.
        EXPECT_EQ(text->toPlainText(), U("Department \t jest równe \t IT\nDepartment \t jest równe \t Kadry"));
        EXPECT_FALSE(explanation.item<QLabel>(CDlgWrongCritMsg::kIcon)->pixmap().isNull());
        EXPECT_EQ(explanation.item<QPushButton>(IDOK)->text(), "Zamknij");
        EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&explanation, "admin-conflicting-conditions")));
        explanation.item<QPushButton>(IDOK)->click();
    };
    // Clicks two pixels in from the left edge, at half the height, so the click lands on the
    // link's text.
    QTest::mouseClick(conflictLink, Qt::LeftButton, {}, QPoint(2, conflictLink->height() / 2));
    // Exactly one dialog was opened, and it is the explanation.
    ASSERT_EQ(KvTestUi().dialogs.size(), 1u);
    EXPECT_EQ(KvTestUi().dialogs[0].templateId, 205);
}

// The explanation grows to show every condition it names, within the
// screen; beyond it the text scrolls, and the keys reach every line.
TEST_F(PropertyFilterDialogTest, TheExplanationShowsEveryConditionItHolds)
{
    const char* cities[] = {"Warszawa", "Kraków", "Łódź", "Poznań"};
    const struct {
        const char* name;
        int count;
        // Each later value gets its index appended (e.g. "Miasto 4"), so all values differ and
        // every condition excludes the others.
        const char* value;  // of every condition after the first four
        bool scrolls;
    } cases[] = {
        {"four conditions", 4, "", false},
        {"many conditions", 80, "Miasto", true},
        {"a long value", 5, "Bardzo długa nazwa miejscowości w wierszu", false},
        {"very long values", 6, "Zbyt długa nazwa miejscowości, której wiersz jest dłuższy niż cały ekran, "
                                "bo powtarza się: zbyt długa nazwa miejscowości, której wiersz jest dłuższy "
                                "niż cały ekran, bo powtarza się raz jeszcze, aż do samego końca", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // An empty AND set to which City conditions are then added by hand.
        AD::CPropertyCompareCriteriaPtr criteria = Criteria({}, true);
        QStringList values;
        for (int i = 0; i < c.count; ++i)
            values << (i < 4 ? U(cities[i]) : U(c.value) + " " + QString::number(i));
        // Every condition is "equals" on City with a different value, so every one appears in the
        // explanation, one line each.
        for (const QString& value : values)
            criteria->push_back(new AD::CPropertyCompareCriterion(
                AD::KvADPropertyName("city", 0, "City"), AD::KvADValuePtr(new AD::KvADValueString(WideFromQString(value))),
                AD::CompareEquals));
        Dialog dialog(criteria);
        dialog.show();
        ASSERT_TRUE(Warned(dialog));
        bool checked = false;
        // Captures the case by reference; `checked` proves afterwards that the handler ran.
        KvTestUi().modalHandler = [&](QDialog& shown) {
            shown.activateWindow();
            // The dialog must be active before any key is sent to it, or the Tab and arrow keys
            // would go elsewhere.
            ASSERT_TRUE(QTest::qWaitForWindowActive(&shown));
            auto& explanation = static_cast<CDlgWrongCritMsg&>(shown);
            auto* text = explanation.item<QPlainTextEdit>(CDlgWrongCritMsg::kText);
            const QStringList lines = text->toPlainText().split('\n');
            ASSERT_EQ(lines.size(), c.count);
            for (int i = 0; i < c.count; ++i)
                EXPECT_TRUE(lines[i].endsWith(values[i])) << lines[i].toStdString();
            const QRect screen = shown.screen()->availableGeometry();
            EXPECT_LE(shown.width(), screen.width());
            EXPECT_LE(shown.height(), screen.height());
            EXPECT_TRUE(shown.rect().contains(explanation.item(IDOK)->geometry()));
            EXPECT_TRUE(shown.rect().contains(text->geometry()));
            // Every line, reached by the keys from the first to the last,
            // stands whole in the view when the caret is on it.
            while (!text->hasFocus()) {
                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
                ASSERT_TRUE(shown.isAncestorOf(QApplication::focusWidget()));
            }
            // A scroll range appears only when the text cannot fit: 80 lines are too tall and the
            // repeated value is too wide. The five-condition case must fit because the dialog
            // grows.
            EXPECT_EQ(text->verticalScrollBar()->maximum() > 0 || text->horizontalScrollBar()->maximum() > 0, c.scrolls)
                << text->verticalScrollBar()->maximum() << " " << text->horizontalScrollBar()->maximum();
            // Ctrl+Home puts the caret on the first line before the walk down.
            QTest::keyClick(text, Qt::Key_Home, Qt::ControlModifier);
            for (int i = 0; i < c.count; ++i) {
                if (i > 0)
                    QTest::keyClick(text, Qt::Key_Down);
                // End and then Home on each line: the caret at both ends must stay on line i and
                // inside the viewport, so the view must scroll both ways.
                for (const Qt::Key key : {Qt::Key_End, Qt::Key_Home}) {
                    QTest::keyClick(text, key);
                    ASSERT_EQ(text->textCursor().blockNumber(), i);
                    EXPECT_TRUE(text->viewport()->rect().contains(text->cursorRect())) << i;
                }
            }
            checked = true;
            shown.activateWindow();
            // Escape closes the explanation and returns control to the mouseClick at 326.
            QTest::keyClick(&shown, Qt::Key_Escape);
        };
        auto* link = dialog.item<KvHyperLink2>(Dialog::kConflictLink);
        QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));
        EXPECT_TRUE(checked);
        KvTestUi().modalHandler = nullptr;
    }
}

// Alt with a letter that no enabled control claims leaves the value as it
// was: a free letter, or the key of Add while no attribute is chosen.
TEST_F(PropertyFilterDialogTest, AltWithoutAnAccessKeyTypesNothing)
{
    Dialog dialog(Criteria({{"City", 0, "Kraków"}}, true));
    dialog.show();
    dialog.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&dialog));
    auto* value = dialog.item<QLineEdit>(Dialog::kValue);
    value->setFocus();
    value->setText(U("Poznań"));
    // Whatever this helper types must not change the value; it is checked straight after.
    KvTypeUnclaimedAltKeys(value);
    EXPECT_EQ(value->text(), U("Poznań"));
    // Add is disabled because the dialog opens with the empty attribute entry chosen.
    ASSERT_FALSE(dialog.item(Dialog::kAdd)->isEnabled());
    const QChar add = KvMnemonicOf(dialog.item<QPushButton>(Dialog::kAdd)->text());
    // Alt with Add's own letter, while Add is disabled, must neither type the letter into the
    // field nor add a row.
    QTest::keyClick(value, add.toLatin1(), Qt::AltModifier);
    EXPECT_EQ(value->text(), U("Poznań"));
    EXPECT_EQ(Rows(dialog).size(), 1);
}

TEST_F(PropertyFilterDialogTest, AddingAndRemovingConditions)
{
    // Empty criteria: OK and Remove start disabled until a row exists.
    Dialog dialog(new AD::CPropertyCompareCriteria);
    dialog.show();
    EXPECT_FALSE(dialog.item(IDOK)->isEnabled()) << "no condition yet";
    EXPECT_FALSE(dialog.item(Dialog::kRemove)->isEnabled());

    // Add needs an attribute and a value.
    auto* attributes = dialog.item<QComboBox>(Dialog::kAttribute);
    // A value alone is not enough for Add; an attribute must also be chosen, and clearing the
    // value disables Add again.
    dialog.item<QLineEdit>(Dialog::kValue)->setText("IT");
    EXPECT_FALSE(dialog.item(Dialog::kAdd)->isEnabled()) << "the empty attribute";
    attributes->setCurrentIndex(attributes->findText("Department"));
    EXPECT_TRUE(dialog.item(Dialog::kAdd)->isEnabled());
    dialog.item<QLineEdit>(Dialog::kValue)->setText("");
    EXPECT_FALSE(dialog.item(Dialog::kAdd)->isEnabled()) << "no value";

    AddCondition(dialog, "Department", "jest równe", "IT");
    EXPECT_EQ(dialog.item<QLineEdit>(Dialog::kValue)->text(), "");
    EXPECT_EQ(attributes->currentIndex(), 0);
    // The value is typed with spaces around it: the list shows it trimmed (375), but GetCriteria
    // stores it as typed (400).
    AddCondition(dialog, "Company", "zawiera", " Corp ");
    EXPECT_EQ(dialog.item<QComboBox>(Dialog::kOperator)->currentText(), "zawiera") << "kept";
    AddCondition(dialog, "City", "jest równe", "Kraków");
    EXPECT_EQ(Rows(dialog),
              QStringList({U("Department|jest równe|IT"), "Company|zawiera|Corp", U("City|jest równe|Kraków")}));
    // Add selects the row it created, here the third one.
    EXPECT_EQ(SelectedRow(dialog), 2) << "the new row";
    EXPECT_TRUE(dialog.item(IDOK)->isEnabled());

    // Removing selects the row now at that place, or the new last one.
    dialog.item<KvListCtrl>(Dialog::kList)->DeselectAll();
    dialog.item<KvListCtrl>(Dialog::kList)->SelectItem(0);
    // Removing row 0 selects the row that moved into index 0.
    dialog.item<QPushButton>(Dialog::kRemove)->click();
    EXPECT_EQ(Rows(dialog), QStringList({"Company|zawiera|Corp", U("City|jest równe|Kraków")}));
    EXPECT_EQ(SelectedRow(dialog), 0);
    dialog.item<KvListCtrl>(Dialog::kList)->DeselectAll();
    // Removing the last row (index 1) selects the new last row, at index 0.
    dialog.item<KvListCtrl>(Dialog::kList)->SelectItem(1);
    dialog.item<QPushButton>(Dialog::kRemove)->click();
    EXPECT_EQ(SelectedRow(dialog), 0) << "the new last row";

    dialog.item<QRadioButton>(Dialog::kMatchAll)->click();
    dialog.item<QPushButton>(IDOK)->click();
    ASSERT_EQ(dialog.result(), IDOK);
    // Only "Company contains  Corp " is left, now joined by AND through the radio clicked at 390.
    const AD::CPropertyCompareCriteriaPtr criteria = dialog.GetCriteria();
    ASSERT_EQ(criteria->size(), 1u);
    EXPECT_TRUE(criteria->GetMatchAll());
    const AD::CPropertyCompareCriterionPtr& company = criteria->front();
    EXPECT_EQ(company->GetPropertyName().GetAttributeName(), "company");
    EXPECT_EQ(company->GetOperator(), AD::CompareContains);
    // ToString trims the stored text, while GetElements keeps it exactly as typed.
    EXPECT_EQ(company->GetValue()->ToString(), CStringW(u"Corp")) << "the text form is trimmed";
    EXPECT_EQ(static_cast<const AD::KvADValueString&>(*company->GetValue()).GetElements(),
              std::vector<CStringW>({CStringW(u" Corp ")}))
        << "stored as typed";

    // Removing the only row leaves OK disabled.
    Dialog again(criteria);
    again.show();
    again.item<QPushButton>(Dialog::kRemove)->click();
    EXPECT_TRUE(Rows(again).isEmpty());
    EXPECT_FALSE(again.item(IDOK)->isEnabled());
    EXPECT_FALSE(again.item(Dialog::kRemove)->isEnabled());
}

TEST_F(PropertyFilterDialogTest, TheWarningFollowsTheJoinAndTheConditions)
{
    // Joined by OR (the default), with a Title condition that has no value.
    const AD::CPropertyCompareCriteriaPtr original =
        Criteria({{"Department", 0, "IT"}, {"Department", 1, "Sprzeda"}, {"Title", 0, nullptr}});
    Dialog dialog(original);
    dialog.show();
    EXPECT_EQ(Rows(dialog), QStringList({U("Department|jest równe|IT"), "Department|zawiera|Sprzeda"}))
        << "a condition without value gets no row";
    EXPECT_FALSE(Warned(dialog)) << "OR";
    // Under AND, equals "IT" and contains "Sprzeda" cannot both hold, because "IT" does not
    // contain "Sprzeda".
    dialog.item<QRadioButton>(Dialog::kMatchAll)->click();
    ASSERT_TRUE(Warned(dialog));
    EXPECT_EQ(dialog.item<KvHyperLink2>(Dialog::kConflictLink)->GetMessageText(),
              U("Department \t jest równe \t IT\r\nDepartment \t zawiera \t\t Sprzeda"));
    dialog.item<QRadioButton>(Dialog::kMatchAny)->click();
    EXPECT_FALSE(Warned(dialog)) << "OR hides it at once";
    dialog.item<QRadioButton>(Dialog::kMatchAll)->click();

    // Removing one of the pair ends the warning; OK was possible all along.
    EXPECT_TRUE(dialog.item(IDOK)->isEnabled());
    // Removes the selected row. One condition on Department is left, and a single condition cannot
    // conflict.
    dialog.item<QPushButton>(Dialog::kRemove)->click();
    EXPECT_FALSE(Warned(dialog));

    // Cancel: the filter's criteria are what they were.
    dialog.item<QPushButton>(IDCANCEL)->click();
    EXPECT_EQ(dialog.result(), IDCANCEL);
    // All three conditions and the OR join are intact, so the dialog's edits never reached the
    // criteria it was given.
    EXPECT_EQ(original->size(), 3u);
    EXPECT_FALSE(original->GetMatchAll());
}

}  // namespace
