// The suppression phrases of a rule: the list dialog and the phrase editor,
// driven through their controls, on a copy of the rule's phrases.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QStyle>
#include <QTest>

#include "admin/settings/CDlgContentFilterCriteria.h"
#include "admin/settings/CDlgContentFiltering.h"
#include "admin/settings/CPhraseListCtrl.h"
#include "admin/settings/tests/SettingsTestSupport.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "rules/CRuleDescDisclaimer.h"

namespace {

using Criteria = CDlgContentFilterCriteria;
using Filtering = CDlgContentFiltering;

// A phrase as the list shows it: phrase | place | removed.
QStringList Rows(const CPhraseListCtrl& list)
{
    // Each row becomes one string of its three cells joined by "|", so a whole list compares as
    // one QStringList and a failure prints every cell.
    QStringList rows;
    for (int row = 0; row < list.topLevelItemCount(); ++row) {
        const QTreeWidgetItem* item = list.topLevelItem(row);
        rows << item->text(0) + "|" + item->text(1) + "|" + item->text(2);
    }
    return rows;
}

// Encodes each filter as phrase|place|removed, with the place as its number and removed as 1 or 0:
// the fixture's first filter reads "Poufne|0|1", kBody gives 1 and kSubjectAndBody gives 2.
QStringList Phrases(const CContentFilterCollection& filters)
{
    QStringList phrases;
    for (const auto& filter : filters)
        phrases << QStringFromAnsi(filter->GetPhrase()) + "|" + QString::number(filter->GetSearchIn()) + "|" +
                       (filter->IsRemovePhrase() ? "1" : "0");
    return phrases;
}

// Every test starts from a fresh rule with two phrases and the list switched on: "Poufne",
// searched in the subject and removed, and " tajne dane " with its blanks, searched in subject and
// body and kept.
class ContentFilterDialogsTest : public AdminFixture {
protected:
    void SetUp() override
    {
        AdminFixture::SetUp();
        m_rule = new CRuleDescDisclaimer;
        m_rule->GetContentFilters()->push_back(new CContentFilter("Poufne", CContentFilter::kSubject, true));
        // The blanks are stored as given: the list shows them, while the editor is offered the
        // phrase trimmed.
        m_rule->GetContentFilters()->push_back(new CContentFilter(" tajne dane ", CContentFilter::kSubjectAndBody, false));
        m_rule->GetContentFilters()->SetEnabled(true);
    }

    Filtering& Open()
    {
        // Replacing m_dialog destroys any earlier dialog, so each call starts again from the
        // rule's phrases; the dialog edits its own copy, which is why the adding cases can reuse
        // one list of rows.
        m_dialog = std::make_unique<Filtering>(*m_rule);
        m_dialog->show();
        return *m_dialog;
    }
    CPhraseListCtrl& List() { return *m_dialog->List(); }

    // The phrase editor, when the dialog opens it, is given these values and
    // confirmed (or left open); what it was opened with is kept.
    void AnswerEditor(const char* phrase, int searchIn, bool remove, bool confirm = true)
    {
        // The handler runs when the dialog shows the editor modally; the arguments are captured by
        // value, together with this for m_openedWith.
        KvTestUi().modalHandler = [=, this](QDialog& dialog) {
            auto& editor = dynamic_cast<Criteria&>(dialog);
            // Recorded before any field is overwritten, as phrase|combo index|0 or 1, so "|0|1"
            // means an empty phrase, the first place and removal checked.
            m_openedWith = editor.item<QLineEdit>(Criteria::kPhrase)->text() + "|" +
                           QString::number(editor.item<QComboBox>(Criteria::kSearchIn)->currentIndex()) + "|" +
                           (editor.item<QCheckBox>(Criteria::kRemove)->isChecked() ? "1" : "0");
            editor.item<QLineEdit>(Criteria::kPhrase)->setText(U(phrase));
            editor.item<QComboBox>(Criteria::kSearchIn)->setCurrentIndex(searchIn);
            editor.item<QCheckBox>(Criteria::kRemove)->setChecked(remove);
            // Without the click the editor is never accepted, and the dialog treats that as a
            // cancel: the rows stay as they were.
            if (confirm)
                editor.item<QPushButton>(IDOK)->click();
        };
    }

    CRefCountPtr<CRuleDescDisclaimer> m_rule;
    std::unique_ptr<Filtering> m_dialog;
    QString m_openedWith;
};

// The texts of the three places, in the combo's order subject, body, both; the list's second
// column shows the same texts.
const char* kSubject = "Temacie wiadomości";
const char* kBody = "Treści wiadomości";
const char* kBoth = "Temacie i treści wiadomości";

}  // namespace

TEST_F(ContentFilterDialogsTest, TheDialogsHaveTheirControlsTextsAndColumns)
{
    Filtering& dialog = Open();
    EXPECT_EQ(dialog.windowTitle(), U("Wyłączanie stopek"));
    ExpectControls(dialog, {{Filtering::kAdd, "&Dodaj..."},
                            {Filtering::kEdit, "&Edytuj..."},
                            {Filtering::kRemove, "&Usuń"},
                            {Filtering::kList, nullptr},
                            {Filtering::kHelpLink, "Dowiedz się więcej..."},
                            {Filtering::kBandFrame, nullptr},
                            {IDOK, "OK"},
                            {IDCANCEL, "Anuluj"}});
    // The band frame exists but is hidden, and its height still follows the band's layout at the
    // dialog's width.
    EXPECT_FALSE(dialog.item(Filtering::kBandFrame)->isVisible());
    EXPECT_EQ(dialog.Band().Layout(dialog.width()).band.height(), dialog.item(Filtering::kBandFrame)->height());
    const auto* link = dialog.item<KvHyperLink>(Filtering::kHelpLink);
    EXPECT_EQ(link->GetURL(), "https://www.example.com/help/content-filters/");
    EXPECT_EQ(link->toolTip(), U("Dowiedz się więcej na ten temat"));

    const QTreeWidgetItem* header = List().headerItem();
    EXPECT_EQ(QStringList({header->text(0), header->text(1), header->text(2)}),
              QStringList({"Fraza", "Szukaj w", U("Usuń frazę")}));
    // The first column gives up the style's scroll-bar extent: with an extent of 16 it is 144
    // pixels, while the other two keep 140 and 65.
    EXPECT_EQ(List().columnWidth(0), 160 - List().style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &List()));
    EXPECT_EQ(List().columnWidth(1), 140);
    EXPECT_EQ(List().columnWidth(2), 65);
    // Removal shows as "Tak" for true and "Nie" for false, and the second phrase keeps its stored
    // blanks.
    EXPECT_EQ(Rows(List()), QStringList({U("Poufne|") + U(kSubject) + "|Tak", U(" tajne dane |") + U(kBoth) + "|Nie"}));
    EXPECT_FALSE(dialog.item(Filtering::kEdit)->isEnabled()) << "no row is selected yet";
    ExpectPicture(dialog, "admin-content-filtering");

    // Built directly, without the list dialog: kBody selects combo index 1, as checked below.
    Criteria editor(" tajne dane ", CContentFilter::kBody, false);
    editor.show();
    EXPECT_EQ(editor.windowTitle(), "Edycja frazy");
    ExpectControls(editor, {{Criteria::kPhrase, nullptr},
                            {Criteria::kSearchIn, nullptr},
                            {Criteria::kRemove, "&Usuń frazę z wiadomości"},
                            {IDOK, "OK"},
                            {IDCANCEL, "Anuluj"}});
    const auto* places = editor.item<QComboBox>(Criteria::kSearchIn);
    ASSERT_EQ(places->count(), 3);
    EXPECT_EQ(QStringList({places->itemText(0), places->itemText(1), places->itemText(2)}),
              QStringList({U(kSubject), U(kBody), U(kBoth)}));
    EXPECT_EQ(places->currentIndex(), 1);
    ExpectPicture(editor, "admin-content-filter-criteria");
}

TEST_F(ContentFilterDialogsTest, AddingTrimsThePhraseAndFindsItWhateverItsCase)
{
    struct Case {
        const char* phrase;
        bool confirmed;
        QStringList rows;  // the list afterwards
        int selected;
    };
    const QStringList before = {U("Poufne|") + U(kSubject) + "|Tak", U(" tajne dane |") + U(kBoth) + "|Nie"};
    // "  Nowa fraza  " is trimmed, appended as row 2 and selected; "POUFNE" adds nothing and
    // selects the existing "Poufne" in row 0; " tajne dane " trims to "tajne dane", which differs
    // from the stored padded text, so it is appended; an unconfirmed editor adds nothing and
    // leaves no selection.
    const Case cases[] = {
        {"  Nowa fraza  ", true, before + QStringList{U("Nowa fraza|") + U(kBody) + "|Nie"}, 2},
        {"POUFNE", true, before, 0},
        {" tajne dane ", true, before + QStringList{U("tajne dane|") + U(kBody) + "|Nie"}, 2},
        {"Nowa fraza", false, before, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.phrase);
        Filtering& dialog = Open();
        AnswerEditor(c.phrase, CContentFilter::kBody, false, c.confirmed);
        dialog.OnAdd();
        EXPECT_EQ(m_openedWith, "|0|1") << "a new phrase starts empty, in the subject, removed";
        EXPECT_EQ(Rows(List()), c.rows);
        EXPECT_EQ(List().SelectedRow(), c.selected);
        EXPECT_EQ(dialog.Filters().size(), static_cast<size_t>(c.rows.size()));
        // Edit is usable exactly when a row is selected, so the cancelled case, which selects -1,
        // leaves it disabled.
        EXPECT_EQ(dialog.item(Filtering::kEdit)->isEnabled(), c.selected >= 0);
    }
}

TEST_F(ContentFilterDialogsTest, TheEditorNeedsAPhraseAndAsksBeforeKeepingAShortOne)
{
    Criteria editor("", CContentFilter::kSubject, true);
    editor.show();
    auto* phrase = editor.item<QLineEdit>(Criteria::kPhrase);
    auto* ok = editor.item<QPushButton>(IDOK);
    EXPECT_FALSE(ok->isEnabled());
    phrase->setText("   ");
    EXPECT_FALSE(ok->isEnabled()) << "blanks are no phrase";

    // Trimmed, " abc " has three characters, which brings up the confirmation box; the queued
    // answer makes that box return No.
    phrase->setText(" abc ");
    KvTestUi().answers = {IDNO};
    ok->click();
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text,
              U("Wpisana fraza jest zbyt krótka i może być rozpoznawana zbyt często, co będzie prowadzić do "
                "niezamierzonych efektów.\nCzy na pewno chcesz pozostawić tę frazę?"));
    EXPECT_EQ(KvTestUi().boxes[0].style & MB_TYPEMASK, static_cast<UINT>(MB_YESNO));
    EXPECT_TRUE(editor.isVisible()) << "No keeps the editor open";
    // Answering No keeps the typed text, untrimmed, in the field.
    EXPECT_EQ(phrase->text(), " abc ");

    KvTestUi().answers = {IDYES};
    ok->click();
    EXPECT_EQ(editor.result(), IDOK);
    // Yes accepts the phrase, and the phrase handed back is trimmed.
    EXPECT_EQ(editor.GetPhrase(), CStringA("abc"));

    Criteria longer("", CContentFilter::kSubject, true);
    longer.show();
    longer.item<QLineEdit>(Criteria::kPhrase)->setText("  abcd ");
    longer.item<QPushButton>(IDOK)->click();
    EXPECT_EQ(longer.result(), IDOK);
    // Two boxes in all: the first editor asked once for No and once for Yes, while "  abcd ", four
    // characters once trimmed, added none.
    EXPECT_EQ(KvTestUi().boxes.size(), 2u) << "four characters need no question";
}

TEST_F(ContentFilterDialogsTest, EditingIntoAnotherRowsPhraseSelectsThatRowAndChangesNothing)
{
    Filtering& dialog = Open();
    List().SelectRow(1);
    // Typing the phrase that row 0 already holds, in another case, makes the dialog select row 0
    // and leave both filters untouched.
    AnswerEditor("poufne", CContentFilter::kSubject, true);
    dialog.OnEdit();
    EXPECT_EQ(m_openedWith, "tajne dane|2|0") << "the stored phrase is offered trimmed";
    EXPECT_EQ(List().SelectedRow(), 0);
    EXPECT_EQ(Phrases(dialog.Filters()), QStringList({"Poufne|0|1", " tajne dane |2|0"}));

    // The same phrase searched elsewhere is another phrase: two rows share it.
    List().SelectRow(1);
    // Row 1 is rewritten with the trimmed phrase and stays selected.
    AnswerEditor(" Poufne ", CContentFilter::kBody, true);
    dialog.OnEdit();
    EXPECT_EQ(Phrases(dialog.Filters()), QStringList({"Poufne|0|1", "Poufne|1|1"}));
    EXPECT_EQ(Rows(List()).value(1), U("Poufne|") + U(kBody) + "|Tak");
    EXPECT_EQ(List().SelectedRow(), 1);

    List().SelectRow(0);
    AnswerEditor("Zmieniona", CContentFilter::kBody, true, false);
    dialog.OnEdit();
    EXPECT_EQ(Phrases(dialog.Filters()), QStringList({"Poufne|0|1", "Poufne|1|1"})) << "cancelled";
}

TEST_F(ContentFilterDialogsTest, RemovingSelectsTheRowThatTookItsPlace)
{
    // A third phrase lets removal be watched from the first row, then the last, then the only one.
    m_rule->GetContentFilters()->push_back(new CContentFilter("trzecia", CContentFilter::kBody, true));
    Filtering& dialog = Open();
    KvTestUi().modalHandler = [](QDialog&) { FAIL() << "no question before removing"; };
    List().SelectRow(0);
    dialog.item<QPushButton>(Filtering::kRemove)->click();
    EXPECT_EQ(Phrases(dialog.Filters()), QStringList({" tajne dane |2|0", "trzecia|1|1"}));
    // After row 0 goes, the former row 1 moves up to index 0 and is selected.
    EXPECT_EQ(List().SelectedRow(), 0);
    List().SelectRow(1);
    dialog.OnRemove();
    EXPECT_EQ(List().SelectedRow(), 0) << "the last row went: the new last row";
    // The one remaining row is selected, so this empties the list and disables Remove and Edit.
    dialog.OnRemove();
    EXPECT_EQ(List().topLevelItemCount(), 0);
    EXPECT_FALSE(dialog.item(Filtering::kRemove)->isEnabled());
    EXPECT_FALSE(dialog.item(Filtering::kEdit)->isEnabled());
    EXPECT_TRUE(dialog.Filters().empty());
}

TEST_F(ContentFilterDialogsTest, CancelLeavesTheRuleAndOkAppliesACopyOfThePhrases)
{
    // The rule's own collection object, kept to show that Cancel neither replaces nor changes it.
    const CRefCountPtr<CContentFilterCollection> original = m_rule->GetContentFilters();
    const QStringList stored = Phrases(*original);
    {
        Filtering& dialog = Open();
        AnswerEditor("Nowa fraza", CContentFilter::kBody, false);
        dialog.OnAdd();
        List().SelectRow(0);
        AnswerEditor("Inna", CContentFilter::kBody, false);
        dialog.OnEdit();
        dialog.reject();
        EXPECT_EQ(dialog.result(), IDCANCEL);
    }
    // Same pointer: the rule still holds the very collection it had.
    EXPECT_EQ(m_rule->GetContentFilters(), original);
    EXPECT_EQ(Phrases(*original), stored);

    Filtering& dialog = Open();
    // Row 1 is " tajne dane ", so after OK only "Poufne|0|1" is left to apply.
    List().SelectRow(1);
    dialog.OnRemove();
    dialog.item<QPushButton>(IDOK)->click();
    EXPECT_EQ(dialog.result(), IDOK);
    EXPECT_EQ(Phrases(*original), stored) << "nothing reaches the rule before it is applied";
    dialog.ApplyToRule(*m_rule);
    const CRefCountPtr<CContentFilterCollection> applied = m_rule->GetContentFilters();
    EXPECT_EQ(Phrases(*applied), QStringList({"Poufne|0|1"}));
    EXPECT_TRUE(applied->IsEnabled()) << "the switch of the list stays";
    EXPECT_NE(applied.Get(), &dialog.Filters()) << "the rule gets a copy of its own";
    // The collection is copied and so is each filter in it, as the first one shows.
    EXPECT_NE(applied->front().Get(), dialog.Filters().front().Get());
}

TEST_F(ContentFilterDialogsTest, HeadingClicksSortNothingAndDoubleClicksAddOrEdit)
{
    Filtering& dialog = Open();
    const QStringList rows = Rows(List());
    QHeaderView* header = List().header();
    // Clicks land 5 pixels into the sections of columns 0, 1 and 0 at mid-height; the rows must
    // keep their order after all three.
    for (int column : {0, 1, 0})
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(column) + 5, header->height() / 2));
    EXPECT_EQ(Rows(List()), rows);

    AnswerEditor("Nowa fraza", CContentFilter::kBody, false);
    // A point 5 pixels above the viewport's bottom lies below both rows, so the double click adds
    // a phrase.
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, QPoint(10, List().viewport()->height() - 5));
    EXPECT_EQ(m_openedWith, "|0|1") << "below the rows: a new phrase";
    EXPECT_EQ(dialog.Filters().size(), 3u);

    // The centre of row 1 surely hits that row; the editor is left unconfirmed and only what it
    // opened with is checked.
    const QPoint second = List().visualItemRect(List().topLevelItem(1)).center();
    AnswerEditor("Druga", CContentFilter::kBody, false, false);
    QTest::mouseDClick(List().viewport(), Qt::LeftButton, {}, second);
    EXPECT_EQ(m_openedWith, "tajne dane|2|0") << "on a row: that row's phrase";
}
