// The footer preview and the rule tester on Qt WebEngine offscreen: the
// program's HTML view (no page scripts, no navigation it did not start),
// and pictures of both windows with their pages rendered.
#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QWebEngineView>
#include <fstream>
#include <functional>

#include "admin/preview/CDlgDisclaimerPreview.h"
#include "admin/preview/CExplorer.h"
#include "admin/preview/CExplorerPage.h"
#include "admin/tester/CDlgTestRules.h"
#include "admin/tester/tests/TesterRules.h"
#include "htmleditor/html/tests/support/WebEngineTestMain.h"
#include "libraries/kvui/KvUiServices.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "rules/tests/utilities/TestFolder.h"

namespace {

using namespace AdminTest;

constexpr int kLoadTimeoutMs = 20000;

class AdminWebEngineTest : public testing::Test {
protected:
    void SetUp() override
    {
        UseProgramResources();
        SetKvUi(&KvTestUi());
        CExplorer::Install();
    }
    void TearDown() override
    {
        SetExplorerFactory(nullptr);
        SetKvUi(nullptr);
    }

    LdifTestDirectory m_directory;
    PrivateConfigFolder m_config;
};

// The loads of a view from its making on.
class LoadWatch {
public:
    explicit LoadWatch(QWebEngineView* view)
        : m_view(view), m_started(view, &QWebEngineView::loadStarted), m_finished(view, &QWebEngineView::loadFinished)
    {
    }

    // Waits until every load started has finished, the last one well, and
    // `shown` holds, and the page shows something.
    void Wait(const std::function<bool()>& shown)
    {
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return !m_finished.isEmpty() && m_started.count() == m_finished.count() &&
                       m_finished.last()[0].toBool() && shown() && !KvIsBlank(m_view->grab().toImage());
            },
            kLoadTimeoutMs))
            << "page not shown";
    }

private:
    QWebEngineView* m_view;
    QSignalSpy m_started;
    QSignalSpy m_finished;
};

// A test page of the policy: what the program asks for is let through once.
class PolicyPage : public CExplorerPage {
public:
    using CExplorerPage::CExplorerPage;
    bool Ask(bool mainFrame) { return acceptNavigationRequest(QUrl("file:///x.html"), NavigationTypeOther, mainFrame); }
};

TEST_F(AdminWebEngineTest, ViewGoesOnlyWhereTheProgramSendsIt)
{
    QWebEngineProfile profile;
    {
        PolicyPage page(&profile, nullptr);
        EXPECT_FALSE(page.Ask(true)) << "a link, refresh or redirect of the page";
        page.Request();
        EXPECT_FALSE(page.Ask(false)) << "a frame";
        EXPECT_TRUE(page.Ask(true)) << "the program's own document";
        EXPECT_FALSE(page.Ask(true)) << "once only";
    }

    // Page scripts do not run, on a page the program writes.
    QWidget window;
    CExplorer view(&window);
    QSignalSpy loads(view.View(), &QWebEngineView::loadFinished);
    view.WriteDocument("<html><head><title>Stopka</title></head><body><p>Tekst</p>"
                       "<script>document.title = 'script ran'</script></body></html>",
                       QUrl());
    ASSERT_TRUE(QTest::qWaitFor([&] { return loads.count() == 1; }, kLoadTimeoutMs));
    EXPECT_TRUE(loads[0][0].toBool());
    EXPECT_EQ(view.View()->title(), "Stopka");
}

TEST_F(AdminWebEngineTest, PictureOfThePreview)
{
    // The person running the tests is Anna in this directory: the preview
    // opens with her footer.
    TestFolder folder;
    std::ifstream in(kData + "/directory.ldif");
    std::string ldif(std::istreambuf_iterator<char>(in), {});
    ldif.insert(ldif.find("sAMAccountName: anna\n"), std::string("uid: ") + getpwuid(geteuid())->pw_name + "\n");
    LdifTestDirectory directory(folder.Write("directory.ldif", ldif));

    CDlgDisclaimerPreview dialog(Template("company.txt"), Template("company.htm"));
    LoadWatch loads(dynamic_cast<CExplorer&>(dialog.Explorer()).View());
    dialog.show();
    EXPECT_EQ(dialog.item<QLineEdit>(CDlgDisclaimerPreview::kSender)->text(), "anna.nowak@corp.example");
    loads.Wait([] { return true; });
    EXPECT_TRUE(KvTestUi().boxes.empty());
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&dialog, "admin-footer-preview")));
}

TEST_F(AdminWebEngineTest, PictureOfTheTesterAfterARun)
{
    CRuleDescContainer rules;
    AddRule(rules, "Stopka firmowa", "company", 1, true);
    AddRule(rules, "Podpis osobisty", "personal", 0).SetAcceptedSenders(InternalUsers());
    CDlgTestRules dialog(rules);
    auto* view = dynamic_cast<CExplorer&>(dialog.Explorer()).View();
    LoadWatch loads(view);
    dialog.show();
    dialog.resize(dialog.width(), dialog.height() * 3 / 2);
    dialog.item<QLineEdit>(CDlgTestRules::kSender)->setText("anna.nowak@corp.example");
    dialog.item<QLineEdit>(CDlgTestRules::kRecipients)->setText("bob@outside.org");
    dialog.command(CDlgTestRules::kTest);
    loads.Wait([view] { return view->url().fileName() == "message.html"; });
    EXPECT_TRUE(KvTestUi().boxes.empty());
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&dialog, "admin-rule-tester")));
}

}  // namespace
