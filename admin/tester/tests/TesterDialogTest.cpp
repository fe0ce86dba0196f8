// The rule tester dialog, driven by its control and command ids, with a
// recording HTML view, the test directory and a private INI folder.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextBlock>
#include <QTextEdit>
#include <QToolButton>
#include <filesystem>
#include <fstream>

#include "admin/tester/CDlgTestRules.h"
#include "admin/tester/CIniReader.h"
#include "admin/tester/tests/TesterRules.h"
#include "base/KvFolders.h"
#include "libraries/kvui/KvQtText.h"
#include "platform/win32/Guid.h"

namespace {

using namespace AdminTest;

// Each test starts from the same two rules, its own configuration folder, a test directory and a
// recorder of the HTML views, all of which live as long as the open dialog.
class TesterDialogTest : public testing::Test {
protected:
    void SetUp() override
    {
        UseProgramResources();
        // "Firma" lets further rules be processed, so a sender matching it also reaches "Podpis";
        // the run test therefore expects both rules to be checked and selected.
        AddRule(m_rules, "Firma", "company", 1, true);
        // "Podpis" only accepts senders that the internal-user filter lets through, which gives
        // its trace a "Checking accepted senders." step with deeper detail lines.
        AddRule(m_rules, "Podpis", "personal", 0).SetAcceptedSenders(InternalUsers());
    }

    // The dialog is built over m_rules. The tests rely on later changes to m_rules reaching an
    // open dialog: clearing the rules turns the next run into "No matching rule found.".
    std::unique_ptr<CDlgTestRules> Open()
    {
        auto dialog = std::make_unique<CDlgTestRules>(m_rules);
        dialog->show();
        return dialog;
    }
    // The edits are set directly rather than typed key by key, so no key handling runs; the C
    // strings are read as UTF-8.
    static void Type(CDlgTestRules& dialog, const char* sender, const char* recipients)
    {
        dialog.item<QLineEdit>(CDlgTestRules::kSender)->setText(QString::fromUtf8(sender));
        dialog.item<QLineEdit>(CDlgTestRules::kRecipients)->setText(QString::fromUtf8(recipients));
    }
    // Gives only the plain text of the trace; the run test checks bold and indentation through the
    // view's document.
    static QString Trace(const CDlgTestRules& dialog)
    {
        return dialog.item<QTextEdit>(CDlgTestRules::kTraceView)->toPlainText();
    }
    // A new reader is made on each call, so each read sees the INI file under the private folder
    // as it is at that moment.
    CIniReader Ini() const { return CIniReader((m_config.Path() + "/Karvelo/Ordanza/KarveloOrdanza.ini").c_str()); }

    PrivateConfigFolder m_config;
    LdifTestDirectory m_directory;
    RecordingViews m_views;
    CRuleDescContainer m_rules;
};

// Checks the texts, the two hidden frames, the read-only views and the labelled edits, and the
// default state: the HTML footer is checked and shown, and the blank page is loaded once.
TEST_F(TesterDialogTest, HasTheControlsCommandsAndTexts)
{
    auto dialog = Open();
    const CDlgTestRules& d = *dialog;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Testowanie wyboru reguł"));
    EXPECT_EQ(d.TemplateId(), 146);
    EXPECT_EQ(d.item<QLabel>(CDlgTestRules::kDescription)->text(),
              QString::fromUtf8("Tutaj możesz sprawdzić, która reguła zostanie wybrana i zastosowana do wiadomości "
                                "zawierającej określonego nadawcę i odbiorcę. Wpisz adres nadawcy oraz adresy "
                                "odbiorców rozdzielone średnikami, a następnie kliknij przycisk „Test”."));
    EXPECT_TRUE(d.item<QGroupBox>(CDlgTestRules::kGroup));
    EXPECT_TRUE(d.item(CDlgTestRules::kLine));
    for (int frame : {CDlgTestRules::kViewFrame, CDlgTestRules::kHeaderFrame})
        EXPECT_TRUE(d.item(frame) && d.item(frame)->isHidden()) << frame;
    EXPECT_TRUE(d.item(CDlgTestRules::kBrowser));
    for (int view : {CDlgTestRules::kTextView, CDlgTestRules::kTraceView})
        EXPECT_TRUE(d.item<QTextEdit>(view)->isReadOnly()) << view;
    EXPECT_EQ(d.item<QTextEdit>(CDlgTestRules::kTextView)->font().family(), "Courier New");
    const struct {
        int edit, button;
        const char* label;
        const char* browse;
    } rows[] = {{CDlgTestRules::kSender, CDlgTestRules::kBrowseSender, "&Adres nadawcy:", "&Przeglądaj..."},
                {CDlgTestRules::kRecipients, CDlgTestRules::kBrowseRecipients, "A&dresy odbiorców:", "P&rzeglądaj..."}};
    for (const auto& row : rows) {
        QLineEdit* edit = d.item<QLineEdit>(row.edit);
        ASSERT_TRUE(edit) << row.edit;
        EXPECT_EQ(d.item<QPushButton>(row.button)->text(), QString::fromUtf8(row.browse));
        // Labels are matched by their buddy, so each edit only needs one label that points at it
        // and carries the text with its & mnemonic.
        const QList<QLabel*> labels = d.findChildren<QLabel*>();
        EXPECT_TRUE(std::any_of(labels.begin(), labels.end(), [&](QLabel* label) {
            return label->buddy() == edit && label->text() == QString::fromUtf8(row.label);
        })) << row.label;
    }
    const struct {
        int command;
        const char* text;
    } buttons[] = {{32918, "Stopka HTML"}, {32919, "Stopka TXT"}, {32920, "Test"}};
    for (const auto& button : buttons) {
        // ToolAction looks an action up by command id; the ASSERT stops the loop before a null
        // action is dereferenced.
        QAction* action = ToolAction(d, button.command);
        ASSERT_TRUE(action) << button.command;
        EXPECT_EQ(action->text(), QString::fromUtf8(button.text));
    }
    EXPECT_TRUE(ToolAction(d, 32918)->isChecked());
    EXPECT_FALSE(ToolAction(d, 32919)->isChecked());
    EXPECT_TRUE(d.item(CDlgTestRules::kBrowser)->isVisible());
    EXPECT_FALSE(d.item(CDlgTestRules::kTextView)->isVisible());
    // Before any run, the browser has navigated exactly once, to about:blank.
    EXPECT_EQ(m_views.Last().navigations, std::vector<QUrl>{QUrl("about:blank")});
}

TEST_F(TesterDialogTest, EachControlHasAKeyOfItsOwn)
{
    auto dialog = Open();
    using D = CDlgTestRules;
    // The sender edit is passed together with the two view commands, each paired with the widget
    // it shows.
    ExpectKeysOfTheirOwn(*dialog, dialog->item(D::kSender),
                         {{D::kViewText, dialog->item(D::kTextView)}, {D::kViewHtml, dialog->item(D::kBrowser)}});
}

// The top-level lines of the trace are bold, deeper ones are not and are
// indented by a TAB per level; the page goes to the view as a file.
TEST_F(TesterDialogTest, RunShowsTheTraceAndThePage)
{
    auto dialog = Open();
    // Switching to the text view before the run lets the test show that a run keeps the view the
    // user chose.
    dialog->command(CDlgTestRules::kViewText);
    // The sender is typed with blanks around it. The run still succeeds with no message box, and
    // the edit keeps the blanks.
    Type(*dialog, " anna.nowak@corp.example ", "bob@outside.org");
    dialog->command(CDlgTestRules::kTest);
    EXPECT_TRUE(KvTestUi().boxes.empty());

    const QTextDocument* trace = dialog->item<QTextEdit>(CDlgTestRules::kTraceView)->document();
    int bold = 0;
    for (QTextBlock block = trace->begin(); block.isValid(); block = block.next()) {
        // Empty blocks are skipped, so blank lines neither count as top level nor have to be bold.
        if (block.text().isEmpty())
            continue;
        // Depth is read from a leading TAB. A line without one is top level, and every fragment of
        // it must be bold; every fragment of a deeper line must not be.
        const bool topLevel = !block.text().startsWith(u'\t');
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment)
            EXPECT_EQ(fragment.fragment().charFormat().fontWeight() == QFont::Bold, topLevel)
                << block.text().toStdString();
        bold += topLevel;
    }
    // Four top-level lines: for each of the two rules, one line for checking it and one for
    // selecting it.
    EXPECT_EQ(bold, 4) << "checking and selecting each of the two rules\n" << Trace(*dialog).toStdString();
    // The accepted-senders step sits one TAB deep and its details two TABs deep.
    EXPECT_TRUE(Trace(*dialog).contains("\n\tChecking accepted senders.\n\t\t")) << Trace(*dialog).toStdString();

    // One run makes exactly one test folder. The browser is sent to message.html inside it as a
    // local file, rather than being handed a document, so documents stays empty.
    ASSERT_EQ(dialog->Tester().TestFolders().size(), 1u);
    const KvFsPathW page = dialog->Tester().TestFolders()[0].Combine(u"message.html");
    EXPECT_EQ(m_views.Last().navigations.back(), QUrl::fromLocalFile(QStringFromWide(page)));
    EXPECT_TRUE(m_views.Last().documents.empty());
    // Find returns -1 when the text is absent, so this checks that the sender's name is on the
    // page.
    EXPECT_NE(dialog->HtmlPage().Find(u"Anna Nowak"), -1);
    EXPECT_TRUE(dialog->item<QTextEdit>(CDlgTestRules::kTextView)->toPlainText().contains("Kierownik sprzedaży"));
    EXPECT_TRUE(dialog->item(CDlgTestRules::kTextView)->isVisible()) << "the chosen view stays";
    EXPECT_EQ(dialog->item<QLineEdit>(CDlgTestRules::kSender)->text(), " anna.nowak@corp.example ")
        << "the edits keep what was typed";
}

// Each case stops before any selection: recipients of blanks only, an empty sender, or a sender
// the directory does not know (shown with an error icon). Each must leave the trace empty.
TEST_F(TesterDialogTest, RunsThatShowNoPage)
{
    auto dialog = Open();
    const struct {
        const char* sender;
        const char* recipients;
        QString box;
        UINT style;
    } cases[] = {
        {"anna.nowak@corp.example", "  ", QString::fromUtf8("Wymagany jest adres nadawcy i odbiorcy!"), MB_OK},
        {"", "bob@outside.org", QString::fromUtf8("Wymagany jest adres nadawcy i odbiorcy!"), MB_OK},
        {"nobody@corp.example", "bob@outside.org", "Object not found in Active Directory.", MB_OK | MB_ICONERROR},
    };
    for (const auto& c : cases) {
        // Clearing the recorded boxes means each case expects exactly one box of its own.
        KvTestUi().Reset();
        Type(*dialog, c.sender, c.recipients);
        dialog->command(CDlgTestRules::kTest);
        ASSERT_EQ(KvTestUi().boxes.size(), 1u) << c.sender;
        EXPECT_EQ(KvTestUi().boxes[0].text, c.box);
        EXPECT_EQ(KvTestUi().boxes[0].style, c.style);
        EXPECT_EQ(Trace(*dialog), "");
    }

    // Nobody gets a footer: the blank page, an empty text view, no folder.
    dialog->item<QTextEdit>(CDlgTestRules::kTextView)->setPlainText("an earlier page");
    // Clearing the container the dialog was built over leaves the next run with no rule at all.
    m_rules.clear();
    KvTestUi().Reset();
    Type(*dialog, "anna.nowak@corp.example", "bob@outside.org");
    dialog->command(CDlgTestRules::kTest);
    EXPECT_TRUE(KvTestUi().boxes.empty());
    EXPECT_EQ(Trace(*dialog), "No matching rule found.\n");
    EXPECT_EQ(dialog->item<QTextEdit>(CDlgTestRules::kTextView)->toPlainText(), "");
    ASSERT_EQ(m_views.Last().documents.size(), 1u);
    // With no rule, the browser is handed an empty HTML document instead of a file, and no test
    // folder is left behind.
    EXPECT_EQ(m_views.Last().documents[0].first, "<html><head></head><body><br></body></html>");
    EXPECT_TRUE(dialog->Tester().TestFolders().empty());
}

// A run that fails half way shows the error; what it made is still removed.
TEST_F(TesterDialogTest, FailedRunShowsTheError)
{
    auto dialog = Open();
    // A fixed GUID makes the next test folder's name known in advance. A plain file of that name
    // in the temporary folder then makes creating the folder fail part way through the run.
    const GUID taken{0x7e57, 0, 0, {0, 0, 0, 0, 0, 0, 0, 0}};
    Platform::SetGuidGeneratorForTests([taken] { return taken; });
    const KvFsPathW blocker = GetTempFolderW().Combine(CStringW(Platform::GuidToWideString(taken)));
    // The temporary stream writes the file and closes it at the end of the statement.
    std::ofstream(CStringA(blocker).GetString()) << "not a folder";
    Type(*dialog, "anna.nowak@corp.example", "bob@outside.org");
    dialog->command(CDlgTestRules::kTest);
    // The generator is restored and the blocking file removed before any ASSERT can end the test
    // early, so later tests get real GUIDs and a clear temporary folder.
    Platform::SetGuidGeneratorForTests(nullptr);
    std::filesystem::remove(CStringA(blocker).GetString());

    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_TRUE(KvTestUi().boxes[0].text.contains("Failed to create directory")) << KvTestUi().boxes[0].text.toStdString();
    EXPECT_EQ(KvTestUi().boxes[0].caption, QString::fromUtf8("Błąd")) << "the program's own caption";
    // A filled trace shows that rule selection had finished before creating the folder failed.
    EXPECT_NE(Trace(*dialog), "") << "the selection itself went through";
    // Only the opening navigation is recorded, so the failed run sent the browser nowhere.
    EXPECT_EQ(m_views.Last().navigations.size(), 1u) << "nothing shown but the blank page of the opening";
}

// A run that stops at its message shows nothing of the run before it: no
// footer of another sender seems to be this sender's.
TEST_F(TesterDialogTest, RunThatStopsShowsNoEarlierFooter)
{
    auto dialog = Open();
    const QTextEdit* text = dialog->item<QTextEdit>(CDlgTestRules::kTextView);
    // Both stopping cases are tried: a sender the directory does not know, and an empty sender.
    for (const char* sender : {"nobody@corp.example", ""}) {
        SCOPED_TRACE(sender);
        KvTestUi().Reset();
        Type(*dialog, "anna.nowak@corp.example", "bob@outside.org");
        dialog->command(CDlgTestRules::kTest);
        // A good run comes first so that a footer is on show; the ASSERT stops the case if the
        // footer is not there.
        ASSERT_TRUE(text->toPlainText().contains("Kierownik sprzedaży"));
        // The document count is taken before the stopped run, which must add exactly one document:
        // the blank page.
        const size_t written = m_views.Last().documents.size();

        Type(*dialog, sender, "bob@outside.org");
        dialog->command(CDlgTestRules::kTest);
        ASSERT_EQ(KvTestUi().boxes.size(), 1u);
        EXPECT_EQ(text->toPlainText(), "");
        EXPECT_EQ(Trace(*dialog), "");
        EXPECT_EQ(dialog->HtmlPage(), kBlankTestPage);
        ASSERT_EQ(m_views.Last().documents.size(), written + 1);
        EXPECT_EQ(m_views.Last().documents.back().first, QString::fromStdU16String(kBlankTestPage));
    }
}

// Without the mouse: Tab from the sender reaches Test; Enter in either edit
// and Alt+T run the test, Enter on a focused button presses that button;
// nothing closes the dialog.
TEST_F(TesterDialogTest, RunsFromTheKeyboard)
{
    auto dialog = Open();
    // The window has to be active, or focusWidget may be null and the key clicks would go nowhere.
    dialog->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    Type(*dialog, "anna.nowak@corp.example", "bob@outside.org");
    QWidget* testButton = dialog->ToolBar()->CommandButton(CDlgTestRules::kTest);
    // The expected Tab order starts after the sender. The Test button is taken from the toolbar,
    // because it has no item id.
    const std::vector<QWidget*> order = {dialog->item(CDlgTestRules::kBrowseSender),
                                         dialog->item(CDlgTestRules::kRecipients),
                                         dialog->item(CDlgTestRules::kBrowseRecipients), testButton};
    dialog->item(CDlgTestRules::kSender)->setFocus();
    std::vector<QWidget*> reached;
    // Each Tab goes to whatever widget has focus at that moment, so the recorded list shows the
    // whole focus chain from the sender.
    for (size_t i = 0; i < order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        reached.push_back(QApplication::focusWidget());
    }
    EXPECT_EQ(reached, order);

    QTextEdit* trace = dialog->item<QTextEdit>(CDlgTestRules::kTraceView);
    // A mnemonic presses its button a moment later, as a click shows it.
    const auto runs = [&](QWidget* target, Qt::Key key, Qt::KeyboardModifiers modifiers) {
        // The trace is cleared first, so a filled trace afterwards proves that this key press ran
        // the test.
        trace->clear();
        target->setFocus();
        QTest::keyClick(target, key, modifiers);
        // Waits up to 500 ms, in 50 ms steps, for the delayed click and stops as soon as the trace
        // fills.
        for (int waited = 0; Trace(*dialog).isEmpty() && waited < 500; waited += 50)
            QTest::qWait(50);
        return !Trace(*dialog).isEmpty();
    };
    EXPECT_TRUE(runs(testButton, Qt::Key_Return, {})) << "Enter on Test";
    for (int edit : {CDlgTestRules::kSender, CDlgTestRules::kRecipients})
        EXPECT_TRUE(runs(dialog->item(edit), Qt::Key_Return, {})) << "Enter in " << edit;
    EXPECT_TRUE(runs(dialog->item(CDlgTestRules::kSender), Qt::Key_T, Qt::AltModifier)) << "Alt+T";
    // The action text has no &, so Alt+T can only come from the button's own mnemonic.
    EXPECT_EQ(ToolAction(*dialog, CDlgTestRules::kTest)->text(), "Test") << "the mnemonic is the button's alone";

    ScriptedPicker picker;
    // The picker is set to cancel, so Enter on a browse button must open it once, not run the
    // test, and leave the dialog open with no message box.
    picker.confirm = false;
    EXPECT_FALSE(runs(dialog->item(CDlgTestRules::kBrowseRecipients), Qt::Key_Return, {}));
    EXPECT_EQ(picker.shown, 1) << "Enter on a browse button opens the picker";
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

// Closing with the close box saves both addresses, even an empty one; Escape hides the dialog
// without saving.
TEST_F(TesterDialogTest, CloseBoxKeepsTheAddressesEscapeDoesNot)
{
    {
        auto dialog = Open();
        Type(*dialog, "anna.nowak@corp.example", "");
        dialog->close();
    }
    EXPECT_EQ(Ini().GetString("TestRules", "SenderAddress"), "anna.nowak@corp.example");
    EXPECT_EQ(Ini().GetString("TestRules", "RecipientAddress"), "") << "empty values are written too";

    // A value written by hand with blanks around it appears trimmed when the dialog opens.
    Ini().WriteString("TestRules", "RecipientAddress", "  bob@outside.org; ola@corp.example ");
    {
        auto dialog = Open();
        EXPECT_EQ(dialog->item<QLineEdit>(CDlgTestRules::kSender)->text(), "anna.nowak@corp.example");
        EXPECT_EQ(dialog->item<QLineEdit>(CDlgTestRules::kRecipients)->text(), "bob@outside.org; ola@corp.example");
        Type(*dialog, "lukasz.wojcik@corp.example", "x@y.pl");
        // Escape hides the dialog; the INI still holds the earlier sender, not the one just typed.
        QTest::keyClick(dialog.get(), Qt::Key_Escape);
        EXPECT_FALSE(dialog->isVisible());
    }
    EXPECT_EQ(Ini().GetString("TestRules", "SenderAddress"), "anna.nowak@corp.example");
}

TEST_F(TesterDialogTest, PickedUsersFillTheAddresses)
{
    ScriptedPicker picker;
    auto dialog = Open();
    Type(*dialog, "typed@corp.example", "typed@outside.org");

    // The picked recipients replace the typed text. Each address ends with ';', and the middle
    // user, who has no mail, is left out.
    picker.paths = {kAnnaPath, kEwaPath, kLukaszPath};
    dialog->item<QPushButton>(CDlgTestRules::kBrowseRecipients)->click();
    EXPECT_EQ(dialog->item<QLineEdit>(CDlgTestRules::kRecipients)->text(),
              "anna.nowak@corp.example;lukasz.wojcik@corp.example;")
        << "the user without mail is skipped";

    // When two users are picked for the sender, only the first is used.
    picker.paths = {kLukaszPath, kAnnaPath};
    dialog->item<QPushButton>(CDlgTestRules::kBrowseSender)->click();
    EXPECT_EQ(dialog->item<QLineEdit>(CDlgTestRules::kSender)->text(), "lukasz.wojcik@corp.example");
    // Picking only the user without mail leaves the sender as it was.
    picker.paths = {kEwaPath};
    dialog->item<QPushButton>(CDlgTestRules::kBrowseSender)->click();
    EXPECT_EQ(dialog->item<QLineEdit>(CDlgTestRules::kSender)->text(), "lukasz.wojcik@corp.example");

    // A cancelled picker leaves the recipients unchanged.
    picker.confirm = false;
    picker.paths = {kAnnaPath};
    dialog->item<QPushButton>(CDlgTestRules::kBrowseRecipients)->click();
    EXPECT_EQ(dialog->item<QLineEdit>(CDlgTestRules::kRecipients)->text(),
              "anna.nowak@corp.example;lukasz.wojcik@corp.example;");
    // The picker was shown four times: twice for the recipients and twice for the sender.
    EXPECT_EQ(picker.shown, 4);
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

}  // namespace

TEST_F(TesterDialogTest, TheTraceAndTheSampleShareTheGrowth)
{
    auto dialog = Open();
    QWidget* trace = dialog->item(CDlgTestRules::kTraceView);
    QWidget* browser = dialog->item(CDlgTestRules::kBrowser);
    QWidget* text = dialog->item(CDlgTestRules::kTextView);
    QWidget* sender = dialog->item(CDlgTestRules::kSender);
    const QRect traceBefore = trace->geometry();
    const QRect browserBefore = browser->geometry();
    const QRect senderBefore = sender->geometry();
    // The gap between the trace and the browser, and the browser's distance from the bottom, are
    // kept to compare against after the resizes.
    const int gap = browserBefore.top() - traceBefore.bottom();
    const int bottomMargin = dialog->height() - browserBefore.bottom();

    // The extra 300 pixels of height are split 150 and 150 between the trace and the footer view;
    // both views take all 100 pixels of extra width.
    dialog->resize(dialog->width() + 100, dialog->height() + 300);
    EXPECT_EQ(trace->height(), traceBefore.height() + 150) << "the trace takes half";
    EXPECT_EQ(browser->height(), browserBefore.height() + 150) << "the sample the other half";
    // The text view lies exactly over the browser, so switching views never moves the footer.
    EXPECT_EQ(text->geometry(), browser->geometry());
    EXPECT_EQ(trace->y(), traceBefore.top());
    EXPECT_EQ(browser->y() - trace->geometry().bottom(), gap) << "the views start below the trace";
    EXPECT_EQ(trace->width(), traceBefore.width() + 100);
    EXPECT_EQ(browser->width(), browserBefore.width() + 100);
    EXPECT_EQ(sender->geometry().top(), senderBefore.top()) << "the addresses stay where they are";

    // 101 pixels cannot be split evenly. The test only requires that the gap and the bottom margin
    // are kept, not which view gives up the extra pixel.
    dialog->resize(dialog->width(), dialog->height() - 101);
    EXPECT_EQ(browser->y() - trace->geometry().bottom(), gap) << "no gap and no overlap on an odd size";
    EXPECT_EQ(dialog->height() - browser->geometry().bottom(), bottomMargin)
        << "the sample keeps its distance from the bottom";
}
