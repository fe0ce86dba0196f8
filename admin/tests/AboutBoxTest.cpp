// The about box (its controls, the version compiled into the running
// program, the maker's link) and the message link that explains instead of
// opening a page.
#include <gtest/gtest.h>

#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "admin/AdminResourceIds.h"
#include "admin/CDlgAboutBox.h"
#include "admin/KvHyperLink2.h"
#include "admin/tests/support/AdminFixture.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/MessageBox.h"
#include "platform/win32/Module.h"

namespace {

using AboutBoxTest = AdminFixture;

// Walks every QLabel under the window at any depth and returns true on the first whose text
// matches exactly. It returns false when no label matches or the window has no labels.
bool HasLabel(const QWidget& window, const QString& text)
{
    for (const QLabel* label : window.findChildren<QLabel*>())
        if (label->text() == text)
            return true;
    return false;
}

}  // namespace

TEST_F(AboutBoxTest, ShowsTheVersionCompiledIntoTheProgramAndLinksTheMaker)
{
    // The program's own file, not one in the temporary folder.
    Platform::SetModuleFolderForTests("");
    // The dialog is built after the module folder is reset, so the version label reads the record
    // of the running program.
    CDlgAboutBox box;
    box.show();
    EXPECT_EQ(box.windowTitle(), "O programie...");
    EXPECT_TRUE(HasLabel(box, "Karvelo Ordanza 2003"));
    ASSERT_NE(box.item<QLabel>(IDC_VERSION), nullptr);
    // This test program carries its own version record (see CMakeLists.txt).
    EXPECT_EQ(box.item<QLabel>(IDC_VERSION)->text(), "Wersja: 3.1.4.15");
    ASSERT_NE(box.item<QPushButton>(IDOK), nullptr);
    EXPECT_EQ(box.item<QPushButton>(IDOK)->text(), "OK");
    EXPECT_EQ(box.palette().color(QPalette::Window), QColor(Qt::white));
    // A label that shows only text has a null pixmap and adds nothing, so the count is the number
    // of labels that carry a picture.
    int pictures = 0;
    for (const QLabel* label : box.findChildren<QLabel*>())
        pictures += label->pixmap().isNull() ? 0 : 1;
    EXPECT_EQ(pictures, 2) << "the banner and the small logo";

    KvHyperLink* link = box.item<KvHyperLink>(IDC_HOME_LINK);
    // The control found by its id must be the very object the dialog hands out as its home link,
    // so both ways of reaching it lead to one widget.
    ASSERT_EQ(link, box.HomeLink());
    EXPECT_EQ(link->text(), "Karvelo") << "the caption stays the maker's name";
    EXPECT_EQ(link->GetURL(), KvString(IDS_MAKER_HOME_PAGE));
    EXPECT_EQ(link->toolTip(), link->GetURL());
    // A working link looks like every other link, not grey like disabled text.
    const KvHyperLink plain;
    EXPECT_EQ(link->GetLinkColour(), plain.GetLinkColour());
    EXPECT_EQ(link->GetVisitedColour(), plain.GetVisitedColour());
    EXPECT_EQ(link->palette().color(QPalette::Active, QPalette::WindowText), plain.GetLinkColour());
    EXPECT_NE(link->palette().color(QPalette::Active, QPalette::WindowText),
              QApplication::palette().color(QPalette::Disabled, QPalette::WindowText));
    EXPECT_NE(link->GetLinkColour(), QColor(0x7D, 0x7D, 0x7D));
    EXPECT_EQ(link->GetHoverColour(), QApplication::palette().color(QPalette::Highlight));

    // The screenshot is saved before any click and must not be blank, which shows the dialog
    // painted its controls.
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&box, "admin-about-box")));
    // The press lands two pixels in from the left and halfway down, so it falls inside the link
    // whatever its width.
    QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2));
    // The scripted UI records each address it is asked to open instead of launching anything.
    // Exactly one entry, the maker's page, means one click opened one page.
    EXPECT_EQ(KvTestUi().openedUrls, std::vector<QString>({KvString(IDS_MAKER_HOME_PAGE)}));

    QTest::mouseClick(box.item<QPushButton>(IDOK), Qt::LeftButton);
    EXPECT_FALSE(box.isVisible());
    // Clicking OK hides the dialog and leaves IDOK as its result.
    EXPECT_EQ(box.result(), IDOK);
}

TEST_F(AboutBoxTest, AMessageLinkShowsItsTextInsteadOfOpeningAPage)
{
    std::vector<QString> shown;
    // While this hook is set, a message link passes its text to the hook, which stores each text
    // in the order of the clicks.
    m_dialogs.criterionMessage = [&](const QString& text) { shown.push_back(text); };
    QWidget window;
    auto* link = new KvHyperLink2("Dowiedz się więcej", &window);
    // Attach runs before the window is shown and before any click, and the clicks below rely on
    // the link being attached.
    link->Attach();
    window.show();
    const auto click = [link] { QTest::mouseClick(link, Qt::LeftButton, {}, QPoint(2, link->height() / 2)); };

    // The first click comes before any text is set, so the hook receives an empty string first.
    click();
    link->SetMessageText(QString::fromUtf8("Wartość pola musi być równa."));
    click();
    EXPECT_EQ(shown, std::vector<QString>({QString(), QString::fromUtf8("Wartość pola musi być równa.")}))
        << "never set: an empty text";
    // Neither click opens an address, because a message link only explains.
    EXPECT_TRUE(KvTestUi().openedUrls.empty());

    // With the hook cleared, the click falls back to a message box, which the scripted UI records
    // as its only box.
    m_dialogs.criterionMessage = nullptr;
    click();
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, "The criterion explanation is not part of this build.");
}
