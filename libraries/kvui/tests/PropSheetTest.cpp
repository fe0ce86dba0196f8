// The property sheet, driven through its buttons: the wizard's buttons per
// page, each hook once with its result, pages that fail keep the sheet where
// it is, result codes, and every page deleted once.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTest>
#include <stdexcept>

#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace {

// Set back to 0 in SetUp, so each test counts only the pages of its own sheets.
int g_pagesDeleted = 0;

// A page with one digits-only field, id 1091, tied to days. It counts how often each hook runs,
// and applyResult decides what OnApply reports.
class TestPage : public KvPropPage {
public:
    TestPage(KvPropSheet* sheet, int templateId, const char* title)
        : KvPropPage(sheet, templateId, QString::fromUtf8(title),
                     QString::fromUtf8("Podaj nazwę, pod jaką chcesz zapisać regułę i wprowadź jej opis."))
    {
        SetCaption(QString::fromUtf8("Nowa reguła"));
        setTemplateSize(260, 90);
        place(new QLabel(QString::fromUtf8("Dni przechowywania:"), this), 1100, 7, 9, 80, 8);
        // Id 1091 is the field that exchangeFields reads and that the tests fill in by that id.
        KvSetDigitsOnly(place(new QLineEdit(this), 1091, 90, 7, 40, 12));
    }
    ~TestPage() override { ++g_pagesDeleted; }

    unsigned days = 10;
    int inits = 0;
    int activations = 0;
    int applies = 0;
    bool applyResult = true;

protected:
    void onInitDialog() override
    {
        ++inits;
        KvPropPage::onInitDialog();
    }
    bool OnSetActive() override
    {
        ++activations;
        return KvPropPage::OnSetActive();
    }
    bool OnApply() override
    {
        ++applies;
        // The base OnApply is called first. When it reports false, applyResult is not read.
        return KvPropPage::OnApply() && applyResult;
    }
    // The value is read into days and then checked against 1..365. The failing texts "400" and "0"
    // bring up the range message and keep the page.
    void exchangeFields(KvDataExchange& dx) override
    {
        DdxUInt(dx, 1091, days);
        DdvMinMaxUInt(dx, 1091, days, 1, 365);
    }
};

// Never added to a sheet, so looking it up by type finds nothing.
class OtherPage : public KvPropPage {
public:
    using KvPropPage::KvPropPage;
};

class TestSheet : public KvPropSheet {
public:
    // The pages get template ids 103, 104 and so on. A hook result of 105 therefore jumps to the
    // third page.
    explicit TestSheet(int pages, bool wizard = true) : KvPropSheet(QString("Caption"))
    {
        SetWizardMode(wizard);
        for (int i = 0; i < pages; ++i)
            AddPage(new TestPage(this, 103 + i, i == 0 ? "Nazwa i opis reguły" : "Edycja stopki"));
    }
    // The cast holds because the constructor adds only TestPage objects.
    TestPage* Page(int i) const { return static_cast<TestPage*>(GetPage(i)); }
    QPushButton* Button(int id) const { return item<QPushButton>(id); }

    // Returns 0 to let the sheet go to the next page, -1 to stay, or a template id to go to that
    // page, as the tests use them.
    int OnWizardNext(KvPropPage* page) override
    {
        ++nextCalls;
        lastPage = page;
        return Step(nextResult);
    }
    int OnWizardBack(KvPropPage* page) override
    {
        ++backCalls;
        lastPage = page;
        return Step(backResult);
    }
    bool OnWizardFinish() override
    {
        ++finishCalls;
        // Only 2 affects Finish; a system error is raised only on Next and Back.
        if (throwOnStep == 2)
            throw std::runtime_error("finish failed");
        return finishResult;
    }
    void OnCancel() override { ++cancelCalls; }
    bool OnApply() override
    {
        ++applyCalls;
        return true;
    }

    int nextResult = 0;
    int backResult = 0;
    bool finishResult = true;
    int throwOnStep = 0;  // 1: a system error, 2: another exception
    int nextCalls = 0, backCalls = 0, finishCalls = 0, cancelCalls = 0, applyCalls = 0;
    KvPropPage* lastPage = nullptr;

private:
    int Step(int result)
    {
        if (throwOnStep == 1)
            throw Error::KvExceptionText("Nie znaleziono pliku.", __FILE__, __LINE__);
        if (throwOnStep == 2)
            throw std::runtime_error("step failed");
        return result;
    }
};

class PropSheetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
        KvTestUi().Reset();
        g_pagesDeleted = 0;
    }
};

struct Buttons {
    bool backEnabled, nextShown, nextEnabled, finishShown;
};

// On the last wizard page Finish is shown in place of Next, so the visibility of each is checked
// along with the flags.
void ExpectButtons(const TestSheet& sheet, int flags, Buttons expected)
{
    EXPECT_EQ(sheet.GetWizardButtons(), flags);
    EXPECT_EQ(sheet.Button(ID_WIZBACK)->isEnabled(), expected.backEnabled);
    EXPECT_EQ(sheet.Button(ID_WIZNEXT)->isVisible(), expected.nextShown);
    EXPECT_EQ(sheet.Button(ID_WIZNEXT)->isEnabled(), expected.nextEnabled);
    EXPECT_EQ(sheet.Button(ID_WIZFINISH)->isVisible(), expected.finishShown);
}

}  // namespace

TEST_F(PropSheetTest, WizardButtonsFollowThePagePosition)
{
    {
        TestSheet sheet(3);
        sheet.show();
        // The first page has no Back. The last one gets Back and Finish. A one-page wizard gets
        // only Finish.
        ExpectButtons(sheet, PSWIZB_NEXT, {false, true, true, false});
        sheet.Button(ID_WIZNEXT)->click();
        ExpectButtons(sheet, PSWIZB_BACK | PSWIZB_NEXT, {true, true, true, false});
        sheet.Button(ID_WIZNEXT)->click();
        ExpectButtons(sheet, PSWIZB_BACK | PSWIZB_FINISH, {true, false, false, true});
        EXPECT_EQ(sheet.windowTitle(), QString::fromUtf8("Nowa reguła")) << "the page's title";
        EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&sheet, "kvui-wizard-last-page")));
    }
    TestSheet single(1);
    single.show();
    ExpectButtons(single, PSWIZB_FINISH, {false, false, false, true});
}

TEST_F(PropSheetTest, NextAndBackCallTheirHookOnceAndMove)
{
    TestSheet sheet(3);
    sheet.show();
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&sheet, "kvui-wizard-first-page")));
    sheet.Button(ID_WIZNEXT)->click();
    EXPECT_EQ(sheet.nextCalls, 1);
    // The hook receives the page being left, not the page it leads to.
    EXPECT_EQ(sheet.lastPage, sheet.Page(0));
    EXPECT_EQ(sheet.GetActiveIndex(), 1);

    sheet.Button(ID_WIZBACK)->click();
    EXPECT_EQ(sheet.backCalls, 1);
    EXPECT_EQ(sheet.lastPage, sheet.Page(1));
    EXPECT_EQ(sheet.GetActiveIndex(), 0);

    sheet.nextResult = 105;  // the template id of the third page
    sheet.Button(ID_WIZNEXT)->click();
    EXPECT_EQ(sheet.GetActiveIndex(), 2);
    // Page 1 was shown only before the Back, and the jump to 105 skips it, yet each page still has
    // one init. Page 0 was activated twice: when shown first and after Back.
    EXPECT_EQ(sheet.Page(1)->inits, 1);
    EXPECT_EQ(sheet.Page(2)->inits, 1) << "each page is made once";
    EXPECT_EQ(sheet.Page(0)->activations, 2);
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

TEST_F(PropSheetTest, AFailingStepKeepsThePage)
{
    struct Case {
        const char* what;
        int nextResult;
        int throwOnStep;
        const char* days;
        const char* box;  // null: no box
        int hookCalls;
    };
    // In the last case the field check fails before the hook is reached, so the hook count is 0.
    // In the other cases the hook runs once and its refusal or exception keeps page 0.
    const Case cases[] = {
        {"the hook says stay", -1, 0, "10", nullptr, 1},
        {"the hook raises a system error", 0, 1, "10", "Nie znaleziono pliku.", 1},
        {"the hook raises another exception", 0, 2, "10", "Unhandled exception in Kv window.", 1},
        {"the page's fields fail their check", 0, 0, "400",
         "Wprowadź liczbę całkowitą z zakresu od 1 do 365.", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        KvTestUi().Reset();
        TestSheet sheet(3);
        sheet.nextResult = c.nextResult;
        sheet.throwOnStep = c.throwOnStep;
        sheet.show();
        // The field is filled before Next, so the field check sees the case's value.
        sheet.Page(0)->item<QLineEdit>(1091)->setText(c.days);
        sheet.Button(ID_WIZNEXT)->click();
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(sheet.nextCalls, c.hookCalls);
        ASSERT_EQ(KvTestUi().boxes.size(), c.box ? 1u : 0u);
        if (c.box) {
            EXPECT_EQ(KvTestUi().boxes[0].text, QString::fromUtf8(c.box));
        }
        EXPECT_TRUE(sheet.isVisible());
    }
}

TEST_F(PropSheetTest, FinishAndCancelEndWithTheirResults)
{
    {
        TestSheet sheet(2);
        sheet.show();
        sheet.Button(ID_WIZNEXT)->click();
        sheet.finishResult = false;
        sheet.Button(ID_WIZFINISH)->click();
        EXPECT_TRUE(sheet.isVisible()) << "Finish refused";
        // A throwing Finish still counts as a Finish call and brings up one box. Three clicks give
        // finishCalls 3.
        sheet.throwOnStep = 2;
        sheet.Button(ID_WIZFINISH)->click();
        EXPECT_TRUE(sheet.isVisible()) << "Finish failed";
        EXPECT_EQ(KvTestUi().boxes.size(), 1u);
        sheet.throwOnStep = 0;
        sheet.finishResult = true;
        sheet.Button(ID_WIZFINISH)->click();
        EXPECT_FALSE(sheet.isVisible());
        EXPECT_EQ(sheet.result(), ID_WIZFINISH);
        EXPECT_EQ(sheet.finishCalls, 3);
    }
    TestSheet sheet(3);
    sheet.show();
    sheet.Button(ID_WIZNEXT)->click();
    sheet.Button(IDCANCEL)->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), IDCANCEL);
    EXPECT_EQ(sheet.cancelCalls, 2) << "once for each page that was shown";
}

TEST_F(PropSheetTest, PagesAreFoundByTypeAndDeletedOnce)
{
    {
        TestSheet sheet(3);
        TestPage* page = nullptr;
        sheet.GetPage(page);
        EXPECT_EQ(page, sheet.Page(0));
        // The pointer starts at a non-null value, so the check shows that FindPage writes null on
        // a miss.
        OtherPage* other = reinterpret_cast<OtherPage*>(1);
        sheet.FindPage(other);
        EXPECT_EQ(other, nullptr);
        try {
            // GetPage with a page type that is not found throws. The exception's text names the
            // type that was asked for.
            sheet.GetPage(other);
            ADD_FAILURE() << "no exception";
        } catch (const Error::KvException& e) {
            EXPECT_EQ(e.GetErrorText(), "Failed to find page (anonymous namespace)::OtherPage");
            EXPECT_EQ(e.GetSourceFile(), "KvPropSheet.h");
        }
    }
    // The three pages are deleted once with the sheet, and FakeWindow-style double deletion would
    // show as more than 3.
    EXPECT_EQ(g_pagesDeleted, 3);
}

TEST_F(PropSheetTest, TabbedSheetAppliesEveryShownPage)
{
    TestSheet sheet(2, false);
    sheet.show();
    EXPECT_EQ(sheet.GetWizardButtons(), 0) << "no wizard buttons outside a wizard";
    EXPECT_EQ(sheet.item<QPushButton>(ID_WIZNEXT), nullptr);
    auto* tabs = sheet.findChild<QTabBar*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->count(), 2);
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&sheet, "kvui-tabbed-sheet")));

    // A page whose fields fail keeps its tab.
    sheet.Page(0)->item<QLineEdit>(1091)->setText("0");
    // With "0" in page 0 the switch is refused: the sheet stays on page 0, the tab bar goes back
    // to it, and one box is shown.
    tabs->setCurrentIndex(1);
    EXPECT_EQ(sheet.GetActiveIndex(), 0);
    EXPECT_EQ(tabs->currentIndex(), 0);
    EXPECT_EQ(KvTestUi().boxes.size(), 1u);
    sheet.Page(0)->item<QLineEdit>(1091)->setText("20");
    tabs->setCurrentIndex(1);
    EXPECT_EQ(sheet.GetActiveIndex(), 1);

    sheet.Page(1)->applyResult = false;
    // The first OK fails on page 1 after page 0 has applied. The second OK applies both pages
    // again, so page 0 counts 2 applies and the sheet's hook 4 calls.
    sheet.Button(IDOK)->click();
    EXPECT_TRUE(sheet.isVisible()) << "a page that cannot apply keeps the sheet open";
    sheet.Page(1)->applyResult = true;
    sheet.Button(IDOK)->click();
    EXPECT_FALSE(sheet.isVisible());
    EXPECT_EQ(sheet.result(), IDOK);
    EXPECT_EQ(sheet.Page(0)->days, 20u);
    EXPECT_EQ(sheet.Page(0)->applies, 2);
    EXPECT_EQ(sheet.applyCalls, 4) << "the sheet's hook for each page and each OK";
}

// Ctrl+Tab and Ctrl+PageDown go to the next page, Ctrl+Shift+Tab and
// Ctrl+PageUp back, from the field that has the keys: the tabs go round and
// the keys go on in the page shown, its first field selected as Tab would
// leave it; a page whose fields fail keeps its tab.
// A wizard steps as Next and Back do, through their hooks, and stops at its
// ends.
TEST_F(PropSheetTest, CtrlTabAndCtrlPageDownSwitchThePages)
{
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;  // shown afterwards
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    // A null widget sends the key to whichever widget has the focus, as a real key press would.
    const auto press = [](const Step& step) {
        QTest::keyClick(static_cast<QWidget*>(nullptr), step.key, step.modifiers);
    };
    {
        // From page 2, Ctrl+Tab goes round to 0, and Ctrl+PageUp from 0 goes round to 2.
        // Ctrl+Shift+Tab is tried both as Backtab and as Tab with Shift.
        const Step steps[] = {
            {Qt::Key_Tab, ctrl, 1},      {Qt::Key_PageDown, ctrl, 2},      {Qt::Key_Tab, ctrl, 0},
            {Qt::Key_PageUp, ctrl, 2},   {Qt::Key_Backtab, ctrlShift, 1},  {Qt::Key_Tab, ctrlShift, 0},
        };
        TestSheet sheet(3, false);
        sheet.show();
        sheet.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&sheet));
        for (const Step& step : steps) {
            SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
            press(step);
            EXPECT_EQ(sheet.GetActiveIndex(), step.page);
            EXPECT_EQ(sheet.findChild<QTabBar*>()->currentIndex(), step.page);
            auto* field = sheet.Page(step.page)->item<QLineEdit>(1091);
            EXPECT_EQ(QApplication::focusWidget(), field);
            EXPECT_EQ(field->selectedText(), "10") << "typing replaces what the field shows";
        }
        // The last step left page 0 showing with "10" selected, so a typed 7 replaces it.
        QTest::keyClick(static_cast<QWidget*>(nullptr), Qt::Key_7);
        EXPECT_EQ(sheet.Page(0)->item<QLineEdit>(1091)->text(), "7");
        sheet.Page(0)->item<QLineEdit>(1091)->setText("0");
        // The invalid "0" keeps page 0. The page value 0 in this step is what is expected
        // afterwards.
        press({Qt::Key_PageDown, ctrl, 0});
        EXPECT_EQ(sheet.GetActiveIndex(), 0);
        EXPECT_EQ(KvTestUi().boxes.size(), 1u);
    }
    // In the wizard the ends do not go round. PageUp on page 0 and Tab on page 2 change nothing
    // and call no hook. This leaves two Next calls, one Back call and page 1.
    const Step steps[] = {
        {Qt::Key_PageUp, ctrl, 0}, {Qt::Key_Tab, ctrl, 1}, {Qt::Key_PageDown, ctrl, 2},
        {Qt::Key_Tab, ctrl, 2},    {Qt::Key_Backtab, ctrlShift, 1},
    };
    TestSheet wizard(3);
    wizard.show();
    wizard.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&wizard));
    for (const Step& step : steps)
        press(step);
    EXPECT_EQ(wizard.GetActiveIndex(), 1);
    EXPECT_EQ(wizard.nextCalls, 2);
    EXPECT_EQ(wizard.backCalls, 1);
    EXPECT_EQ(wizard.finishCalls, 0) << "the keys never finish a wizard";
    EXPECT_TRUE(wizard.isVisible());
}
