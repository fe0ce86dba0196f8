// The rule wizard as a whole: its pages with their controls and texts and a
// picture of each, the buttons and titles of the steps, the name page's
// checks, Finish writing every page into the rule, Cancel leaving the rule
// as it was, and a rule made in the main window that the server's loader
// reads back from settings.dat.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <functional>
#include <vector>

#include "admin/AdminResourceIds.h"
#include "admin/CDlgMain.h"
#include "admin/CListCtrlRules.h"
#include "admin/preview/tests/support/AdminTestSupport.h"
#include "admin/rulesheet/CDlgUsersSelectionArea.h"
#include "admin/rulesheet/CPropPageDisclaimerPaths.h"
#include "admin/rulesheet/CPropPageRuleType.h"
#include "admin/rulesheet/CPropPageSelectUsers.h"
#include "admin/rulesheet/RuleSheetDialogs.h"
#include "admin/rulesheet/tests/RuleSheetTestSupport.h"
#include "admin/settings/CDlgContentFilterCriteria.h"
#include "admin/settings/CDlgContentFiltering.h"
#include "admin/settings/CDlgReplyOptions.h"
#include "admin/settings/CPhraseListCtrl.h"
#include "admin/settings/CPropPageAdvencedOptions.h"
#include "admin/settings/SettingsDialogs.h"
#include "admin/tests/support/MainWindowDriver.h"
#include "admin/userfilters/CDlgObjectPicker.h"
#include "admin/userfilters/CDlgRecipientsFilterSmtp.h"
#include "admin/userfilters/CDlgUserFilterSmtpAddress.h"
#include "admin/userfilters/tests/PickerTestSupport.h"
#include "base/KvMemoryArchive.h"
#include "libraries/kvui/KvButtonEx.h"
#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvMenu.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/testing/KvMnemonicCheck.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/Module.h"
#include "rules/CSettingsRules.h"
#include "rules/CUserFilterExternalUser.h"
#include "rules/CUserFilterInternalUser.h"
#include "rules/CUserFilterRecipientsSmtpAddress.h"
#include "rules/CUserFilterSmtpAddress.h"
#include "rules/ad/CUserFilterAdUser.h"

namespace {

using Area = CDlgUsersSelectionArea;
using NamePage = CPropPageRuleType;
using PathsPage = CPropPageDisclaimerPaths;
using Options = CPropPageAdvencedOptions;

// The text a new rule's name field starts with. The name-page test below shows that Next accepts
// it unchanged as the rule's name.
const char* kDefaultName = "[Wpisz dowolną nazwę reguły]";

// The rule as settings.dat would hold it.
QByteArray Stored(const CRuleDescBase& rule)
{
    // The archive is local, and the QByteArray constructor copies its bytes before it is
    // destroyed. Comparing two results checks every saved field at once, which includes fields no
    // test reads one by one.
    KvMemoryArchive archive;
    rule.Save(archive);
    return QByteArray(reinterpret_cast<const char*>(archive.GetData()), static_cast<int>(archive.GetSize()));
}

// A rule of another kind than the footer rule.
class OtherRule : public CRuleDescBase {
public:
    // Only the type id is overridden. The sheet therefore gets a plain CRuleDescBase with a name,
    // a description and the process-further flag, and no footer fields at all.
    int GetTypeId() const override { return 99; }
};

// A footer rule with something in every field the wizard edits.
void FillRule(CRuleDescDisclaimer& rule)
{
    // The four filter lists each get a filter of a different kind, so a test can tell after Finish
    // which list ended up where.
    rule.SetName("Stopka firmowa");
    rule.SetDescription("Dla wszystkich");
    rule.SetAcceptedSenders(Filters({new CUserFilterSmtpAddress("*@example.com", true)}));
    rule.SetBlockedSenders(Filters({new CUserFilterSmtpAddress("szef@example.com", false)}));
    rule.SetAcceptedRecipients(Filters({new CUserFilterExternalUser}));
    rule.SetBlockedRecipients(Filters({new CUserFilterRecipientsSmtpAddress("*@partner.example")}));
    // These paths are not written to disk. Tests that use FillRule and walk every page first
    // replace both with files made by WriteFile.
    rule.SetTextTemplatePath("/srv/stopka.txt");
    rule.SetHtmlTemplatePath("/srv/stopka.html");
    // The single content filter gives the phrase dialog a row 0 to remove. It also makes "size is
    // 1" mean "unchanged".
    rule.GetContentFilters()->push_back(CRefCountPtr<CContentFilter>(new CContentFilter("Poufne", 2, false)));
}

// Adds only teardown to RuleSheetTest. Open, Sheet, GoToPage, Press, ThePage and m_rule all come
// from that base.
class WizardTest : public RuleSheetTest {
protected:
    void TearDown() override
    {
        // Handlers in the tests below capture locals by reference. Clearing the handler here,
        // before the base teardown, ensures a dialog closed during teardown never calls a lambda
        // whose test has already returned.
        KvTestUi().modalHandler = nullptr;
        RuleSheetTest::TearDown();
    }
};

}  // namespace

TEST_F(WizardTest, NamePageHasItsControlsAndTexts)
{
    // Open with no mode gives the new-rule sheet, which is why the window title is the new-rule
    // one.
    Open();
    const NamePage& page = ThePage<NamePage>();
    EXPECT_EQ(page.HeaderTitle(), U("Nazwa i opis reguły"));
    EXPECT_EQ(page.HeaderSubtitle(), U("Podaj nazwę, pod jaką chcesz zapisać regułę i wprowadź jej opis."));
    EXPECT_EQ(Sheet().windowTitle(), U("Nowa reguła"));
    ExpectLabels(Sheet(), {"Nazwa i opis reguły", "Podaj nazwę, pod jaką chcesz zapisać regułę i wprowadź jej opis."});
    ExpectControls(page, {{NamePage::kName, nullptr}, {NamePage::kDescription, nullptr}});
    ExpectLabels(page, {"N&azwa reguły:", "&Opis:"});
    EXPECT_EQ(page.item<QLineEdit>(NamePage::kName)->text(), U(kDefaultName));
    // The whole default text is selected on opening, so the first key typed replaces it rather
    // than appending to it.
    EXPECT_EQ(page.item<QLineEdit>(NamePage::kName)->selectedText(), U(kDefaultName)) << "the hint, to be typed over";
    EXPECT_TRUE(page.item<QPlainTextEdit>(NamePage::kDescription)->toPlainText().isEmpty());
    ExpectPicture(Sheet(), "admin-rule-sheet-1-name");
}

// The name's hint is typed over, however the name gets the focus; a real
// name is not, and gets the caret at its start.
TEST_F(WizardTest, TypingReplacesTheNameHint)
{
    Open();
    // QWidget::hasFocus is only true in the active window, so the focus checks below would fail
    // without waiting for activation first.
    Sheet().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Sheet()));
    auto* name = ThePage<NamePage>().item<QLineEdit>(NamePage::kName);
    auto* description = ThePage<NamePage>().item<QPlainTextEdit>(NamePage::kDescription);
    ASSERT_TRUE(name->hasFocus()) << "the wizard opens in the name";
    // Because the hint was fully selected, the result is exactly the typed text, with none of the
    // hint left over.
    QTest::keyClicks(name, "Stopka HD");
    EXPECT_EQ(name->text(), "Stopka HD");

    // The hint is put back so each way of entering the field below starts from the same state.
    name->setText(U(kDefaultName));
    for (const auto& focus : std::vector<std::function<void()>>{
             [&] { QTest::keyClick(description, Qt::Key_Tab, Qt::ShiftModifier); },
             [&] { QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(name->width() / 2, name->height() / 2)); },
         }) {
        // Every attempt starts with the focus in the description. The name therefore gains focus
        // anew each time, once by Shift+Tab and once by a click in its middle.
        description->setFocus();
        focus();
        // The selection is only checked after pending events are delivered. With a plain line
        // edit, a click in the middle would place the caret; here the whole hint must come out
        // selected.
        QCoreApplication::processEvents();
        ASSERT_TRUE(name->hasFocus());
        EXPECT_EQ(name->selectedText(), U(kDefaultName));
    }

    name->setText("Stopka firmowa");
    description->setFocus();
    // The same click on a real name must leave it unselected.
    QTest::mouseClick(name, Qt::LeftButton, {}, QPoint(name->width() / 2, name->height() / 2));
    QCoreApplication::processEvents();
    EXPECT_FALSE(name->hasSelectedText()) << "a name of one's own is edited where clicked";

    m_rule->SetName("Stopka firmowa");
    // The first sheet is destroyed before a second one is opened in edit mode on the renamed rule,
    // so ThePage finds the new sheet's page.
    m_sheet.reset();
    Open(CPropSheetRule::kEditRule);
    name = ThePage<NamePage>().item<QLineEdit>(NamePage::kName);
    EXPECT_FALSE(name->hasSelectedText());
    EXPECT_EQ(name->cursorPosition(), 0) << "the caret at the start of the name";
}

// After each message box the wizard has the keyboard again, whatever the
// window manager does: what is typed next reaches the wizard.
TEST_F(WizardTest, KeysAfterAMessageBoxReachTheWizard)
{
    // qWaitFor keeps processing events while polling, for up to 5000 ms, until the sheet's native
    // window is the application's focus window.
    const auto hasKeyboard = [this] {
        return QTest::qWaitFor([this] { return QGuiApplication::focusWindow() == Sheet().windowHandle(); }, 5000);
    };
    // Three full rounds, each opening a fresh sheet, so a focus return that works only some of the
    // time is more likely to show up.
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // Clears the recorded message boxes, so the counts below start from zero in every round.
        KvTestUi().Reset();
        Open();
        Sheet().activateWindow();
        ASSERT_TRUE(hasKeyboard());
        // No name: a box says so, and the name takes what is typed next.
        auto* name = ThePage<NamePage>().item<QLineEdit>(NamePage::kName);
        // With the name empty, Next refuses and records exactly one box; the page stays at index
        // 0.
        name->clear();
        Press(ID_WIZNEXT);
        ASSERT_EQ(KvTestUi().boxes.size(), 1u);
        for (const char letter : std::string("Stopka")) {
            ASSERT_TRUE(hasKeyboard()) << letter;
            // Keys go to whichever window holds focus, not straight to the name widget. They only
            // land in the name if focus really came back after the box.
            QTest::keyClick(QGuiApplication::focusWindow(), letter);
        }
        EXPECT_EQ(name->text(), "Stopka");

        // No sender: a box tells the rule is for all; the next page has
        // the keys (Escape ends the wizard).
        Press(ID_WIZNEXT);
        Press(ID_WIZNEXT);
        ASSERT_EQ(KvTestUi().boxes.size(), 2u);
        ASSERT_EQ(Sheet().GetActiveIndex(), 2);
        ASSERT_TRUE(hasKeyboard());
        // Escape is also sent to the focus window, so the sheet only closes if it holds the
        // keyboard after the second box.
        QTest::keyClick(QGuiApplication::focusWindow(), Qt::Key_Escape);
        EXPECT_FALSE(Sheet().isVisible());
    }
}

// Alt with a letter that no control of the page claims leaves the text
// as it was.
TEST_F(WizardTest, AltWithoutAnAccessKeyTypesNothing)
{
    Open();
    Sheet().activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Sheet()));
    auto* name = ThePage<NamePage>().item<QLineEdit>(NamePage::kName);
    auto* description = ThePage<NamePage>().item<QPlainTextEdit>(NamePage::kDescription);
    // Both fields get text first, so any stray letter typed by an unclaimed Alt key would show up
    // as a change.
    name->setText(U("Stopka Poznań"));
    description->setPlainText("anna@example.com");
    for (QWidget* field : std::initializer_list<QWidget*>{name, description}) {
        field->setFocus();
        // End puts the caret after the text, where a stray letter would be appended.
        QTest::keyClick(field, Qt::Key_End);
        KvTypeUnclaimedAltKeys(field);
    }
    EXPECT_EQ(name->text(), U("Stopka Poznań"));
    EXPECT_EQ(description->toPlainText(), "anna@example.com");
    // Still on page 0, so no Alt key moved the wizard to another page either.
    EXPECT_EQ(Sheet().GetActiveIndex(), 0);
}

TEST_F(WizardTest, SenderAndRecipientPagesHaveTheirControlsAndTexts)
{
    // One row per selection page: its index in the sheet, its header texts, the two frame
    // captions, the help link address and the picture name.
    struct Case {
        int index;
        const char* title;
        const char* subtitle;
        const char* acceptedText;
        const char* exceptionsText;
        const char* helpAddress;
        const char* picture;
    };
    const Case cases[] = {
        {1, "Zakres nadawców", "Wybierz nadawców, dla których będzie stosowana reguła oraz listę wyjątków.",
         "Reguła zostanie zastosowana dla nadawców spełniających jedno z następujących kryteriów. Pozostaw pole "
         "puste, jeśli reguła ma być zastosowana dla wszystkich nadawców.",
         "Wyjątki od powyższej listy. Reguła nie zostanie zastosowana, jeśli nadawca spełnia jeden z następujących "
         "warunków.",
         "https://www.example.com/help/rule-senders/", "admin-rule-sheet-2-senders"},
        {2, "Zakres odbiorców", "Wybierz odbiorców, dla których będzie stosowana reguła oraz listę wyjątków.",
         "Reguła zostanie zastosowana dla odbiorców spełniających jedno z następujących kryteriów. Pozostaw pole "
         "puste, jeśli reguła ma być zastosowana dla wszystkich odbiorców.",
         "Wyjątki od powyższej listy. Reguła nie zostanie zastosowana, jeśli przynajmniej jeden odbiorca wiadomości "
         "spełnia jeden z następujących warunków.",
         "https://www.example.com/help/rule-recipients/", "admin-rule-sheet-3-recipients"},
    };
    // One accepted filter on each list, so both pages show exactly one row in their accepted area,
    // as checked further down.
    m_rule->SetAcceptedSenders(Filters({new CUserFilterSmtpAddress("*@example.com", true)}));
    m_rule->SetAcceptedRecipients(Filters({new CUserFilterInternalUser}));
    Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        GoToPage(c.index);
        // Pages 1 and 2 both derive from CPropPageSelectUsers, so the cast relies on the index
        // chosen just above.
        const auto& page = static_cast<const CPropPageSelectUsers&>(*Sheet().GetActivePage());
        EXPECT_EQ(page.HeaderTitle(), U(c.title));
        EXPECT_EQ(page.HeaderSubtitle(), U(c.subtitle));
        EXPECT_EQ(Sheet().windowTitle(), U("Nowa reguła"));
        ExpectControls(page, {{CPropPageSelectUsers::kHelpLink, "Więcej informacji o tworzeniu reguł"},
                              {CPropPageSelectUsers::kAcceptedFrame, nullptr},
                              {CPropPageSelectUsers::kExceptionsFrame, nullptr}});
        ExpectLabels(page, {c.acceptedText, c.exceptionsText});
        const auto* link = page.item<KvHyperLink>(CPropPageSelectUsers::kHelpLink);
        EXPECT_EQ(link->GetURL(), c.helpAddress);
        EXPECT_EQ(link->toolTip(), U("Więcej informacji na temat zasad tworzenia reguł"));
        // Each area's buttons have keys of their own, clear of the sheet's
        // "&Dalej >".
        const struct {
            Area* area;
            int frame;
            const char* add;
            const char* remove;
            const char* edit;
        } areas[] = {{page.AcceptedArea(), CPropPageSelectUsers::kAcceptedFrame, "D&odaj...", "&Usuń", "&Edytuj..."},
                     {page.ExceptionsArea(), CPropPageSelectUsers::kExceptionsFrame, "Dod&aj...", "U&suń",
                      "Ed&ytuj..."}};
        // Each area is a separate widget put in place of its frame. The frame stays hidden while
        // the area sits at the frame's position.
        for (const auto& [area, frame, add, remove, edit] : areas) {
            EXPECT_FALSE(page.item(frame)->isVisible()) << frame;
            EXPECT_TRUE(area->isVisible());
            EXPECT_EQ(area->pos(), page.item(frame)->pos()) << "the area takes its frame's place";
            // The two areas' button captions put the ampersand on different letters. This keeps
            // the accepted and exception buttons from sharing an access key.
            ExpectControls(*area, {{Area::kList, nullptr}, {Area::kAdd, add}, {Area::kRemove, remove}, {Area::kEdit, edit}});
        }
        EXPECT_EQ(RowTexts(*page.AcceptedArea()).size(), 1);
        ExpectPicture(Sheet(), c.picture);
    }
}

TEST_F(WizardTest, FooterFilesPageHasItsControlsAndTexts)
{
    Open();
    GoToPage(3);
    const PathsPage& page = ThePage<PathsPage>();
    EXPECT_EQ(page.HeaderTitle(), "Edycja stopki");
    EXPECT_EQ(page.HeaderSubtitle(), U("Użyj wbudowanego edytora i funkcji podglądu do wygodnego zaprojektowania stopki."));
    EXPECT_EQ(Sheet().windowTitle(), U("Nowa reguła"));
    // The two browse buttons have empty captions. They are identified by the tooltip and icon
    // checked below instead.
    ExpectControls(page, {{PathsPage::kEditFooter, "&Edytuj stopkę..."},
                          {PathsPage::kEditLink, "Więcej..."},
                          {PathsPage::kPreview, "&Podgląd..."},
                          {PathsPage::kPreviewLink, "Więcej..."},
                          {PathsPage::kIcon, nullptr},
                          {PathsPage::kFieldsLink, "Więcej..."},
                          {PathsPage::kHtmlPath, nullptr},
                          {PathsPage::kBrowseHtml, ""},
                          {PathsPage::kTextPath, nullptr},
                          {PathsPage::kBrowseText, ""}});
    ExpectLabels(page, {"Użyj wbudowanego edytora do szybkiego i wygodnego utworzenia szablonu stopki w formacie "
                        "HTML i zwykłego tekstu.",
                        "Zobacz, jak będzie wyglądała stopka w wysłanych wiadomościach. ",
                        "Stopki mogą być personalizowane poprzez wstawianie do nich zmiennych nadawcy z Active "
                        "Directory.",
                        "Plik stopki w formacie &HTML:", "Plik stopki w formacie zwykłego &tekstu:"});
    // Each help link is paired with the address it must open. All three share one tooltip.
    const std::pair<int, const char*> links[] = {{PathsPage::kEditLink, "https://www.example.com/help/footer-editor/"},
                                                 {PathsPage::kPreviewLink, "https://www.example.com/help/footer-preview/"},
                                                 {PathsPage::kFieldsLink, "https://www.example.com/help/personalisation/"}};
    for (const auto& [id, address] : links) {
        EXPECT_EQ(page.item<KvHyperLink>(id)->GetURL(), address) << id;
        EXPECT_EQ(page.item<KvHyperLink>(id)->toolTip(), "Dowiedz się więcej na ten temat") << id;
    }
    for (int id : {PathsPage::kBrowseHtml, PathsPage::kBrowseText})
        EXPECT_EQ(page.item<Button::KvButtonEx>(id)->toolTip(), U("Wskaż plik zawierający stopkę...")) << id;
    for (int id : {PathsPage::kEditFooter, PathsPage::kPreview, PathsPage::kBrowseHtml, PathsPage::kBrowseText})
        EXPECT_FALSE(page.item<Button::KvButtonEx>(id)->icon().isNull()) << id;
    // The page's info icon is a 16 by 16 pixmap.
    EXPECT_EQ(page.item<QLabel>(PathsPage::kIcon)->pixmap().size(), QSize(16, 16));
    ExpectPicture(Sheet(), "admin-rule-sheet-4-footer-files");
}

TEST_F(WizardTest, TheStepsHaveTheirButtonsAndTheModesTheirTitles)
{
    // The two sheet modes and the window title each one must show on pages 0 to 3.
    struct Case {
        unsigned mode;
        const char* title;
    };
    for (const Case& c : {Case{CPropSheetRule::kNewRule, "Nowa reguła"}, Case{CPropSheetRule::kEditRule,
                                                                               "Edycja reguły"}}) {
        SCOPED_TRACE(c.title);
        // Each mode starts from a fresh, fully filled rule. Its template paths point to real
        // files, so no page stops the walk with a question.
        m_rule = new CRuleDescDisclaimer;
        FillRule(*m_rule);
        m_rule->SetTextTemplatePath(WriteFile("stopka.txt", Utf16Template("Pozdrawiam")));
        m_rule->SetHtmlTemplatePath(WriteFile("stopka.html", Utf16Template("<p>Pozdrawiam</p>")));
        Open(c.mode);
        EXPECT_EQ(Sheet().GetMode(), c.mode);
        for (int index = 0; index < 5; ++index) {
            SCOPED_TRACE(index);
            GoToPage(index);
            // The last page shows the edit title in both modes; only pages 0 to 3 follow the mode.
            EXPECT_EQ(Sheet().windowTitle(), U(index < 4 ? c.title : "Edycja reguły"));
            // Back works from page 1 on, Next up to page 3, and Finish only on page 4. Cancel
            // works everywhere.
            EXPECT_EQ(IsButtonUsable(ID_WIZBACK), index > 0);
            EXPECT_EQ(IsButtonUsable(ID_WIZNEXT), index < 4);
            EXPECT_EQ(IsButtonUsable(ID_WIZFINISH), index == 4);
            EXPECT_TRUE(IsButtonUsable(IDCANCEL));
            // Alt reaches each control by a key of its own, the sheet's
            // buttons and both selection areas' included.
            EXPECT_EQ(KvMnemonicClashes(&Sheet()), QStringList());
            for (const QPushButton* button : Sheet().findChildren<QPushButton*>())
                if (button->isVisibleTo(&Sheet()) && dynamic_cast<CDlgUsersSelectionArea*>(button->parentWidget())) {
                    EXPECT_FALSE(KvMnemonicOf(button->text()).isNull()) << button->text().toStdString();
                }
        }
        // The walk above reaches every page without a box, which shows a filled rule passes every
        // check on the way.
        EXPECT_TRUE(KvTestUi().boxes.empty()) << "a filled rule passes every page without a question";
        ExpectPicture(Sheet(), "admin-rule-sheet-5-advanced-options");
        // Back from the last page lands on page 3.
        Press(ID_WIZBACK);
        EXPECT_EQ(Sheet().GetActiveIndex(), 3);
    }
}

TEST_F(WizardTest, TheNamePageRefusesOnlyABlankName)
{
    // One typed name per row, whether Next refuses it, and the name the page then reports.
    struct Case {
        const char* typed;  // null: left as shown
        bool refused;
        const char* stored;
    };
    // Only names made of nothing or of spaces are refused. Spaces around a real name are kept as
    // typed, and the untouched default text passes as a name.
    const Case cases[] = {
        {"   ", true, nullptr},
        {"", true, nullptr},
        {"Stopka  ", false, "Stopka  "},
        {nullptr, false, kDefaultName},
        {"  Stopka", false, "  Stopka"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed ? c.typed : "(untouched)");
        // Reset and a fresh rule per case keep boxes[0] this case's only box and keep names from
        // leaking between cases.
        KvTestUi().Reset();
        m_rule = new CRuleDescDisclaimer;
        Open();
        if (c.typed)
            ThePage<NamePage>().item<QLineEdit>(NamePage::kName)->setText(U(c.typed));
        Press(ID_WIZNEXT);
        EXPECT_EQ(Sheet().GetActiveIndex(), c.refused ? 0 : 1);
        if (c.refused) {
            ASSERT_EQ(KvTestUi().boxes.size(), 1u);
            // The box must show exactly this text with an OK button only.
            EXPECT_EQ(KvTestUi().boxes[0].text, U("Wpisz nazwę reguły   "));
            EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_OK));
            continue;
        }
        // GetRuleName returns ANSI text, so the expected name goes through the same conversion
        // before comparing.
        EXPECT_EQ(ThePage<NamePage>().GetRuleName(), AnsiFromQString(U(c.stored)));
    }
}

TEST_F(WizardTest, EditingShowsTheRuleAndFinishWritesEveryPage)
{
    FillRule(*m_rule);
    // A two-line description shows line breaks survive the round trip through the plain-text
    // field.
    m_rule->SetDescription("Linia pierwsza\nLinia druga");
    m_rule->SetTextTemplatePath(WriteFile("stara.txt", Utf16Template("Stara")));
    m_rule->SetHtmlTemplatePath(WriteFile("stara.html", Utf16Template("<p>Stara</p>")));
    // A reference to the original sender filter is kept, so it can be compared by pointer after
    // Finish.
    const CRefCountPtr<IUserFilter> sender = m_rule->GetAcceptedSenders().front();
    Open(CPropSheetRule::kEditRule);
    NamePage& names = ThePage<NamePage>();
    EXPECT_EQ(names.item<QLineEdit>(NamePage::kName)->text(), "Stopka firmowa");
    EXPECT_EQ(names.item<QPlainTextEdit>(NamePage::kDescription)->toPlainText(), "Linia pierwsza\nLinia druga");
    names.item<QLineEdit>(NamePage::kName)->setText("Stopka nowa");
    names.item<QPlainTextEdit>(NamePage::kDescription)->setPlainText("Pierwsza\nDruga");

    GoToPage(1);
    auto& senders = ThePage<CPropPageSelectSenders>();
    EXPECT_EQ(RowTexts(*senders.AcceptedArea()), QStringList{"*@example.com"});
    // Removing the only accepted sender leaves that list empty. Finish must write it back as
    // empty.
    senders.AcceptedArea()->item<QPushButton>(Area::kRemove)->click();
    GoToPage(3);
    const CStringA newText = WriteFile("nowa.txt", Utf16Template("Nowa"));
    // Only the text template path changes. The HTML path must come back as the file written above.
    ThePage<PathsPage>().item<QLineEdit>(PathsPage::kTextPath)->setText(QStringFromAnsi(newText));
    GoToPage(4);
    Options& options = ThePage<Options>();
    options.item<QCheckBox>(Options::kStop)->click();
    options.item<QCheckBox>(Options::kSuppression)->click();
    // The pages hold their own state until Finish. The rule still has its old name even after
    // every page was visited and changed.
    EXPECT_EQ(m_rule->GetName(), "Stopka firmowa") << "nothing is written before Finish";
    Press(ID_WIZFINISH);

    EXPECT_EQ(Sheet().result(), ID_WIZFINISH);
    EXPECT_EQ(m_rule->GetName(), "Stopka nowa");
    EXPECT_EQ(m_rule->GetDescription(), "Pierwsza\nDruga");
    EXPECT_TRUE(m_rule->GetAcceptedSenders().IsEmpty());
    ASSERT_EQ(m_rule->GetBlockedSenders().size(), 1u);
    EXPECT_EQ(m_rule->GetBlockedSenders().front()->GetDescription(), "szef@example.com");
    ASSERT_EQ(m_rule->GetAcceptedRecipients().size(), 1u);
    EXPECT_EQ(m_rule->GetAcceptedRecipients().front()->GetTypeId(), kUserFilterExternalUser);
    EXPECT_NE(m_rule->GetBlockedRecipients().front().Get(), nullptr);
    EXPECT_NE(m_rule->GetBlockedSenders().front().Get(), sender.Get()) << "the pages hand over copies";
    EXPECT_EQ(m_rule->GetTextTemplatePath(), newText);
    EXPECT_EQ(m_rule->GetHtmlTemplatePath(), PathOf("stara.html"));
    // The expected flag values follow the two clicks on Stop and Suppression on the last page.
    EXPECT_TRUE(m_rule->GetProcessFurtherRules());
    EXPECT_TRUE(m_rule->GetContentFilters()->IsEnabled());
    EXPECT_EQ(m_rule->GetContentFilters()->size(), 1u);
}

// Cancel leaves an edited rule exactly as it was: the reply options and
// phrases that the last page's dialogs changed too.
TEST_F(WizardTest, CancelLeavesTheEditedRuleAsItWas)
{
    FillRule(*m_rule);
    m_rule->SetTextTemplatePath(WriteFile("stopka.txt", Utf16Template("Pozdrawiam")));
    m_rule->SetHtmlTemplatePath(WriteFile("stopka.html", Utf16Template("<p>Pozdrawiam</p>")));
    // A byte snapshot of the saved rule before the sheet opens; Cancel must give back the same
    // bytes.
    const QByteArray before = Stored(*m_rule);
    // Handles each modal dialog that the clicks below open, picked by type. Reply options move to
    // the end with "only when absent" cleared, the phrase list loses its first row, and an address
    // dialog gets a new pattern. Each one confirms with OK.
    KvTestUi().modalHandler = [](QDialog& dialog) {
        if (auto* reply = dynamic_cast<CDlgReplyOptions*>(&dialog)) {
            reply->item<QRadioButton>(CDlgReplyOptions::kAtEnd)->click();
            reply->item<QCheckBox>(CDlgReplyOptions::kOnlyWhenAbsent)->setChecked(false);
            reply->item<QPushButton>(IDOK)->click();
        } else if (auto* phrases = dynamic_cast<CDlgContentFiltering*>(&dialog)) {
            phrases->List()->SelectRow(0);
            phrases->OnRemove();
            phrases->item<QPushButton>(IDOK)->click();
        } else if (auto* address = dynamic_cast<CDlgUserFilterSmtpAddress*>(&dialog)) {
            address->item<QLineEdit>(CDlgAddressPatterns::kAddresses)->setText("*@zmiana.example");
            address->item<QPushButton>(IDOK)->click();
        }
    };
    Open(CPropSheetRule::kEditRule);
    ThePage<NamePage>().item<QLineEdit>(NamePage::kName)->setText("Inna nazwa");
    GoToPage(1);
    // FillRule's accepted sender is an SMTP address filter, so Edit opens the address dialog,
    // where the handler changes its pattern.
    ThePage<CPropPageSelectSenders>().AcceptedArea()->item<QPushButton>(Area::kEdit)->click();
    // The Add button shows a menu. The queued answer chooses the email entry, which opens the
    // address dialog for a new exception.
    KvTestUi().menuAnswers = {CDlgUsersSelectionArea::kCmdEmail};
    ThePage<CPropPageSelectSenders>().ExceptionsArea()->item<QPushButton>(Area::kAdd)->click();
    GoToPage(2);
    ThePage<CPropPageSelectRecipients>().AcceptedArea()->item<QPushButton>(Area::kRemove)->click();
    GoToPage(3);
    const CStringA other = WriteFile("inna.html", Utf16Template("<p>Inna</p>"));
    ThePage<PathsPage>().item<QLineEdit>(PathsPage::kHtmlPath)->setText(QStringFromAnsi(other));
    GoToPage(4);
    Options& options = ThePage<Options>();
    options.item<QPushButton>(Options::kConfigureReply)->click();
    // The summary label reflects the reply dialog at once. This shows the page holds the changed
    // reply options before Cancel.
    EXPECT_EQ(options.item<QLabel>(Options::kReplySummary)->text(), U("Wstaw stopkę na samym końcu wiadomości."));
    options.item<QCheckBox>(Options::kSuppression)->click();
    options.item<QPushButton>(Options::kConfigurePhrases)->click();
    // The count drops to 0 after the handler removes the only phrase.
    EXPECT_EQ(options.item<QLabel>(Options::kPhraseCount)->text(), "0");
    options.item<QCheckBox>(Options::kStop)->click();

    Press(IDCANCEL);
    EXPECT_EQ(Sheet().result(), IDCANCEL);
    EXPECT_EQ(Stored(*m_rule), before);
    // The reply position and phrase count are also checked by name, so a failure points at the
    // field the last page's dialogs changed.
    EXPECT_EQ(m_rule->GetReplyPosition(), CRuleDescDisclaimer::kReplyPositionBelowReply);
    EXPECT_EQ(m_rule->GetContentFilters()->size(), 1u);
}

TEST_F(WizardTest, ARuleOfAnotherKindGetsOnlyItsNameAndDescription)
{
    CRefCountPtr<OtherRule> rule(new OtherRule);
    rule->SetName("Inna");
    rule->SetProcessFurtherRules(true);
    // Holds the fixture's footer rule in its own reference for the whole test, while the sheet
    // works on OtherRule.
    const CRefCountPtr<CRuleDescDisclaimer> unused(m_rule);
    // Built directly rather than through Open, so the sheet gets OtherRule. m_active is pointed at
    // it so ThePage, GoToPage and Press act on this sheet.
    m_sheet = std::make_unique<CPropSheetRule>(rule.Get(), CPropSheetRule::kEditRule);
    m_active = m_sheet.get();
    m_sheet->show();
    ThePage<NamePage>().item<QPlainTextEdit>(NamePage::kDescription)->setPlainText("Opis");
    GoToPage(3);
    // The HTML path defaults to a file under Templates named after the rule, here "Inna".
    EXPECT_EQ(ThePage<PathsPage>().HtmlPath(), PathOf("Templates/Inna.html")) << "defaults from the name";
    GoToPage(4);
    ThePage<Options>().item<QCheckBox>(Options::kStop)->click();
    Press(ID_WIZFINISH);
    EXPECT_EQ(rule->GetName(), "Inna");
    EXPECT_EQ(rule->GetDescription(), "Opis");
    // Clicking Stop clears the rule's process-further flag, which was set to true above, even
    // though the rule is not a footer rule.
    EXPECT_FALSE(rule->GetProcessFurtherRules()) << "the stop box holds for every kind of rule";
}

// Alt reaches every control of every menu and dialog by a key of its own:
// the main window with its menus, each page of the wizard and the dialogs
// they open, the settings windows.
TEST_F(WizardTest, EveryMenuAndDialogHasKeysOfItsOwn)
{
    // The directory object lives for the whole test, so the object picker that the AD entries open
    // has data to show.
    AdminTest::LdifTestDirectory directory;
    // Both registrations let the main window's commands open the rule sheet and the settings
    // dialogs as modal dialogs that the handler below drives.
    PlugInRuleSheet(m_dialogs);
    PlugInSettingsDialogs(m_dialogs);
    QStringList checked;
    // Records where each check ran, so the final count and its message show which dialogs were
    // reached.
    const auto check = [&checked](const QDialog& dialog, const QString& where) {
        checked << where;
        EXPECT_EQ(KvMnemonicClashes(&dialog), QStringList()) << where.toStdString();
    };
    // The rule sheet gets the full walk here. Every page is checked, and the dialogs opened from
    // the pages come back into this handler and are checked in turn. Every other dialog is only
    // checked.
    KvTestUi().modalHandler = [&](QDialog& dialog) {
        if (auto* sheet = dynamic_cast<CPropSheetRule*>(&dialog)) {
            m_active = sheet;
            ThePage<NamePage>().item<QLineEdit>(NamePage::kName)->setText("Klawisze");
            for (int page = 0; page < 5; ++page) {
                GoToPage(page);
                check(dialog, QStringLiteral("wizard page %1").arg(page));
            }
            GoToPage(1);
            // The four answers are used in order by the four Add clicks below, one dialog per kind
            // of sender filter.
            KvTestUi().menuAnswers = {Area::kCmdEmail, Area::kCmdAdUser, Area::kCmdAdProperty,
                                      Area::kCmdOrganizationalUnit};
            for (int kind = 0; kind < 4; ++kind)
                ThePage<CPropPageSelectSenders>().AcceptedArea()->item<QPushButton>(Area::kAdd)->click();
            GoToPage(2);
            KvTestUi().menuAnswers = {Area::kCmdEmail};
            ThePage<CPropPageSelectRecipients>().AcceptedArea()->item<QPushButton>(Area::kAdd)->click();
            GoToPage(4);
            Options& options = ThePage<Options>();
            options.item<QPushButton>(Options::kConfigureReply)->click();
            options.item<QCheckBox>(Options::kSuppression)->click();
            options.item<QPushButton>(Options::kConfigurePhrases)->click();
            // The walk ends with Cancel, so no rule is added to the main window.
            Press(IDCANCEL);
            return;
        }
        check(dialog, dialog.windowTitle());
        if (auto* phrases = dynamic_cast<CDlgContentFiltering*>(&dialog))
            phrases->OnAdd();
    };
    CDlgMain window;
    window.show();
    EXPECT_EQ(KvMnemonicClashes(&window), QStringList());
    // Each of the three menu resources is loaded on its own, and its first submenu is checked for
    // clashing access keys.
    for (int id : {144, 211, 229}) {
        KvMenu menu(nullptr, 0, nullptr);
        menu.SetResourceIds(id, 0);
        ASSERT_TRUE(menu.Load()) << id;
        EXPECT_EQ(KvMenuMnemonicClashes(menu.GetSubMenu(0)), QStringList()) << id;
    }
    // Opens the rule sheet, which runs the whole walk in the handler. The three commands after it
    // open the settings windows.
    ASSERT_TRUE(Trigger(window, ID_RULE_ADD));
    for (int command : {ID_STATISTICS, ID_LOG_FILES, ID_ARCHIVE})
        EXPECT_TRUE(Trigger(window, command)) << command;
    // A lower bound on the dialogs reached, so a handler branch that never runs fails here rather
    // than passing silently.
    EXPECT_GE(checked.size(), 16) << checked.join(", ").toStdString();
}

// A rule made with the wizard in the main window and saved: settings.dat
// then holds everything the pages and their dialogs were given, as the
// server's loader reads it; editing it again and cancelling changes nothing.
TEST_F(WizardTest, ARuleMadeInTheMainWindowIsWhatTheServerLoads)
{
    AdminTest::LdifTestDirectory directory;
    PlugInRuleSheet(m_dialogs);
    const CStringA textPath = WriteFile("dzial.txt", Utf16Template("Dzial sprzedazy"));
    const CStringA htmlPath = WriteFile("dzial.html", Utf16Template("<p>Dzial sprzedazy</p>"));
    // The same handler serves two openings of the sheet. The first builds the rule; after edit is
    // set, the second renames it, opens the reply dialog and cancels.
    bool edit = false;
    KvTestUi().modalHandler = [&](QDialog& dialog) {
        if (auto* sheet = dynamic_cast<CPropSheetRule*>(&dialog)) {
            m_active = sheet;
            if (edit) {
                ThePage<NamePage>().item<QLineEdit>(NamePage::kName)->setText("Zmieniona");
                GoToPage(4);
                ThePage<Options>().item<QPushButton>(Options::kConfigureReply)->click();
                Press(IDCANCEL);
                return;
            }
            ThePage<NamePage>().item<QLineEdit>(NamePage::kName)->setText(U("Stopka działu"));
            ThePage<NamePage>().item<QPlainTextEdit>(NamePage::kDescription)->setPlainText(U("Dział sprzedaży"));
            GoToPage(1);
            const auto& senders = ThePage<CPropPageSelectSenders>();
            // The accepted Add takes the email entry and gets the SMTP address dialog. The
            // exceptions Add takes the AD user entry and gets the object picker.
            KvTestUi().menuAnswers = {Area::kCmdEmail, Area::kCmdAdUser};
            senders.AcceptedArea()->item<QPushButton>(Area::kAdd)->click();
            senders.ExceptionsArea()->item<QPushButton>(Area::kAdd)->click();
            GoToPage(2);
            const auto& recipients = ThePage<CPropPageSelectRecipients>();
            // The recipients' accepted Add takes the external-users entry. The exceptions Add
            // takes email, which opens the recipients' SMTP dialog.
            KvTestUi().menuAnswers = {Area::kCmdExternalUsers, Area::kCmdEmail};
            recipients.AcceptedArea()->item<QPushButton>(Area::kAdd)->click();
            recipients.ExceptionsArea()->item<QPushButton>(Area::kAdd)->click();
            GoToPage(3);
            ThePage<PathsPage>().item<QLineEdit>(PathsPage::kTextPath)->setText(QStringFromAnsi(textPath));
            ThePage<PathsPage>().item<QLineEdit>(PathsPage::kHtmlPath)->setText(QStringFromAnsi(htmlPath));
            GoToPage(4);
            Options& options = ThePage<Options>();
            options.item<QPushButton>(Options::kConfigureReply)->click();
            options.item<QCheckBox>(Options::kSuppression)->click();
            options.item<QPushButton>(Options::kConfigurePhrases)->click();
            options.item<QCheckBox>(Options::kStop)->click();
            Press(ID_WIZFINISH);
        } else if (auto* address = dynamic_cast<CDlgUserFilterSmtpAddress*>(&dialog)) {
            address->item<QLineEdit>(CDlgAddressPatterns::kAddresses)->setText("*@example.com");
            address->item<QPushButton>(IDOK)->click();
        } else if (auto* recipient = dynamic_cast<CDlgRecipientsFilterSmtp*>(&dialog)) {
            recipient->item<QLineEdit>(CDlgAddressPatterns::kAddresses)->setText("*@partner.example");
            recipient->item<QPushButton>(IDOK)->click();
        } else if (dynamic_cast<CDlgObjectPicker*>(&dialog)) {
            PickObjects(dialog, "Ewa", {"Ewa Kowal"});
        } else if (auto* reply = dynamic_cast<CDlgReplyOptions*>(&dialog)) {
            reply->item<QRadioButton>(CDlgReplyOptions::kAtEnd)->click();
            reply->item<QCheckBox>(CDlgReplyOptions::kOnlyWhenAbsent)->setChecked(false);
            reply->item<QPushButton>(IDOK)->click();
        } else if (auto* phrases = dynamic_cast<CDlgContentFiltering*>(&dialog)) {
            // Add opens the phrase dialog, which the branch below fills before this dialog's OK.
            phrases->OnAdd();
            phrases->item<QPushButton>(IDOK)->click();
        } else if (auto* phrase = dynamic_cast<CDlgContentFilterCriteria*>(&dialog)) {
            phrase->item<QLineEdit>(CDlgContentFilterCriteria::kPhrase)->setText("Poufne");
            phrase->item<QPushButton>(IDOK)->click();
        }
    };
    CDlgMain window;
    window.show();
    // The window may already list rules, so the new one is checked by the count growing by exactly
    // one.
    const int samples = static_cast<int>(window.RuleList()->topLevelItemCount());
    ASSERT_TRUE(Trigger(window, ID_RULE_ADD));
    ASSERT_EQ(window.RuleList()->topLevelItemCount(), samples + 1);
    // The new rule is the first row. GetRule(0) relies on this further down.
    EXPECT_EQ(RowNames(*window.RuleList()).front(), U("Stopka działu"));
    // Saving writes settings.dat, which the server's loader reads back next.
    ASSERT_TRUE(Trigger(window, ID_SAVE));

    std::shared_ptr<const CSettingsRules> loaded;
    ASSERT_EQ(CSettingsRules::LoadShared(KV_THIS_MODULE, loaded), CSettingsRules::LoadResult::Loaded);
    const CRuleDescBase* found = nullptr;
    // Finds the rule by name. If several matched, the last one would be kept.
    for (const auto& rule : loaded->GetRules())
        if (QStringFromAnsi(rule->GetName()) == U("Stopka działu"))
            found = rule.Get();
    // The cast is null if no rule matched or if the match is not a footer rule. Both cases stop
    // the test at the next line.
    const auto* rule = dynamic_cast<const CRuleDescDisclaimer*>(found);
    ASSERT_NE(rule, nullptr);
    EXPECT_EQ(QStringFromAnsi(rule->GetDescription()), U("Dział sprzedaży"));
    ASSERT_EQ(rule->GetAcceptedSenders().size(), 1u);
    const auto* sender = dynamic_cast<const CUserFilterSmtpAddress*>(rule->GetAcceptedSenders().front().Get());
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->GetTypeId(), kUserFilterSmtpAddress);
    EXPECT_EQ(sender->GetDescription(), "*@example.com");
    ASSERT_EQ(rule->GetBlockedSenders().size(), 1u);
    const auto* user = dynamic_cast<const CUserFilterAdUser*>(rule->GetBlockedSenders().front().Get());
    ASSERT_NE(user, nullptr);
    // The blocked sender must be an AD user filter that names the same directory object as the one
    // picked.
    EXPECT_TRUE(UserFiltersTest::SameObject(user->GetDistinguishedName().GetText(), AdminTest::kEwaPath));
    ASSERT_EQ(rule->GetAcceptedRecipients().size(), 1u);
    EXPECT_EQ(rule->GetAcceptedRecipients().front()->GetTypeId(), kUserFilterExternalUser);
    ASSERT_EQ(rule->GetBlockedRecipients().size(), 1u);
    EXPECT_EQ(rule->GetBlockedRecipients().front()->GetTypeId(), kUserFilterRecipientsSmtpAddress);
    EXPECT_EQ(rule->GetBlockedRecipients().front()->GetDescription(), "*@partner.example");
    EXPECT_EQ(rule->GetTextTemplatePath(), textPath);
    EXPECT_EQ(rule->GetHtmlTemplatePath(), htmlPath);
    // The reply dialog chose the end of the message, so the position must differ from
    // below-the-reply.
    EXPECT_NE(rule->GetReplyPosition(), CRuleDescDisclaimer::kReplyPositionBelowReply);
    EXPECT_EQ(rule->GetOnlyWhenAbsent(), 0);
    ASSERT_EQ(rule->GetContentFilters()->size(), 1u);
    EXPECT_EQ(rule->GetContentFilters()->front()->GetPhrase(), "Poufne");
    EXPECT_TRUE(rule->GetContentFilters()->IsEnabled());
    // Stop was clicked on the last page, and the loaded flag is true, as after the same click in
    // the editing test.
    EXPECT_TRUE(rule->GetProcessFurtherRules());
    EXPECT_TRUE(rule->IsEnabled());

    // Editing the new rule and cancelling: nothing changed, nothing to save.
    const QString title = window.windowTitle();
    // Snapshot of the saved form of the first row's rule, the one just made.
    const QByteArray before = Stored(*window.RuleList()->GetRule(0));
    edit = true;
    // The second opening runs the edit branch of the handler. The name change and the reply dialog
    // it makes must both be dropped by Cancel.
    ASSERT_TRUE(Trigger(window, ID_RULE_EDIT));
    EXPECT_EQ(Stored(*window.RuleList()->GetRule(0)), before);
    // The window title is unchanged as well: nothing is left to save.
    EXPECT_EQ(window.windowTitle(), title);
    EXPECT_EQ(RowNames(*window.RuleList()).front(), U("Stopka działu"));
}

// Alt reaches every button and check box of every page by a key: none of
// them comes without one.
TEST_F(WizardTest, EveryButtonOfEveryPageHasAnAccessKey)
{
    m_rule = new CRuleDescDisclaimer;
    FillRule(*m_rule);
    // Real template files let the sheet walk to page 4 in edit mode.
    m_rule->SetTextTemplatePath(WriteFile("stopka.txt", Utf16Template("Pozdrawiam")));
    m_rule->SetHtmlTemplatePath(WriteFile("stopka.html", Utf16Template("<p>Pozdrawiam</p>")));
    Open(CPropSheetRule::kEditRule);
    for (int index = 0; index < 5; ++index) {
        SCOPED_TRACE(index);
        GoToPage(index);
        for (const QAbstractButton* button : Sheet().GetActivePage()->findChildren<QAbstractButton*>())
            if (button->isVisibleTo(&Sheet()) && !button->text().isEmpty()) {
                EXPECT_FALSE(KvMnemonicOf(button->text()).isNull()) << button->text().toStdString();
            }
    }
}
