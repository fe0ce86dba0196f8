// The footer preview dialog, driven by its control and command ids, with a
// recording HTML view and the test directory.
#include <gtest/gtest.h>

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTextEdit>

#include "admin/preview/CDlgDisclaimerPreview.h"
#include "admin/preview/PreviewPages.h"
#include "admin/preview/tests/support/AdminTestSupport.h"
#include "libraries/kvui/KvQtText.h"

namespace {

using namespace AdminTest;

// Each test gets the program's resources, a fresh test directory and a recorder of every HTML view
// the dialogs create; m_views.Last() is the newest recorded view.
class PreviewDialogTest : public testing::Test {
protected:
    void SetUp() override { UseProgramResources(); }

    // A preview of the personal template pair (or the given paths). It
    // opens for the person running the tests, whom the test directory does
    // not know (no sender, no lookup); then `sender` is typed in and the
    // preview refreshed.
    std::unique_ptr<CDlgDisclaimerPreview> Open(const char* sender, const CStringA& text = Template("personal.txt"),
                                                const CStringA& html = Template("personal.htm"))
    {
        auto dialog = std::make_unique<CDlgDisclaimerPreview>(text, html);
        dialog->show();
        EXPECT_EQ(dialog->item<QLineEdit>(CDlgDisclaimerPreview::kSender)->text(), "");
        // An empty sender skips the typing and the refresh, so the view holds only the page built
        // at opening.
        if (*sender) {
            dialog->item<QLineEdit>(CDlgDisclaimerPreview::kSender)->setText(QString::fromUtf8(sender));
            dialog->command(CDlgDisclaimerPreview::kRefresh);
        }
        return dialog;
    }

    static QString Expected(const char* name)
    {
        // Expected pages are read as UTF-8 from the data folder's expected subfolder. A missing
        // file fails the test and then compares as empty.
        QFile file(QString::fromStdString(kData + "/expected/" + name));
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        return QString::fromUtf8(file.readAll());
    }

    LdifTestDirectory m_directory;
    RecordingViews m_views;
};

TEST_F(PreviewDialogTest, HasTheControlsCommandsAndTexts)
{
    auto dialog = Open("");
    // One document at opening: the view got the HTML page once, before any refresh.
    EXPECT_EQ(m_views.Last().documents.size(), 1u) << "built at opening";
    const CDlgDisclaimerPreview& d = *dialog;
    EXPECT_EQ(d.windowTitle(), QString::fromUtf8("Podgląd stopki"));
    EXPECT_EQ(d.TemplateId(), 151);
    EXPECT_TRUE(d.item(CDlgDisclaimerPreview::kBrowser));
    EXPECT_TRUE(d.item<QTextEdit>(CDlgDisclaimerPreview::kTextView)->isReadOnly());
    EXPECT_EQ(d.item<QTextEdit>(CDlgDisclaimerPreview::kTextView)->font().family(), "Courier New");
    EXPECT_EQ(d.item<QTextEdit>(CDlgDisclaimerPreview::kTextView)->font().pointSize(), 9);
    EXPECT_TRUE(d.item<QLineEdit>(CDlgDisclaimerPreview::kSender));
    EXPECT_EQ(d.item<QPushButton>(CDlgDisclaimerPreview::kBrowse)->text(), QString::fromUtf8("&Przeglądaj..."));
    EXPECT_TRUE(d.item<QGroupBox>(CDlgDisclaimerPreview::kGroup));
    EXPECT_TRUE(d.item(CDlgDisclaimerPreview::kLine));
    EXPECT_EQ(d.item<QLabel>(CDlgDisclaimerPreview::kHint)->text(),
              QString::fromUtf8("Wpisz adres nadawcy wiadomości i kliknij Odśwież. Wyświetlona zostanie przykładowa "
                                "wiadomość e-mail wraz ze zdefiniowaną stopką."));
    // Both frames exist but stay hidden.
    for (int frame : {CDlgDisclaimerPreview::kBrowserFrame, CDlgDisclaimerPreview::kHeaderFrame})
        EXPECT_TRUE(d.item(frame) && d.item(frame)->isHidden()) << frame;
    const struct {
        int command;
        const char* text;
    } buttons[] = {{32921, "Podgląd HTML"}, {32922, "Podgląd TXT"}, {32923, "Odśwież"}};
    for (const auto& button : buttons) {
        QAction* action = ToolAction(d, button.command);
        ASSERT_TRUE(action) << button.command;
        EXPECT_EQ(action->text(), QString::fromUtf8(button.text));
        EXPECT_FALSE(action->icon().isNull());
    }
    // The view switch is checkable; refresh is a plain action.
    EXPECT_TRUE(ToolAction(d, 32921)->isCheckable());
    EXPECT_FALSE(ToolAction(d, 32923)->isCheckable());
}

TEST_F(PreviewDialogTest, EachControlHasAKeyOfItsOwn)
{
    auto dialog = Open("");
    using D = CDlgDisclaimerPreview;
    // The sender field and the two views each need a key of their own; kViewText and kViewHtml are
    // paired with the widgets they should reach.
    ExpectKeysOfTheirOwn(*dialog, dialog->item(D::kSender),
                         {{D::kViewText, dialog->item(D::kTextView)}, {D::kViewHtml, dialog->item(D::kBrowser)}});
}

TEST_F(PreviewDialogTest, OpensOnTheViewOfAUsableTemplate)
{
    // Each row states which templates are usable and so which view should open; HTML wins when
    // both are usable.
    const struct {
        const char* name;
        CStringA text;
        CStringA html;
        bool htmlEnabled, textEnabled, htmlShown;
    } cases[] = {
        {"both", Template("personal.txt"), Template("personal.htm"), true, true, true},
        {"text only", Template("personal.txt"), Template("missing.htm"), false, true, false},
        {"html only", "", Template("personal.htm"), true, false, true},
        {"neither (a folder is no template)", Template(""), "", false, false, false},
    };
    for (const auto& c : cases) {
        // Every case opens with a sender typed in and refreshed, so the checks also cover the
        // state after a refresh.
        auto dialog = Open("anna.nowak@corp.example", c.text, c.html);
        EXPECT_EQ(ToolAction(*dialog, 32921)->isEnabled(), c.htmlEnabled) << c.name;
        EXPECT_EQ(ToolAction(*dialog, 32922)->isEnabled(), c.textEnabled) << c.name;
        // The checks mirror each other: exactly one view is checked and visible.
        EXPECT_EQ(ToolAction(*dialog, 32921)->isChecked(), c.htmlShown) << c.name;
        EXPECT_EQ(ToolAction(*dialog, 32922)->isChecked(), !c.htmlShown) << c.name;
        EXPECT_EQ(dialog->item(CDlgDisclaimerPreview::kBrowser)->isVisible(), c.htmlShown) << c.name;
        EXPECT_EQ(dialog->item(CDlgDisclaimerPreview::kTextView)->isVisible(), !c.htmlShown) << c.name;
        // With no usable text template, the text page is the sample with an empty footer, so it
        // ends in the sample's closing lines.
        if (!c.textEnabled) {
            EXPECT_TRUE(dialog->TextPage().view().ends_with(u"Anna\r\n\r\n")) << "sample with an empty footer";
        }
    }
    // No message box in any case: an unusable template shows only as disabled commands.
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

// The pages of a sender the directory knows and of one it does not: the
// latter gets one error box per refresh and empty personal fields.
TEST_F(PreviewDialogTest, PagesForAFoundAndAnUnknownSender)
{
    auto dialog = Open("anna.nowak@corp.example");
    RecordingExplorer& view = m_views.Last();
    // The folder URL depends on where the test data lies, so it replaces {FOLDER} in the expected
    // page.
    const QString folder = TemplateFolderUrl(Template("personal.htm")).toString(QUrl::FullyEncoded);
    EXPECT_EQ(QStringFromWide(dialog->TextPage()), Expected("preview-anna.txt"));
    EXPECT_EQ(QStringFromWide(dialog->HtmlPage()), Expected("preview-anna.html").replace("{FOLDER}", folder));
    // Two documents: one at opening and one from the refresh for the typed sender.
    ASSERT_EQ(view.documents.size(), 2u);
    EXPECT_EQ(view.documents.back().first, QStringFromWide(dialog->HtmlPage()));
    // The base handed to WriteDocument is the template's folder URL, the same one the page's base
    // element names.
    EXPECT_EQ(view.documents.back().second.toString(), folder) << "local pictures resolve in the template's folder";
    // The only navigation is to about:blank; the pages themselves arrive through WriteDocument.
    EXPECT_EQ(view.navigations, std::vector<QUrl>{QUrl("about:blank")});
    // QTextEdit reports plain text with \n line ends, so the page's \r\n ends are converted before
    // comparing.
    EXPECT_EQ(dialog->item<QTextEdit>(CDlgDisclaimerPreview::kTextView)->toPlainText(),
              QStringFromWide(dialog->TextPage()).replace("\r\n", "\n"));
    EXPECT_TRUE(KvTestUi().boxes.empty());

    dialog->item<QLineEdit>(CDlgDisclaimerPreview::kSender)->setText("nobody@corp.example");
    // Each refresh with an unknown sender raises its own error box, so the count grows with every
    // refresh, not once per sender.
    for (int refresh = 1; refresh <= 2; ++refresh) {
        dialog->command(CDlgDisclaimerPreview::kRefresh);
        ASSERT_EQ(KvTestUi().boxes.size(), static_cast<size_t>(refresh));
        EXPECT_EQ(KvTestUi().boxes.back().text, "Object not found in Active Directory.");
        EXPECT_EQ(KvTestUi().boxes.back().style, MB_OK | MB_ICONERROR);
    }
    // After the failed lookups both pages are still rebuilt, with the personal fields empty.
    EXPECT_EQ(QStringFromWide(dialog->TextPage()), Expected("preview-unknown.txt"));
    EXPECT_EQ(QStringFromWide(dialog->HtmlPage()), Expected("preview-unknown.html").replace("{FOLDER}", folder));
    // Four documents: each failed refresh still wrote a page to the view.
    EXPECT_EQ(view.documents.size(), 4u);
}

TEST_F(PreviewDialogTest, EnterInTheSenderFieldRefreshesInsteadOfClosing)
{
    auto dialog = Open("anna.nowak@corp.example");
    auto* sender = dialog->item<QLineEdit>(CDlgDisclaimerPreview::kSender);
    sender->setText("lukasz.wojcik@corp.example");
    // Return in the sender field runs a refresh and leaves the dialog open; the third document
    // comes from this key press.
    QTest::keyClick(sender, Qt::Key_Return);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(m_views.Last().documents.size(), 3u);
    // The second user's name, written with escapes, shows that the lookup used the new sender.
    EXPECT_NE(dialog->TextPage().Find(u"\u0141ukasz W\u00F3jcik"), -1);
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

TEST_F(PreviewDialogTest, PickedUserBecomesTheSender)
{
    // Made before the dialog and kept for the whole test: `paths` and `confirm` script each
    // answer, and `shown` counts how often the picker appeared.
    ScriptedPicker picker;
    auto dialog = Open("anna.nowak@corp.example");
    auto* sender = dialog->item<QLineEdit>(CDlgDisclaimerPreview::kSender);
    auto* browse = dialog->item<QPushButton>(CDlgDisclaimerPreview::kBrowse);

    picker.paths = {kLukaszPath, kAnnaPath};
    // Two users are picked; only the first one's mail becomes the sender, and the preview is
    // rebuilt for it.
    browse->click();
    EXPECT_EQ(sender->text(), "lukasz.wojcik@corp.example") << "the first picked user";
    EXPECT_NE(dialog->TextPage().Find(u"\u0141ukasz W\u00F3jcik"), -1);
    EXPECT_EQ(m_views.Last().documents.size(), 3u);

    // An object without mail keeps the sender; the preview is built again.
    picker.paths = {kEwaPath};
    // This object has no mail attribute, so ReadObjectMail fails and the field keeps its text, yet
    // the preview is still rebuilt.
    browse->click();
    EXPECT_EQ(sender->text(), "lukasz.wojcik@corp.example");
    EXPECT_EQ(m_views.Last().documents.size(), 4u);

    // Cancelled, or confirmed without a choice: nothing happens.
    picker.confirm = false;
    picker.paths = {kAnnaPath};
    browse->click();
    picker.confirm = true;
    picker.paths.clear();
    browse->click();
    // All four clicks showed the picker; the last two changed nothing and wrote no document.
    EXPECT_EQ(picker.shown, 4);
    EXPECT_EQ(sender->text(), "lukasz.wojcik@corp.example");
    EXPECT_EQ(m_views.Last().documents.size(), 4u);
    EXPECT_TRUE(KvTestUi().boxes.empty());
}

}  // namespace
