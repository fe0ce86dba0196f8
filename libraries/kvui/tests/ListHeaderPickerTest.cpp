// The sortable list, the header band's geometry and the folder picker.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QPainter>
#include <QTest>

#include "libraries/kvui/KvDialogHeaderDrawer.h"
#include "libraries/kvui/KvDlgFsFolderPicker.h"
#include "libraries/kvui/KvListCtrl.h"
#include "libraries/kvui/KvResourceStore.h"
#include "libraries/kvui/packs/KvPacks.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace {

// Counts SwapRows calls while still swapping, so a test can see how many swaps a sort made.
class CountingList : public KvListCtrl {
public:
    int swaps = 0;

protected:
    void SwapRows(int a, int b) override
    {
        ++swaps;
        KvListCtrl::SwapRows(a, b);
    }
};

// Three columns; rows given as their texts, each row's data its first index.
void Fill(KvListCtrl& list, const std::vector<std::vector<const char*>>& rows)
{
    // Clears the rows and sets the three headings again, so each call starts from an empty
    // three-column list.
    list.clear();
    list.setHeaderLabels({"Fraza", "Szukaj w", QString::fromUtf8("Usuń frazę")});
    for (size_t i = 0; i < rows.size(); ++i) {
        // The first column's insert makes the row and stores i as its data. The other columns are
        // then set on the returned row.
        const int row = list.InsertItemEx(static_cast<int>(i), 0, QString::fromUtf8(rows[i][0]), static_cast<int>(i));
        for (int column = 1; column < 3; ++column)
            list.InsertItemEx(row, column, QString::fromUtf8(rows[i][static_cast<size_t>(column)]));
    }
}

QStringList Column(const KvListCtrl& list, int column)
{
    QStringList texts;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        texts << list.topLevelItem(i)->text(column);
    return texts;
}

void ClickHeading(KvListCtrl& list, int column)
{
    QHeaderView* header = list.header();
    // The middle of the section in viewport coordinates, so the click lands on that heading even
    // if the header is scrolled.
    const QPoint at(header->sectionViewportPosition(column) + header->sectionSize(column) / 2, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, at);
}

}  // namespace

TEST(ListCtrlTest, HeadingClicksSortAscendingThenToggle)
{
    CountingList list;
    Fill(list, {{"c", "Temacie", "Tak"}, {"a", "Treści", "Nie"}, {"b", "Temacie i treści", "Tak"}});
    list.resize(400, 200);
    list.show();
    // A first click on a column sorts it ascending, a second click on the same column sorts it
    // descending, and a click on another column starts ascending again. The header's sort mark
    // follows each step.
    ClickHeading(list, 2);
    EXPECT_EQ(Column(list, 2), QStringList({"Nie", "Tak", "Tak"}));
    EXPECT_TRUE(list.IsSortAscending());
    ClickHeading(list, 2);
    EXPECT_EQ(Column(list, 2), QStringList({"Tak", "Tak", "Nie"}));
    EXPECT_FALSE(list.IsSortAscending());
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::DescendingOrder);
    ClickHeading(list, 0);
    EXPECT_EQ(Column(list, 0), QStringList({"a", "b", "c"}));
    EXPECT_TRUE(list.IsSortAscending());
    EXPECT_EQ(list.header()->sortIndicatorSection(), 0);
    EXPECT_EQ(list.header()->sortIndicatorOrder(), Qt::AscendingOrder);
    // Rows move whole: texts of every column and their data.
    EXPECT_EQ(Column(list, 1), QStringList({QString::fromUtf8("Treści"), QString::fromUtf8("Temacie i treści"), "Temacie"}));
    // "a" was the second row filled, so its data 1 moved with it.
    EXPECT_EQ(list.topLevelItem(0)->data(0, Qt::UserRole).toInt(), 1);
}

TEST(ListCtrlTest, ByteOrderEqualRowsAndShortLists)
{
    CountingList list;
    Fill(list, {{"a", "", ""}, {"B", "", ""}, {"ą", "", ""}});
    // Byte order rather than a locale: capital B comes before a, and ą comes after both.
    EXPECT_TRUE(list.SortByColumn(0, true));
    EXPECT_EQ(Column(list, 0), QStringList({"B", "a", QString::fromUtf8("ą")})) << "byte order, ANSI code page";

    // Four equal keys: the sort must keep their order and make no swap.
    Fill(list, {{"x", "1", ""}, {"x", "2", ""}, {"x", "3", ""}, {"x", "4", ""}});
    list.swaps = 0;
    EXPECT_TRUE(list.SortByColumn(0, false));
    EXPECT_EQ(list.swaps, 0) << "rows with equal texts are never swapped";
    EXPECT_EQ(Column(list, 1), QStringList({"1", "2", "3", "4"}));

    // With zero rows or one row there is nothing to sort, so SortByColumn returns false, yet it
    // still shows the sort mark.
    for (int rows : {0, 1}) {
        Fill(list, {});
        if (rows)
            list.InsertItemEx(0, 0, "jedyny");
        list.header()->setSortIndicatorShown(false);
        EXPECT_FALSE(list.SortByColumn(1, true));
        EXPECT_TRUE(list.header()->isSortIndicatorShown()) << "the mark shows all the same";
    }
    EXPECT_FALSE(list.SortByColumn(7, true)) << "no such column";
}

TEST(ListCtrlTest, ItemsAndSelection)
{
    KvListCtrl list;
    list.SetImages({QIcon(QPixmap(16, 16))});
    list.setHeaderLabels({"Pole AD", "Warunek", QString::fromUtf8("Wartość")});
    // Inserting at 0 pushes "mail" to row 1. The second call also gives data 7 and image 0.
    EXPECT_EQ(list.InsertItemEx(0, 0, "mail"), 0);
    EXPECT_EQ(list.InsertItemEx(0, 0, "department", QVariant(7), 0), 0);
    EXPECT_EQ(list.InsertItemEx(9, 0, "title"), 2) << "past the end appends";
    // Sets column 2 of row 1 and returns 1. A later column for a missing row returns 0.
    EXPECT_EQ(list.InsertItemEx(1, 2, "x"), 1);
    EXPECT_EQ(list.InsertItemEx(5, 1, "x"), 0) << "no such row";
    // Only the row given an image index has an icon.
    EXPECT_TRUE(list.topLevelItem(1)->icon(0).isNull());
    EXPECT_FALSE(list.topLevelItem(0)->icon(0).isNull());
    EXPECT_EQ(list.topLevelItem(0)->data(0, Qt::UserRole).toInt(), 7);

    list.SelectItem(2);
    list.SelectItem(0);
    // Returned in row order, not in the order of selection.
    EXPECT_EQ(list.GetSelectedItems(), (std::vector<int>{0, 2}));
    list.DeselectAll();
    EXPECT_TRUE(list.GetSelectedItems().empty());
}

TEST(HeaderDrawerTest, BandGeometryAndPicture)
{
    KvResourceStore::Instance().SetBuiltInRoot(kAdminPackRoot);
    QWidget window;
    window.resize(420, 300);
    KvDialogHeaderDrawer drawer;
    QImage image(48, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    drawer.InitWithImage(&window, 100, "Informacje", image, 0x00FF00);
    const KvDialogHeaderDrawer::Geometry g = drawer.Layout(420);
    // The band is the window width by the height given. The line lies two pixels above the band's
    // bottom, at 98. The image sits 10 pixels from the right and is centred vertically: (100 - 48)
    // / 2 = 26. The title keeps a 10-pixel margin and loses 48 + 20 = 68 pixels to the image.
    EXPECT_EQ(g.band, QRect(0, 0, 420, 100));
    EXPECT_EQ(g.line, QLine(0, 98, 419, 98));
    EXPECT_EQ(g.image, QPoint(420 - 48 - 10, 26));
    EXPECT_EQ(g.title, QRect(10, 10, 420 - 20 - 68, 80)) << "68 pixels less room beside the image";
    EXPECT_EQ(drawer.TitleFont().pixelSize(), 13);

    KvDialogHeaderDrawer plain;
    plain.Init(&window, 60, "Tytuł");
    // Without an image, the title takes the band less the margins: 420 - 20 by 60 - 20.
    EXPECT_EQ(plain.Layout(420).title, QRect(10, 10, 400, 40));

    // A settings dialog's band with its real picture, for people to look at.
    QWidget dialog;
    dialog.resize(460, 140);
    KvDialogHeaderDrawer band;
    band.InitWithImage(&dialog, 90,
                       QString::fromUtf8("Informacje o wiadomościach przesyłanych przez serwer Exchange mogą być "
                                         "zapisywane w plikach CSV w celu tworzenia statystyk."),
                       KvResourceStore::Instance().Bitmap(195), 0xFFFFFF);
    QImage picture(dialog.size(), QImage::Format_RGB32);
    // Filled with the window colour first, so the band is drawn over what a dialog shows.
    picture.fill(dialog.palette().color(QPalette::Window));
    QPainter painter(&picture);
    band.Draw(painter);
    painter.end();
    EXPECT_FALSE(KvIsBlank(picture));
    picture.save(QString(KV_SCREENSHOT_DIR) + "/kvui-header-band.png");
}

TEST(FolderPickerTest, InitialFolderChoiceAndCancel)
{
    KvTestUi().Reset();
    KvDlgFsFolderPicker picker(QString::fromUtf8("Wybierz folder"));
    picker.SetInitialFolder("/var/archive");
    // Three scripted answers, one for each DoModal: a folder, an empty answer for cancel, and a
    // path with characters the code page cannot hold.
    KvTestUi().folderAnswers = {"/srv/ordanza/Archiwum", "", QString::fromUtf8("/srv/文件")};
    EXPECT_TRUE(picker.DoModal());
    // The dialog opened at the initial folder.
    EXPECT_EQ(KvTestUi().fileDialogPaths[0], "/var/archive");
    EXPECT_EQ(picker.GetSelectedFolder(), "/srv/ordanza/Archiwum");
    EXPECT_FALSE(picker.DoModal()) << "cancelled";
    // A cancel keeps the last chosen folder, and so does the refused name below.
    EXPECT_EQ(picker.GetSelectedFolder(), "/srv/ordanza/Archiwum");
    EXPECT_FALSE(picker.DoModal()) << "a name the code page cannot hold";
    ASSERT_EQ(KvTestUi().boxes.size(), 1u) << "and says so";
    EXPECT_TRUE(KvTestUi().boxes[0].text.contains(QString::fromUtf8("/srv/文件"))) << KvTestUi().boxes[0].text.toStdString();
    EXPECT_EQ(picker.GetSelectedFolder(), "/srv/ordanza/Archiwum");
}
