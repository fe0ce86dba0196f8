// The hyperlink: the URL from its caption, the tip, the hover colour, the
// click through the UI seam, the error texts and the fitting to its text.
#include <gtest/gtest.h>

#include <QEnterEvent>
#include <QTest>

#include "libraries/kvui/KvHyperLink.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace {

class HyperLinkTest : public ::testing::Test {
protected:
    void SetUp() override { KvTestUi().Reset(); }
};

}  // namespace

TEST_F(HyperLinkTest, TheUrlComesFromTheCaption)
{
    struct Case {
        const char* caption;
        const char* urlBefore;
        const char* url;
        const char* text;
    };
    const Case cases[] = {
        {"www.karvelo.example", "", "http://www.karvelo.example", "www.karvelo.example"},
        {"www.karvelo.example", "https://set.before", "http://www.karvelo.example", "www.karvelo.example"},
        {"https://karvelo.example/help", "https://set.before", "https://set.before", "https://karvelo.example/help"},
        {"", "https://set.before", "https://set.before", "https://set.before"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        QWidget dialog;
        KvHyperLink link(c.caption, &dialog);
        link.SetURL(c.urlBefore);
        // The URL is set before Attach, so Attach is where the caption can replace it. Every case
        // then expects the hand cursor and the underline.
        link.Attach();
        EXPECT_EQ(link.GetURL(), c.url);
        EXPECT_EQ(link.text(), c.text);
        EXPECT_EQ(link.cursor().shape(), Qt::PointingHandCursor);
        EXPECT_TRUE(link.font().underline());
    }
}

TEST_F(HyperLinkTest, TipHoverAndClick)
{
    QWidget dialog;
    KvHyperLink link(QString::fromUtf8("Dowiedz się więcej..."), &dialog);
    link.Attach();
    // Set after Attach. An empty tip falls back to the URL.
    link.SetURL("https://karvelo.example/help", "");
    EXPECT_EQ(link.toolTip(), "https://karvelo.example/help") << "the URL is the tip when none is given";
    link.SetURL("https://karvelo.example/help", QString::fromUtf8("Dowiedz się więcej na ten temat"));
    EXPECT_EQ(link.toolTip(), QString::fromUtf8("Dowiedz się więcej na ten temat"));
    dialog.show();

    // The plain link colour. Entering switches to the hover colour, and leaving restores the plain
    // one.
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 66, 255));
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&link, &enter);
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(178, 32, 38));
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&link, &leave);
    EXPECT_EQ(link.palette().color(QPalette::WindowText), QColor(0, 66, 255));

    // The click goes through the scripted UI, which records the URL. A successful open marks the
    // link visited and shows no box.
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(KvTestUi().openedUrls.size(), 1u);
    EXPECT_EQ(KvTestUi().openedUrls[0], "https://karvelo.example/help");
    EXPECT_TRUE(link.GetVisited());
    EXPECT_TRUE(KvTestUi().boxes.empty());

    // The scripted open now fails: visited goes back to false and one box with the English
    // fallback text appears.
    KvTestUi().openResult = false;
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    EXPECT_FALSE(link.GetVisited());
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text,
              "Unable to open hyperlink:\n\nThere is no application associated\nwith the given filename extension.");
    EXPECT_EQ(KvTestUi().boxes[0].style, MB_OK | MB_ICONEXCLAMATION);

    // With the desktop's reason, the box says it in the program's language.
    KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
    // Only the boxes are cleared, so the open still fails. With a reason given, the text names the
    // URL and ends with that reason.
    KvTestUi().boxes.clear();
    KvTestUi().openError = QString::fromUtf8("Brak programu.");
    QTest::mouseClick(&link, Qt::LeftButton, {}, QPoint(3, 3));
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text,
              QString::fromUtf8("Nie można otworzyć adresu https://karvelo.example/help.\n\nBrak programu."));
}

TEST_F(HyperLinkTest, OpenErrorTexts)
{
    // Each code gets its own text after the common prefix, and the texts must match exactly,
    // trailing space included. A code with no text of its own, 4 here, is shown by number.
    EXPECT_EQ(KvHyperLink::OpenErrorText(26), "Unable to open hyperlink:\n\nA sharing violation occurred. ");
    EXPECT_EQ(KvHyperLink::OpenErrorText(2), "Unable to open hyperlink:\n\nThe specified file was not found.");
    EXPECT_EQ(KvHyperLink::OpenErrorText(4), "Unable to open hyperlink:\n\nUnknown Error (4) occurred.");
}

TEST_F(HyperLinkTest, FittingKeepsTheAlignedEdge)
{
    const QRect window(100, 50, 200, 30);  // centre x 200
    const QSize extent(81, 16);
    struct Case {
        const char* what;
        Qt::Alignment alignment;
        QRect expected;
    };
    // Left keeps x 100. Right keeps the right edge: 219 + 81 = 300. Vertical centring puts y at 50
    // + (30 - 16) / 2 = 57. Horizontal centring spans 159 to 240 around centre 200, one pixel
    // wider than the extent.
    const Case cases[] = {
        {"left, top", Qt::AlignLeft | Qt::AlignTop, QRect(100, 50, 81, 16)},
        {"centred keeps the centre", Qt::AlignHCenter | Qt::AlignTop, QRect(159, 50, 82, 16)},
        {"right keeps the right edge", Qt::AlignRight | Qt::AlignTop, QRect(219, 50, 81, 16)},
        {"vertically centred", Qt::AlignLeft | Qt::AlignVCenter, QRect(100, 57, 81, 16)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(KvHyperLink::FitRect(window, extent, c.alignment), c.expected);
    }

    QWidget dialog;
    KvHyperLink link("www.karvelo.example", &dialog);
    // Right-aligned in a 400-wide rect starting at x 10: after Attach the link shrinks to its
    // text, keeps its right edge at 409 and takes the font's line height.
    link.setAlignment(Qt::AlignRight | Qt::AlignTop);
    link.setGeometry(10, 10, 400, 40);
    link.Attach();
    EXPECT_EQ(link.geometry().right(), 409);
    EXPECT_LT(link.width(), 400);
    EXPECT_EQ(link.height(), QFontMetrics(link.font()).height());

    // Fitted to texts whose advance is no whole number of pixels, the link
    // keeps them on one line.
    for (const char* text : {"Filtr nie b\u0119dzie dzia\u0142a\u0142! Poka\u017c dlaczego...",
                             "Wi\u0119cej o definiowaniu zakresu adres\u00f3w"}) {
        KvHyperLink fitted(QString::fromUtf8(text), &dialog);
        fitted.setGeometry(10, 10, 40, 13);
        fitted.Attach();
        EXPECT_EQ(fitted.heightForWidth(fitted.width()), fitted.heightForWidth(10000)) << text;
    }

    // A caption of several words stays on the one line it was fitted to.
    KvHyperLink words(QString::fromUtf8("Więcej na temat archiwizacji"), &dialog);
    words.setGeometry(10, 60, 100, 14);
    words.Attach();
    // The size hint's height equals the fitted height, so no second line is asked for.
    EXPECT_EQ(words.sizeHint().height(), words.height());
}

TEST_F(HyperLinkTest, ADisabledLinkDrawsInTheDisabledTextColour)
{
    QWidget dialog;
    dialog.resize(240, 40);
    KvHyperLink link(QString::fromUtf8("Więcej..."), &dialog);
    link.move(10, 10);
    link.Attach();
    dialog.show();
    const QColor linkColour(0, 66, 255);
    // The palette's disabled window-text colour, which the disabled link must draw in.
    const QColor disabled = QApplication::palette().color(QPalette::Disabled, QPalette::WindowText);
    // Enabled, more than five pixels lie within 30 of the link colour.
    EXPECT_GT(KvPixelsNear(link.grab().toImage(), linkColour, 30), 5);

    link.setEnabled(false);
    QImage picture = link.grab().toImage();
    // A wider tolerance of 60 is used when checking that the colour is absent.
    EXPECT_EQ(KvPixelsNear(picture, linkColour, 60), 0) << "not the link colour";
    EXPECT_GT(KvPixelsNear(picture, disabled, 30), 5) << "but " << disabled.name().toStdString();
    // Hovering a disabled link changes nothing.
    QEnterEvent enter(QPointF(2, 2), QPointF(2, 2), QPointF(2, 2));
    QApplication::sendEvent(&link, &enter);
    picture = link.grab().toImage();
    // The hover colour does not appear either.
    EXPECT_EQ(KvPixelsNear(picture, QColor(178, 32, 38), 60), 0);
    EXPECT_GT(KvPixelsNear(picture, disabled, 30), 5);
}
