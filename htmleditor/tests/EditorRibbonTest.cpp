// The editor's ribbon on Qt WebEngine: a table from the gallery undone,
// redone and saved, the insert elements, the font controls following the
// selection, enabling by view and selection, and pictures of the window.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QFile>
#include <QFontComboBox>
#include <QFontInfo>
#include <QLabel>
#include <QTimer>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QToolButton>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "htmleditor/CommandIds.h"
#include "htmleditor/SpecialCharacterPicker.h"
#include "htmleditor/html/EngineCommands.h"
#include "htmleditor/ribbon/CRibbonColorButton.h"
#include "htmleditor/ribbon/CRibbonContainer.h"
#include "htmleditor/ribbon/CRibbonTableButton.h"
#include "htmleditor/tests/support/EditorFixture.h"
#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/testing/KvMnemonicCheck.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/WinError.h"

namespace EditorTest {
namespace {

using Html::SelectMode;
using Ribbon::CRibbonTableButton;

class EditorRibbonTest : public EditorFixture {
protected:
    Ribbon::CRibbonContainer& Ribbon() { return Frame().GetRibbon(); }
    template <typename T = QToolButton>
    T* Element(int command)
    {
        auto* element = qobject_cast<T*>(Ribbon().FindElement(command));
        EXPECT_NE(element, nullptr) << command;
        return element;
    }
    // Clicks a ribbon button once the window has refreshed its commands
    // (a disabled button does nothing).
    void Click(int command)
    {
        Frame().UpdateCommandUI();
        Element(command)->click();
    }

    // Opens the table gallery as its button does, without a modal loop.
    CRibbonTableButton& OpenGallery()
    {
        CRibbonTableButton& gallery = *Ribbon().GetTableGallery();
        gallery.GetPopup()->popup(gallery.mapToGlobal(QPoint(0, gallery.height())));
        return gallery;
    }
    void MoveOver(CRibbonTableButton& gallery, int icon)
    {
        const QPoint at = gallery.GetGrid()->IconRect(icon).center();
        QMouseEvent move(QEvent::MouseMove, at, gallery.GetGrid()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(gallery.GetGrid(), &move);
    }
    void ClickIcon(CRibbonTableButton& gallery, int icon)
    {
        QTest::mouseClick(gallery.GetGrid(), Qt::LeftButton, {}, gallery.GetGrid()->IconRect(icon).center());
    }
    // The keys the user types next, sent where the focus is; true once
    // they stand in the page.
    bool TypedIntoThePage(const QString& keys)
    {
        QWidget* focus = QApplication::focusWidget();
        if (!focus)
            return false;
        QTest::keyClicks(focus, keys);
        return WaitFor([&] { return BodyHtml().contains(keys); }, 3000);
    }
};

// The first table of some markup: its start tag and the cells of each row.
struct TableShape {
    QString startTag;
    std::vector<int> cellsPerRow;
};
TableShape ShapeOf(const QString& html)
{
    TableShape shape;
    const qsizetype start = html.indexOf("<table");
    if (start < 0)
        return shape;
    const QString table = html.mid(start, html.indexOf("</table>", start) - start);
    shape.startTag = table.left(table.indexOf('>') + 1);
    for (const QString& row : table.split("<tr>").mid(1))
        shape.cellsPerRow.push_back(static_cast<int>(row.count("<td")));
    return shape;
}

TEST_F(EditorRibbonTest, TableFromTheGalleryIsUndoneRedoneAndSaved)
{
    OpenPair("<p id='p'>Hello</p>", "text");
    Select("p", SelectMode::CaretEnd);
    CRibbonTableButton& gallery = OpenGallery();
    EXPECT_EQ(gallery.GetGroupCaption(), "Insert Table");
    MoveOver(gallery, 8);
    EXPECT_EQ(gallery.GetGroupCaption(), "3x2 Table");
    ClickIcon(gallery, 8);
    EXPECT_FALSE(gallery.GetPopup()->isVisible());
    EXPECT_TRUE(KvTestUi().dialogs.empty()) << "no dialog for a size from the grid";

    const TableShape inserted = ShapeOf(BodyHtml());
    EXPECT_EQ(inserted.cellsPerRow, (std::vector<int>{3, 3})) << BodyHtml().toStdString();
    for (const char* attribute : {"border=\"1\"", "width: 400px", "cellpadding=\"0\"", "cellspacing=\"0\""})
        EXPECT_TRUE(inserted.startTag.contains(attribute)) << attribute << " in " << inserted.startTag.toStdString();
    EXPECT_TRUE(IsEnabled(Cmd::Save));

    // Undo and Redo from the quick-access toolbar, twice.
    for (int round = 0; round < 2; ++round) {
        Click(Cmd::Undo);
        EXPECT_FALSE(BodyHtml().contains("<table")) << BodyHtml().toStdString();
        Click(Cmd::Redo);
        EXPECT_EQ(ShapeOf(BodyHtml()).cellsPerRow, (std::vector<int>{3, 3})) << BodyHtml().toStdString();
    }
    EXPECT_EQ(Engine().GetText(Engine().ElementById("p"), Html::ElementText::InnerText), "Hello");

    Click(Cmd::Save);
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_FALSE(IsEnabled(Cmd::Save));
    const QString saved = FromUtf16File(ReadBytes(Path("f.html")));
    EXPECT_EQ(ShapeOf(saved).cellsPerRow, (std::vector<int>{3, 3})) << saved.toStdString();
    EXPECT_EQ(ShapeOf(saved).startTag, inserted.startTag);
}

// A script's answer from the designer's page, in the world its agent uses.
QVariant PageScript(Html::IHtmlEngine& engine, const QString& script)
{
    auto* view = dynamic_cast<QWebEngineView*>(&engine);
    if (!view)
        return {};
    QVariant answer;
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant& value) {
        answer = value;
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 5000)) << script.toStdString();
    return answer;
}

// A new table shows its empty cells at a size to click into, while the
// template gets nothing for it; Tab and Shift+Tab go from cell to cell.
TEST_F(EditorRibbonTest, NewTableShowsItsCellsAndTabGoesFromCellToCell)
{
    OpenPair("<p id='p'>Hello</p>", "");
    Select("p", SelectMode::CaretEnd);
    ClickIcon(OpenGallery(), 8);
    ASSERT_EQ(ShapeOf(BodyHtml()).cellsPerRow, (std::vector<int>{3, 3})) << BodyHtml().toStdString();
    const QVariantList sizes =
        PageScript(Engine(), "Array.from(document.querySelectorAll('td'), function (cell) {"
                             "  const box = cell.getBoundingClientRect(); return [box.width, box.height]; })")
            .toList();
    ASSERT_EQ(sizes.size(), 6);
    for (const QVariant& size : sizes) {
        EXPECT_GE(size.toList().value(0).toDouble(), 10.0);
        EXPECT_GE(size.toList().value(1).toDouble(), 10.0) << "an empty cell is no hairline";
    }
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&Frame(), "htmleditor-new-table")));
    EXPECT_EQ(BodyHtml().count("<td></td>"), 6) << "the cells stay empty in the template";

    const QString caretCell = "(function () { const at = getSelection().anchorNode;"
                              "  const cell = (at.nodeType === 1 ? at : at.parentElement).closest('td');"
                              "  return Array.prototype.indexOf.call(document.querySelectorAll('td'), cell); })()";
    PageScript(Engine(), "getSelection().collapse(document.querySelector('td'), 0)");
    QWidget* keys = dynamic_cast<QWidget*>(&Engine())->focusProxy();
    ASSERT_NE(keys, nullptr);
    ActivateFrame();  // after the gallery's popup
    keys->setFocus();
    const std::pair<bool, int> steps[] = {{false, 1}, {false, 2}, {false, 3}, {true, 2}, {true, 1}};
    for (const auto& [back, cell] : steps) {
        QTest::keyClick(keys, back ? Qt::Key_Backtab : Qt::Key_Tab, back ? Qt::ShiftModifier : Qt::NoModifier);
        EXPECT_TRUE(WaitFor([&] { return PageScript(Engine(), caretCell).toInt() == cell; }, 3000))
            << "to cell " << cell << ", at " << PageScript(Engine(), caretCell).toInt();
    }
    EXPECT_FALSE(BodyHtml().contains('\t')) << "no tab typed";
}

TEST_F(EditorRibbonTest, GalleryMenuItemOpensTheInsertTableSheet)
{
    OpenPair("<p id='p'>Hello</p>", "");
    Select("p", SelectMode::CaretEnd);
    // Cancel inserts nothing; OK inserts the size and attributes entered,
    // unless the table would be too large to work with.
    AnswerSheets({{{}, {}, false},
                  {{{0, 1003, " 3 "}, {0, 1002, "2"}, {0, 1009, "4"}}, {}},
                  {{{0, 1003, "65535"}, {0, 1002, "65535"}}, {}}});
    for (int round = 0; round < 3; ++round) {
        CRibbonTableButton& gallery = OpenGallery();
        MoveOver(gallery, 8);
        // The mouse leaves the grid for the menu item.
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(gallery.GetGrid(), &leave);
        QAction* item = gallery.GetPopup()->actions().last();
        ASSERT_EQ(item->text(), "&Insert Table...");
        item->trigger();
        gallery.GetPopup()->close();
    }
    EXPECT_EQ(SheetTitles(), (std::vector<QString>{"Insert Table", "Insert Table", "Insert Table"}));
    const TableShape inserted = ShapeOf(BodyHtml());
    EXPECT_EQ(inserted.cellsPerRow, (std::vector<int>{2, 2, 2})) << BodyHtml().toStdString();
    EXPECT_TRUE(inserted.startTag.contains("border=\"4\"")) << inserted.startTag.toStdString();
    EXPECT_EQ(BodyHtml().count("<table"), 1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_TRUE(Errors()[0].first.startsWith("Error inserting table.")) << Errors()[0].first.toStdString();
    EXPECT_EQ(Errors()[0].second, "A table of 65535 rows and 65535 columns is too large: it may have at most 10000 cells.");
    Run(Cmd::Undo);
    EXPECT_FALSE(BodyHtml().contains("<table"));
}

TEST_F(EditorRibbonTest, InsertPanelPutsFieldsAndSpecialCharactersAtTheCaret)
{
    OpenPair("<p id='p'>Price</p>", "");
    Select("p", SelectMode::CaretEnd);
    QMenu* fields = Element(Cmd::PersonalisationFields)->menu();
    ASSERT_NE(fields, nullptr);
    for (QAction* action : fields->actions())
        if (action->data().toInt() == 2008)
            action->trigger();
    SetSpecialCharacterPicker([](CStringW& code) {
        code = u"&euro;";
        return S_OK;
    });
    Click(Cmd::SpecialCharacter);
    EXPECT_EQ(Engine().GetText(Engine().ElementById("p"), Html::ElementText::InnerText),
              QString::fromUtf8("Price[phone]€"));
}

// After each insert the keys go back into the page: what is typed next
// stands after the inserted element, also when the ribbon had the focus and
// when the sheet was closed with Enter or Escape.
TEST_F(EditorRibbonTest, TypingAfterEachInsertGoesIntoThePageAfterIt)
{
    enum class Close { Enter, Escape };
    struct Case {
        const char* name;
        int command;  // for a table: 0 the gallery's grid, 1 its menu item
        std::vector<std::pair<int, const char*>> fields;  // of the sheet's first page
        int click;  // a button of that page pressed first, or 0
        Close close;
        const char* before;  // what comes before the typed text
    };
    const Case cases[] = {
        {"hyperlink, Enter", Cmd::InsertHyperlink, {{1023, "Home"}, {1024, "www.example.com"}}, 0, Close::Enter,
         "Home</a>"},
        {"hyperlink, Escape", Cmd::InsertHyperlink, {}, 0, Close::Escape, "Hello"},
        {"picture, Enter", Cmd::InsertPicture, {{1019, "http://example.com/logo.png"}}, 1018, Close::Enter, "logo.png\">"},
        {"picture, Escape", Cmd::InsertPicture, {}, 0, Close::Escape, "Hello"},
        {"line", Cmd::HorizontalLine, {}, 0, Close::Enter, "<hr>"},
        {"special character", Cmd::SpecialCharacter, {}, 0, Close::Enter, "€"},
        {"table sheet", 1, {{1003, "2"}, {1002, "2"}}, 0, Close::Enter, "</table>"},
        {"table grid", 0, {}, 0, Close::Enter, "</table>"},
    };
    const QString page = QStringLiteral("<p id='p'>Hello</p>");
    OpenPair(page, "");
    SetSpecialCharacterPicker([](CStringW& code) {
        code = u"&euro;";
        return S_OK;
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine().LoadHtml(page, QString());
        Select("p", SelectMode::CaretEnd);
        KvTestUi().modalHandler = [&c](QDialog& dialog) {
            auto* sheet = dynamic_cast<KvPropSheet*>(&dialog);
            ASSERT_NE(sheet, nullptr);
            if (c.click)
                KvFindControl<QAbstractButton>(sheet->GetPage(0), c.click)->click();
            for (const auto& [id, text] : c.fields)
                KvFindControl<QLineEdit>(sheet->GetPage(0), id)->setText(QString::fromUtf8(text));
            QWidget* field = sheet->focusWidget() ? sheet->focusWidget() : sheet;
            QTest::keyClick(field, c.close == Close::Enter ? Qt::Key_Return : Qt::Key_Escape);
        };
        // The ribbon's button has the focus, as after a click or Tab.
        const bool table = c.command == 0 || c.command == 1;
        QWidget* button = table ? Ribbon().GetTableGallery() : Ribbon().FindElement(c.command);
        button->setFocus(Qt::TabFocusReason);
        if (!table) {
            Click(c.command);
        } else {
            CRibbonTableButton& gallery = OpenGallery();
            MoveOver(gallery, 7);
            if (c.command == 0) {
                ClickIcon(gallery, 7);
            } else {
                QEvent leave(QEvent::Leave);
                QCoreApplication::sendEvent(gallery.GetGrid(), &leave);
                gallery.GetPopup()->actions().last()->trigger();
                gallery.GetPopup()->close();
            }
        }
        // The window is active again, as the window manager makes it after
        // a dialog.
        ActivateFrame();
        QWidget* focus = QApplication::focusWidget();
        ASSERT_NE(focus, nullptr);
        QTest::keyClicks(focus, "xy");
        EXPECT_TRUE(WaitFor([this] { return BodyHtml().contains("xy"); }, 3000)) << BodyHtml().toStdString();
        const QString html = BodyHtml();
        EXPECT_GT(html.indexOf("xy"), html.indexOf(QString::fromUtf8(c.before))) << html.toStdString();
        EXPECT_GE(html.indexOf(QString::fromUtf8(c.before)), 0) << html.toStdString();
    }
    EXPECT_TRUE(Errors().empty());
}

// However a popup of the ribbon closes, by Escape too, the next keys go to
// the page: also when the ribbon's element had the focus (after Tab, or the
// click that opened a list).
TEST_F(EditorRibbonTest, EscapeFromEachRibbonPopupGivesTheKeysBackToThePage)
{
    OpenPair("<p id='p'>Hello</p>", "");
    const int elements[] = {Cmd::ViewDesigner, Cmd::FontName,  Cmd::FontSize,        Cmd::HighlightColor,
                            Cmd::FontColor,    Cmd::InsertTable, Cmd::PersonalisationFields, Cmd::Convert};
    const auto escape = [] {
        QWidget* popup = QApplication::activePopupWidget();
        ASSERT_NE(popup, nullptr);
        QTest::keyClick(popup->focusWidget() ? popup->focusWidget() : popup, Qt::Key_Escape);
    };
    char letter = 'a';
    for (int command : elements) {
        SCOPED_TRACE(command);
        Select("p", SelectMode::CaretEnd);
        QWidget* element = Ribbon().FindElement(command);
        ASSERT_NE(element, nullptr);
        element->setFocus(Qt::TabFocusReason);
        if (auto* list = qobject_cast<QComboBox*>(element)) {
            list->showPopup();
            escape();
        } else {
            auto* button = qobject_cast<QToolButton*>(element);
            ASSERT_NE(button->menu(), nullptr);
            // The menu runs its own loop until Escape closes it.
            QTimer::singleShot(0, button, escape);
            button->showMenu();
        }
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        // The offscreen platform leaves no window active after a popup; a
        // window manager keeps the frame active throughout.
        ActivateFrame();
        EXPECT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }, 3000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        const QString keys = QString(QLatin1Char(letter++)).repeated(2);
        EXPECT_TRUE(TypedIntoThePage(keys)) << BodyHtml().toStdString();
    }
    EXPECT_EQ(Engine().GetText(Engine().ElementById("p"), Html::ElementText::InnerText), "Helloaabbccddeeffgghh");
    EXPECT_TRUE(Errors().empty());
}

// Escape in the font face or size box itself (its list closed, after a
// click into it or a face half typed) puts back what it showed and gives the
// keys back to the page.
TEST_F(EditorRibbonTest, EscapeInTheFontBoxesGivesTheKeysBackToThePage)
{
    OpenPair("<p id='p'>Hello</p>", "");
    char letter = 'a';
    for (int command : {Cmd::FontName, Cmd::FontSize}) {
        SCOPED_TRACE(command);
        Select("p", SelectMode::CaretEnd);
        auto* box = qobject_cast<QComboBox*>(Ribbon().FindElement(command));
        ASSERT_NE(box, nullptr);
        const QString shown = box->currentText();
        QWidget* keys = box->lineEdit() ? static_cast<QWidget*>(box->lineEdit()) : box;
        keys->setFocus(Qt::MouseFocusReason);
        if (box->lineEdit())
            QTest::keyClicks(keys, QStringLiteral("Cour"));
        QTest::keyClick(keys, Qt::Key_Escape);
        EXPECT_EQ(box->currentText(), shown);
        EXPECT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }, 3000))
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "no focus");
        EXPECT_TRUE(TypedIntoThePage(QString(QLatin1Char(letter++)).repeated(2))) << BodyHtml().toStdString();
    }
    EXPECT_EQ(Engine().GetText(Engine().ElementById("p"), Html::ElementText::InnerText), "Helloaabb");
    EXPECT_TRUE(Errors().empty());
}

// A click on a greyed button or on a panel's caption takes nothing from the
// page.
TEST_F(EditorRibbonTest, ClickOnAGreyedButtonOrACaptionLeavesTheKeysInThePage)
{
    OpenPair("<p id='p'>Hello</p>", "");
    Select("p", SelectMode::CaretEnd);
    Designer().GetEngineWidget()->setFocus();
    Frame().UpdateCommandUI();
    std::vector<std::pair<std::string, QWidget*>> targets;
    for (int command : {Cmd::Cut, Cmd::Copy}) {
        QWidget* button = Ribbon().FindElement(command);
        ASSERT_FALSE(button->isEnabled()) << command << " greyed without a selection";
        targets.emplace_back("button " + std::to_string(command), button);
    }
    for (QLabel* caption : Ribbon().GetBar()->findChildren<QLabel*>("kvRibbonPanelCaption"))
        targets.emplace_back("caption " + caption->text().toStdString(), caption);
    ASSERT_GE(targets.size(), 6u);
    int round = 0;
    for (const auto& [name, target] : targets) {
        SCOPED_TRACE(name);
        QTest::mouseClick(target, Qt::LeftButton, {}, target->rect().center());
        EXPECT_TRUE(Designer().isAncestorOf(QApplication::focusWidget()));
        EXPECT_TRUE(TypedIntoThePage(QStringLiteral("k%1;").arg(round++))) << BodyHtml().toStdString();
    }
}

// By keyboard the arrows move the highlighted corner of the gallery and
// Return inserts that size; Down past the last row reaches the item, which
// Return opens, Up goes back into the grid and Down round to its first cell.
TEST_F(EditorRibbonTest, GalleryInsertsTheSizeChosenByKeyboard)
{
    const QString page = QStringLiteral("<p id='p'>Hello</p>");
    OpenPair(page, "");
    AnswerSheets({{{}, {}, false}});
    using K = Qt::Key;
    const struct {
        std::vector<Qt::Key> keys;
        const char* caption;
        std::vector<int> cellsPerRow;  // none: the sheet opened instead
    } cases[] = {
        {{K::Key_Down, K::Key_Right, K::Key_Right, K::Key_Down}, "3x2 Table", {3, 3}},
        {{K::Key_Right, K::Key_Left, K::Key_Left, K::Key_Up}, "1x1 Table", {1}},
        {{K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right, K::Key_Right},
         "6x1 Table",
         {6}},
        {{K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Up, K::Key_Right},
         "2x4 Table",
         {2, 2, 2, 2}},
        {{K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down}, "Insert Table", {}},
        {{K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down, K::Key_Down}, "1x1 Table", {1}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.caption);
        Engine().LoadHtml(page, QString());
        Select("p", SelectMode::CaretEnd);
        CRibbonTableButton& gallery = OpenGallery();
        for (Qt::Key key : c.keys)
            QTest::keyClick(gallery.GetPopup(), key);
        EXPECT_EQ(gallery.GetGroupCaption(), c.caption);
        QTest::keyClick(gallery.GetPopup(), Qt::Key_Return);
        EXPECT_TRUE(WaitFor([&] { return !gallery.GetPopup()->isVisible(); }, 3000));
        EXPECT_EQ(ShapeOf(BodyHtml()).cellsPerRow, c.cellsPerRow) << BodyHtml().toStdString();
    }
    EXPECT_EQ(SheetTitles(), (std::vector<QString>{"Insert Table"}));
}

// No two controls of a dialog of the editor share an access key, on any
// page of its sheets.
TEST_F(EditorRibbonTest, EveryDialogHasKeysOfItsOwn)
{
    OpenPair("<p id='p'>Hello <a id='a' href='http://example.com/'>link</a></p><img id='img' src='x.png'>"
             "<table><tr><td id='td'>cell</td></tr></table>",
             "");
    std::vector<QString> titles;
    KvTestUi().modalHandler = [&titles](QDialog& dialog) {
        titles.push_back(dialog.windowTitle());
        auto* tabs = dialog.findChild<QTabBar*>();
        for (int page = 0; page < (tabs ? tabs->count() : 1); ++page) {
            if (tabs)
                tabs->setCurrentIndex(page);
            EXPECT_EQ(KvMnemonicClashes(&dialog), QStringList())
                << dialog.windowTitle().toStdString() << ", page " << page;
        }
    };
    const struct {
        const char* id;
        SelectMode mode;
        int command;
    } steps[] = {
        {"p", SelectMode::CaretEnd, Cmd::InsertHyperlink}, {"p", SelectMode::CaretEnd, Cmd::InsertPicture},
        {"a", SelectMode::Contents, Cmd::HyperlinkProperties}, {"img", SelectMode::Control, Cmd::ImageProperties},
        {"td", SelectMode::CaretEnd, Cmd::TableProperties},    {"td", SelectMode::CaretEnd, Cmd::CellProperties},
    };
    for (const auto& step : steps) {
        Select(step.id, step.mode);
        EXPECT_TRUE(Run(step.command)) << step.command;
    }
    Select("p", SelectMode::CaretEnd);
    CRibbonTableButton& gallery = OpenGallery();
    gallery.GetPopup()->actions().last()->trigger();
    gallery.GetPopup()->close();
    EXPECT_EQ(titles.size(), std::size(steps) + 1);
}

// A new template takes typing before any click, and the font boxes show
// the face and size that text comes out in.
TEST_F(EditorRibbonTest, NewTemplateTakesTypingAndTheFontBoxesShowItsFace)
{
    Start({});
    auto* face = Element<QFontComboBox>(Cmd::FontName);
    auto* size = Element<QComboBox>(Cmd::FontSize);
    ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClicks(QApplication::focusWidget(), "xy");
    ASSERT_TRUE(WaitFor([this] { return BodyHtml() == "xy"; })) << BodyHtml().toStdString();
    const QString typedFace = Engine().QueryCommandValue(Html::Command::FontName).toString();
    EXPECT_TRUE(WaitFor([&] { return face->currentText() == typedFace; })) << face->currentText().toStdString();
    EXPECT_EQ(QFontInfo(QFont(typedFace)).family(), typedFace) << "a face this machine draws with";
    EXPECT_EQ(size->currentText(), "3");
}

// Bullets and Numbering make a list of the line and leave the caret where
// the typing stopped: what is typed next follows the line's text.
TEST_F(EditorRibbonTest, BulletsAndNumberingKeepTheCaretInTheText)
{
    Start({});
    const struct {
        int command;
        const char* list;
    } cases[] = {{Cmd::Bullets, "<ul>"}, {Cmd::Numbering, "<ol>"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list);
        Engine().LoadHtml(QStringLiteral("<html><body><p id='p'>Hello</p></body></html>"), QString());
        Select("p", SelectMode::CaretEnd);
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClicks(QApplication::focusWidget(), " wo");
        ASSERT_TRUE(WaitFor([this] { return BodyHtml().contains("Hello wo"); })) << BodyHtml().toStdString();
        Click(c.command);
        ASSERT_TRUE(WaitFor([&] { return BodyHtml().contains(c.list); })) << BodyHtml().toStdString();
        QTest::keyClicks(QApplication::focusWidget(), "rld");
        EXPECT_TRUE(WaitFor([this] { return BodyHtml().contains("rld"); })) << BodyHtml().toStdString();
        EXPECT_EQ(Engine().GetText(Engine().Body(), Html::ElementText::InnerText).trimmed(), "Hello world")
            << BodyHtml().toStdString();
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(EditorRibbonTest, FontControlsFollowTheSelectionAndFormatIt)
{
    OpenPair("<p id='p'>Hello</p><p><font id='f' face='DejaVu Serif' size='5' color='#00ff00'>"
             "<span id='s' style='background-color: #ffff00'>x</span></font></p>"
             "<p><font id='g' face='Courier New' size='1'>y</font></p>"
             "<p id='m' style=\"font-family: 'DejaVu Sans Mono', monospace\">z</p>",
             "");
    auto* face = Element<QFontComboBox>(Cmd::FontName);
    auto* size = Element<QComboBox>(Cmd::FontSize);
    Select("s", SelectMode::Contents);
    EXPECT_EQ(face->currentText(), "DejaVu Serif");
    EXPECT_EQ(size->currentText(), "5");
    EXPECT_EQ(Ribbon().GetTextColorButton()->GetColor(), 0x00FF00);
    EXPECT_EQ(Ribbon().GetHighlightColorButton()->GetColor(), 0xFFFF00);
    // A face this machine does not have is shown as the template names it.
    Select("g", SelectMode::Contents);
    EXPECT_EQ(face->currentText(), "Courier New");
    EXPECT_EQ(size->currentText(), "1");
    // Of a list of faces, the first.
    Select("m", SelectMode::Contents);
    EXPECT_EQ(face->currentText(), "DejaVu Sans Mono");

    // Choices on the ribbon format the selection.
    Select("p", SelectMode::Contents);
    size->setCurrentIndex(5);
    emit size->activated(5);
    const int sans = face->findText("DejaVu Sans", Qt::MatchFixedString);
    ASSERT_GE(sans, 0);
    face->setCurrentIndex(sans);
    emit face->activated(sans);
    Ribbon().GetTextColorButton()->GetPopup()->findChild<QToolButton*>("#0000ff")->click();
    const QString p = Engine().GetText(Engine().ElementById("p"), Html::ElementText::InnerHtml);
    EXPECT_TRUE(p.contains("size=\"6\"")) << p.toStdString();
    EXPECT_TRUE(p.contains("DejaVu Sans")) << p.toStdString();
    EXPECT_TRUE(p.contains("#0000ff")) << p.toStdString();
}

TEST_F(EditorRibbonTest, ElementsAreEnabledByViewAndSelection)
{
    OpenPair("<p id='p'>text</p><img id='img' src='x.png'><table><tr><td id='td'>cell</td></tr></table>", "");
    const auto enabled = [this](int command) {
        Frame().UpdateCommandUI();
        if (QWidget* element = Ribbon().FindElement(command))
            return element->isEnabled();
        return Ribbon().FindHiddenElement(command)->isEnabled();
    };
    EXPECT_FALSE(enabled(Cmd::Save));
    EXPECT_TRUE(Element(Cmd::ViewDesigner)->isChecked());
    Select("img", SelectMode::Control);
    for (int command : {310, 110, 111, 112, 114, 107, 1003})
        EXPECT_FALSE(enabled(command)) << "a picture selected: " << command;
    Select("td", SelectMode::CaretEnd);
    for (int command : {310, 110, 111, 114, 107, 1003, 32776, 32780, 32885, 32889, 32895, 32906})
        EXPECT_TRUE(enabled(command)) << "caret in a cell: " << command;
    Select("p", SelectMode::Contents);
    EXPECT_FALSE(enabled(32780));
    Click(Cmd::Bold);
    EXPECT_TRUE(Element(Cmd::Bold)->isChecked());
    EXPECT_TRUE(enabled(Cmd::Save));

    Click(Cmd::ViewPlainText);
    EXPECT_TRUE(Element(Cmd::ViewPlainText)->isChecked());
    EXPECT_FALSE(Element(Cmd::ViewDesigner)->isChecked());
    for (int command : {108, 109, 32786, 32789, 32798, 32918, 33792})
        EXPECT_FALSE(enabled(command)) << "plain text: " << command;
    for (int command : {104, 107, 1003, 118})
        EXPECT_TRUE(enabled(command)) << "plain text: " << command;
    Click(Cmd::ViewDesigner);
    EXPECT_EQ(Frame().GetViewMode(), Cmd::ViewDesigner);
}

TEST_F(EditorRibbonTest, PictureOfTheWindowWithTheRibbon)
{
    WriteBytes(Path("f.html"), ReadBytes(DataFile("ansi-footer.htm")));
    WriteBytes(Path("f.txt"), ReadBytes(DataFile("utf8-footer.txt")));
    Start({"-h", Path("f.html"), "-t", Path("f.txt")});
    // As wide as the ribbon wants (wider than the test screen).
    Frame().resize(Ribbon().GetBar()->sizeHint().width(), 560);
    SettleLayout();
    // The designer draws its page in its own time.
    EXPECT_TRUE(WaitFor([this] { return IsDrawn(&Designer()); }, 10000));
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&Frame(), "htmleditor-ribbon")));
    // Narrower than the ribbon: its panels scroll sideways.
    Frame().resize(760, 400);
    SettleLayout();
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&Frame(), "htmleditor-ribbon-narrow")));

    CRibbonTableButton& gallery = OpenGallery();
    MoveOver(gallery, 8);
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(gallery.GetPopup(), "htmleditor-ribbon-table-gallery")));
    gallery.GetPopup()->close();
    QMenu* colors = Ribbon().GetHighlightColorButton()->GetPopup();
    colors->popup(QPoint(0, 0));
    EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(colors, "htmleditor-ribbon-highlight-colors")));
    colors->close();
}

// Bullets and Numbering with the caret after a picture, a line or a table
// at the end of a bold line, after Ctrl+B switched bold off: the list keeps
// the caret after the element, and the next text is not bold.
TEST_F(EditorRibbonTest, BulletsAndNumberingKeepTheCaretAfterAnElementAndTheTypingFormat)
{
    const struct {
        const char* name;
        const char* line;  // the caret goes after the element e
        const char* end;   // the element's end in the markup
    } elements[] = {
        {"picture", "<b>s24 <img id='e' src='x.png' alt='x'></b>", "<img"},
        {"line", "<b>s24 <hr id='e'></b>", "<hr"},
        {"table", "<b>s24 </b><table id='e' border='1'><tbody><tr><td><b>c</b></td></tr></tbody></table>", "</table>"},
    };
    Start({});
    for (const int command : {Cmd::Bullets, Cmd::Numbering}) {
        for (const auto& element : elements) {
            SCOPED_TRACE(testing::Message() << command << ", " << element.name);
            Engine().LoadHtml(
                QStringLiteral("<html><body><div id='p'>%1</div></body></html>").arg(QString::fromLatin1(element.line)),
                QString());
            Select("e", SelectMode::CaretAfter);
            ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
            // Bold is switched on first where the line is not bold.
            if (!(Engine().QueryCommandStatus(Html::Command::Bold) & Html::kCommandLatched))
                Run(Cmd::Bold);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_B, Qt::ControlModifier);
            ASSERT_TRUE(WaitFor([this] { return !(Engine().QueryCommandStatus(Html::Command::Bold) & Html::kCommandLatched); }));
            Click(command);
            ASSERT_TRUE(WaitFor([&] { return BodyHtml().contains(command == Cmd::Bullets ? "<ul>" : "<ol>"); }))
                << BodyHtml().toStdString();
            QTest::keyClicks(QApplication::focusWidget(), "M24");
            ASSERT_TRUE(WaitFor([this] { return BodyHtml().contains("M24"); })) << BodyHtml().toStdString();
            const QString html = BodyHtml();
            EXPECT_GT(html.indexOf("M24"), html.lastIndexOf(QString::fromLatin1(element.end))) << html.toStdString();
            EXPECT_EQ(PageScript(Engine(), QStringLiteral(
                                               "(function () { const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);"
                                               " for (let text = walker.nextNode(); text; text = walker.nextNode())"
                                               "   if (text.data.includes('M24')) return getComputedStyle(text.parentElement).fontWeight;"
                                               " return ''; })()"))
                          .toString(),
                      "400")
                << html.toStdString();
        }
    }
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace EditorTest

#include <QRegularExpression>

namespace EditorTest {
namespace {

// By keys alone each colour palette gives its colour to what is typed next
// (arrows, Return or Space, an entry's access key) or closes by Escape; the
// keys then go back to the page. Typing and Ctrl+S that come while it is
// open close it and reach the page too: Ctrl+S saves everything typed.
TEST_F(EditorRibbonTest, ColourPalettesWorkByKeysAndLoseNoTyping)
{
    using K = Qt::Key;
    struct Case {
        const char* name;
        int command;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> keys;  // in the open palette
        const char* text;    // the paragraph's text once saved
        const char* colour;  // in the saved paragraph; none: no colour at all
        bool saves = false;  // the keys in the palette save the page
    };
    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Case cases[] = {
        {"text colour: Right, Right, Return",
         Cmd::FontColor,
         {{K::Key_Right, none}, {K::Key_Right, none}, {K::Key_Return, none}},
         "Helloabxy",
         "color=\"#808080\""},
        {"text colour: Down, Down, Right, Space",
         Cmd::FontColor,
         {{K::Key_Down, none}, {K::Key_Down, none}, {K::Key_Right, none}, {K::Key_Space, none}},
         "Helloabxy",
         "color=\"#008000\""},
        {"highlight: Down past the palette to No Color, Return",
         Cmd::HighlightColor,
         {{K::Key_Down, none}, {K::Key_Down, none}, {K::Key_Down, none}, {K::Key_Down, none}, {K::Key_Return, none}},
         "Helloabxy",
         nullptr},
        {"highlight: N for No Color", Cmd::HighlightColor, {{K::Key_N, none}}, "Helloabxy", nullptr},
        {"text colour: Escape", Cmd::FontColor, {{K::Key_Right, none}, {K::Key_Escape, none}}, "Helloabxy", nullptr},
        {"text colour: a letter typed while open", Cmd::FontColor, {{K::Key_Right, none}, {K::Key_C, none}},
         "Helloabcxy", nullptr},
        {"highlight: Ctrl+S while open", Cmd::HighlightColor, {{K::Key_Down, none}, {K::Key_S, Qt::ControlModifier}},
         "Helloabxy", nullptr, true},
    };
    const QString page = QStringLiteral("<p id='p'>Hello</p>");
    OpenPair(page, "");
    const auto ParagraphSaved = [this] {
        const QString saved = FromUtf16File(ReadBytes(Path("f.html")));
        const qsizetype start = saved.indexOf("<p id=\"p\">");
        return saved.mid(start, saved.indexOf("</p>", start) - start);
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine().LoadHtml(page, QString());
        Select("p", SelectMode::CaretEnd);
        ActivateFrame();
        ASSERT_TRUE(TypedIntoThePage("ab")) << BodyHtml().toStdString();
        auto* colours = dynamic_cast<Ribbon::CRibbonColorButton*>(Ribbon().FindElement(c.command));
        ASSERT_NE(colours, nullptr);
        colours->GetPopup()->popup(colours->mapToGlobal(QPoint(0, colours->height())));
        for (const auto& [key, modifiers] : c.keys)
            QTest::keyClick(colours->GetPopup(), key, modifiers);
        EXPECT_TRUE(WaitFor([&] { return !colours->GetPopup()->isVisible(); }));
        if (c.saves) {
            EXPECT_TRUE(WaitFor([this] { return !Doc().IsModified(); }));
            EXPECT_TRUE(ParagraphSaved().contains("Helloab")) << ParagraphSaved().toStdString();
        }
        ActivateFrame();
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClicks(QApplication::focusWidget(), "xy");
        EXPECT_TRUE(WaitFor([this] { return BodyHtml().contains("xy"); })) << BodyHtml().toStdString();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([this] { return !Doc().IsModified(); }));
        const QString paragraph = ParagraphSaved();
        EXPECT_EQ(QString(paragraph).remove(QRegularExpression("<[^>]*>")), QString::fromUtf8(c.text))
            << paragraph.toStdString();
        if (c.colour) {
            EXPECT_TRUE(paragraph.contains(c.colour)) << paragraph.toStdString();
        } else {
            EXPECT_FALSE(paragraph.contains("color")) << paragraph.toStdString();
        }
    }
    EXPECT_TRUE(Errors().empty());
}

// "No Color" and "Stop Highlighting", by mouse and by keys, take the
// highlight off the selected text, or off what is typed next at a caret at
// its end; the saved paragraph holds no background colour there.
TEST_F(EditorRibbonTest, NoColorAndStopHighlightingTakeTheHighlightAway)
{
    enum class Way { NoColorClicked, NoColorKey, StopClicked, StopKey };
    struct Case {
        const char* name;
        Way way;
        SelectMode at;      // on the paragraph; at a caret "xy" is typed next
        const char* saved;  // the paragraph's markup once saved
    };
    const char* const highlighted = "<span style=\"background-color: rgb(255, 255, 0);\">Hello world</span>";
    const QString typedAfter = QString::fromUtf8(highlighted) + "xy";
    const Case cases[] = {
        {"No Color clicked on the selection", Way::NoColorClicked, SelectMode::Contents, "Hello world"},
        {"N in the palette on the selection", Way::NoColorKey, SelectMode::Contents, "Hello world"},
        {"Stop Highlighting clicked on the selection", Way::StopClicked, SelectMode::Contents, "Hello world"},
        {"S in the palette on the selection", Way::StopKey, SelectMode::Contents, "Hello world"},
        {"No Color clicked at the caret", Way::NoColorClicked, SelectMode::CaretEnd, nullptr},
        {"S in the palette at the caret", Way::StopKey, SelectMode::CaretEnd, nullptr},
    };
    const QString page = QStringLiteral("<p id=\"p\">%1</p>").arg(QString::fromUtf8(highlighted));
    OpenPair(page, "");
    Ribbon::CRibbonColorButton& colours = *Ribbon().GetHighlightColorButton();
    QMenu& palette = *colours.GetPopup();
    QAction* stop = nullptr;
    for (QAction* item : palette.actions())
        if (item->text() == "&Stop Highlighting")
            stop = item;
    ASSERT_NE(stop, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine().LoadHtml(page, QString());
        QFile::remove(Path("f.html"));  // what the case saves, not the case before
        Select("p", c.at);
        ActivateFrame();
        Frame().UpdateCommandUI();
        palette.popup(colours.mapToGlobal(QPoint(0, colours.height())));
        ASSERT_TRUE(WaitFor([&] { return palette.isVisible(); }));
        switch (c.way) {
        case Way::NoColorClicked: palette.findChild<QToolButton*>("automatic")->click(); break;
        case Way::NoColorKey: QTest::keyClick(&palette, Qt::Key_N); break;
        case Way::StopClicked: QTest::mouseClick(&palette, Qt::LeftButton, {}, palette.actionGeometry(stop).center()); break;
        case Way::StopKey: QTest::keyClick(&palette, Qt::Key_S); break;
        }
        EXPECT_TRUE(WaitFor([&] { return !palette.isVisible(); }));
        ActivateFrame();
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
        if (c.at != SelectMode::Contents) {
            QTest::keyClicks(QApplication::focusWidget(), "xy");
            EXPECT_TRUE(WaitFor([this] { return BodyHtml().contains("xy"); })) << BodyHtml().toStdString();
        }
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(WaitFor([this] { return !Doc().IsModified(); }));
        const QString saved = FromUtf16File(ReadBytes(Path("f.html")));
        const qsizetype start = saved.indexOf("<p id=\"p\">") + 10;
        EXPECT_EQ(saved.mid(start, saved.indexOf("</p>", start) - start), c.saved ? QString::fromUtf8(c.saved) : typedAfter);
    }
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace EditorTest
