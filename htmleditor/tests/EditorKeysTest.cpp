// The keys of a desktop editor: each runs its window command, in the
// designer and in the text views, and only where the command may run.
#include <QApplication>
#include <QMenu>
#include <QTest>
#include <QTextCursor>
#include <QTimer>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "htmleditor/CContextMenuManager.h"
#include "htmleditor/CommandIds.h"
#include "htmleditor/tests/support/EditorFixture.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvMnemonics.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace EditorTest {
namespace {

class EditorKeysTest : public EditorFixture {
protected:
    // The commands the keys ran, in place of what they do.
    std::vector<int> m_ran;

    void RecordCommands(const std::vector<int>& ids)
    {
        for (int id : ids)
            Frame().Commands().Add(id, [this, id] { m_ran.push_back(id); });
    }

    // The key as a person presses it: to the widget with the focus.
    void Press(Qt::Key key, Qt::KeyboardModifiers modifiers)
    {
        QWidget* target = QApplication::focusWidget();
        ASSERT_NE(target, nullptr);
        QTest::keyClick(target, key, modifiers);
        QTest::qWait(50);
    }

    // Where the window system sends a key typed now: to the open menu, else
    // to the widget with the focus.
    static void Type(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QWidget* popup = QApplication::activePopupWidget();
        QTest::keyClick(popup ? popup : QApplication::focusWidget(), key, modifiers);
    }

    // Letters typed one after the other, at once.
    static void TypeText(const char* text)
    {
        for (const char* letter = text; *letter; ++letter) {
            QWidget* popup = QApplication::activePopupWidget();
            QTest::keyClick(popup ? popup : QApplication::focusWidget(), *letter);
        }
    }

    // The access key of the item of `menu` captioned `caption`.
    static char AccessKey(const QMenu& menu, const char* caption)
    {
        for (const QAction* action : menu.actions())
            if (QString(action->text()).remove(QLatin1Char('&')) == QLatin1String(caption))
                return KvMnemonicOf(action->text()).toLower().toLatin1();
        ADD_FAILURE() << "no item " << caption;
        return 0;
    }

    // The page spends `ms` on each key it takes, as a slow machine does.
    void SlowDownKeysOnThePage(int ms)
    {
        auto* view = dynamic_cast<QWebEngineView*>(&Engine());
        ASSERT_NE(view, nullptr);
        view->page()->runJavaScript(QStringLiteral("document.addEventListener('keydown', () => {"
                                                   "  for (const end = Date.now() + %1; Date.now() < end;) {}"
                                                   "}, true);")
                                        .arg(ms),
                                    QWebEngineScript::ApplicationWorld);
    }

    void FocusPage()
    {
        Designer().GetEngineWidget()->setFocus();
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
    }

    // Letters of the round's own typed at once into a page just opened (a
    // page slow with every key when `slowPage`); returns them.
    QString TypeIntoANewPage(int round, bool slowPage)
    {
        OpenPair("<p id='p'>Hello</p>", "plain");
        FocusPage();
        if (slowPage)
            SlowDownKeysOnThePage(150);
        const QString letters = QStringLiteral("xq%1z").arg(round);
        TypeText(letters.toLatin1().constData());
        return letters;
    }
};

TEST_F(EditorKeysTest, EachKeyRunsItsCommandInEveryView)
{
    struct Key {
        Qt::Key key;
        int command;
        bool designerOnly;
    };
    const Key keys[] = {
        {Qt::Key_S, Cmd::Save, false},      {Qt::Key_Z, Cmd::Undo, false},    {Qt::Key_Y, Cmd::Redo, false},
        {Qt::Key_X, Cmd::Cut, false},       {Qt::Key_C, Cmd::Copy, false},    {Qt::Key_V, Cmd::Paste, false},
        {Qt::Key_B, Cmd::Bold, true},       {Qt::Key_I, Cmd::Italic, true},   {Qt::Key_U, Cmd::Underline, true},
    };
    OpenPair("<p id='p'>Hello</p>", "plain");
    // Something to undo and to redo in the designer.
    Select("p", Html::SelectMode::Contents);
    Run(Cmd::Bold);
    Run(Cmd::Italic);
    Run(Cmd::Undo);
    std::vector<int> ids;
    for (const Key& key : keys)
        ids.push_back(key.command);
    RecordCommands(ids);
    // Save runs only for a changed pair.
    Doc().SetModifiedFlag(true);

    for (const int view : {Cmd::ViewDesigner, Cmd::ViewSource, Cmd::ViewPlainText}) {
        Run(view);
        if (view == Cmd::ViewDesigner) {
            Select("p", Html::SelectMode::Contents);
            Designer().GetEngineWidget()->setFocus();
        }
        ASSERT_TRUE(WaitFor([this] {
            QWidget* focus = QApplication::focusWidget();
            return focus && Frame().GetActiveView()->isAncestorOf(focus);
        })) << "view " << view;
        for (const Key& key : keys) {
            m_ran.clear();
            Press(key.key, Qt::ControlModifier);
            const bool runs = view == Cmd::ViewDesigner || !key.designerOnly;
            EXPECT_EQ(m_ran, runs ? std::vector<int>{key.command} : std::vector<int>{})
                << "view " << view << ", key of command " << key.command;
        }
    }
}

TEST_F(EditorKeysTest, CtrlSSavesWhatWasJustTyped)
{
    OpenPair("<p id='p'>Hello</p>", "plain");
    Run(Cmd::ViewPlainText);
    Text().setFocus();
    // No time for the window to refresh its commands between the keys.
    QTest::keyClick(&Text(), Qt::Key_X);
    QTest::keyClick(&Text(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_EQ(FromUtf16File(ReadBytes(Path("f.txt"))), "xplain");
    EXPECT_FALSE(Doc().IsModified());
}

// The page takes keys after they are sent: Ctrl+S right after letters
// waits for them, so Save is enabled and the file holds them (a page just
// opened is the slowest to take them; the last rounds' page is slow with
// every key).
TEST_F(EditorKeysTest, CtrlSInTheDesignerSavesWhatWasJustTyped)
{
    for (int round = 0; round < 6; ++round) {
        const QString letters = TypeIntoANewPage(round, round >= 4);
        Type(Qt::Key_S, Qt::ControlModifier);
        EXPECT_TRUE(FromUtf16File(ReadBytes(Path("f.html"))).contains(letters)) << letters.toStdString();
        EXPECT_FALSE(Doc().IsModified());
    }
}

// Closing the window right after letters were typed asks about them, also
// on a page slow to take keys: Cancel keeps the window and the letters.
TEST_F(EditorKeysTest, ClosingRightAfterTypingAsksAboutWhatWasTyped)
{
    for (int round = 0; round < 4; ++round) {
        const QString letters = TypeIntoANewPage(round, round >= 2);
        KvTestUi().boxes.clear();
        KvTestUi().answers = {IDCANCEL};
        EXPECT_FALSE(Frame().close()) << letters.toStdString();
        EXPECT_EQ(KvTestUi().boxes.size(), 1u) << letters.toStdString() << ": no question";
        EXPECT_TRUE(BodyHtml().contains(letters)) << letters.toStdString();
    }
}

// Ctrl+S in the source view saves its edit and leaves the user there, with
// the edit still to undo; Ctrl+Z after each conversion brings back what
// was there.
TEST_F(EditorKeysTest, SavingKeepsTheViewAndConversionsAreUndone)
{
    OpenPair("<p id='p'>Hello</p>", "typed");

    Run(Cmd::ViewSource);
    QTextCursor cursor = Source().textCursor();
    cursor.setPosition(static_cast<int>(TextOf(Source()).indexOf("Hello") + 5));
    Source().setTextCursor(cursor);
    ASSERT_TRUE(WaitFor([this] { return QApplication::focusWidget() == &Source(); }));
    Press(Qt::Key_Exclam, Qt::NoModifier);
    Press(Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(FromUtf16File(ReadBytes(Path("f.html"))).contains("Hello!</p>"));
    EXPECT_EQ(Frame().GetViewMode(), Cmd::ViewSource);
    EXPECT_EQ(QApplication::focusWidget(), &Source());
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(TextOf(Source()).contains("Hello</p>")) << TextOf(Source()).toStdString();

    Run(Cmd::ViewDesigner);
    Run(Cmd::ConvertHtmlToText);
    EXPECT_EQ(TextOf(Text()), "Hello");
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(TextOf(Text()), "typed");

    Text().setPlainText("a\nb");
    Run(Cmd::ConvertTextToHtml);
    EXPECT_EQ(Frame().GetViewMode(), Cmd::ViewDesigner);
    EXPECT_EQ(BodyHtml(), "a<br>b");
    Press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(BodyHtml(), "<p id=\"p\">Hello</p>");
}

// A window manager may leave the keys with no window of ours once a sheet
// closed: the command makes the window the active one again, so that the
// text typed next and Ctrl+S reach it.
TEST_F(EditorKeysTest, AfterASheetTheWindowHasItsKeysAgain)
{
    OpenPair("<p>Obraz: <img id='i' alt='L' src='x.png'> za obrazem</p>", "");
    Select("i", Html::SelectMode::Control);
    QWidget elsewhere;
    elsewhere.show();
    elsewhere.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&elsewhere, 60000));
    AnswerSheets({{{{0, 1042, "https://example.com/logo"}}, {}}});
    Run(Cmd::ImageProperties);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&Frame(), 60000));
    ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
    QTest::keyClicks(QApplication::focusWidget(), "MM");
    ASSERT_TRUE(WaitFor([this] { return BodyHtml().contains(QLatin1String("MM")); }));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_S, Qt::ControlModifier);
    EXPECT_TRUE(FromUtf16File(ReadBytes(Path("f.html"))).contains(QLatin1String("</a>MM za obrazem")));
}

// Shift+F10 and the menu key open the menu of the selected picture on a
// long page, also while the engine is still busy with an earlier call; the
// access key typed at once chooses the menu's item and never reaches the
// page, where it would replace the picture.
TEST_F(EditorKeysTest, MenuKeyOnALongPageOpensTheMenuForTheKeyTypedNext)
{
    OpenPair(QStringLiteral("<p>Logo <a href='https://example.com/'><img id='i' alt='L' src='x.png'></a> firmy</p>"
                            "<table border='1'><tbody>%1</tbody></table>")
                 .arg(TableRows(0, 399)),
             "");
    struct Case {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        bool busy;    // typed while the engine answers another call
        bool byKeys;  // the picture selected by keys typed at once before
    };
    const Case cases[] = {
        {Qt::Key_F10, Qt::ShiftModifier, false, false},
        {Qt::Key_F10, Qt::ShiftModifier, true, false},
        {Qt::Key_Menu, Qt::NoModifier, true, false},
        {Qt::Key_F10, Qt::ShiftModifier, false, true},
        {Qt::Key_Menu, Qt::NoModifier, true, true},
    };
    // The menu is the one of where the keys typed before it left the caret,
    // also when the page is slow to take them.
    SlowDownKeysOnThePage(60);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.key << (c.busy ? " busy" : " idle") << (c.byKeys ? " by keys" : ""));
        if (!c.byKeys)
            Select("i", Html::SelectMode::Control);
        FocusPage();
        const size_t sheets = SheetTitles().size();
        AnswerSheets({{{}, {}, false}});
        const auto typeAtOnce = [&c] {
            if (c.byKeys) {
                Type(Qt::Key_Home, Qt::ControlModifier);
                for (int letter = 0; letter < 5; ++letter)  // past "Logo "
                    Type(Qt::Key_Right);
                Type(Qt::Key_Right, Qt::ShiftModifier);
            }
            Type(c.key, c.modifiers);
            Type(Qt::Key_I);
        };
        if (c.busy) {
            QTimer::singleShot(0, typeAtOnce);
            Engine().Markup();
        } else {
            typeAtOnce();
        }
        ASSERT_TRUE(WaitFor([&] { return SheetTitles().size() > sheets; })) << BodyHtml().left(300).toStdString();
        EXPECT_EQ(SheetTitles().back(), "Picture Properties");
        EXPECT_EQ(App().GetContextMenuManager().GetLastShown(), Menu::Picture);
        EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
        EXPECT_TRUE(BodyHtml().startsWith("<p>Logo <a href=\"https://example.com/\"><img id=\"i\" alt=\"L\" "
                                          "src=\"x.png\"></a> firmy</p>"))
            << BodyHtml().left(300).toStdString();
    }
    EXPECT_TRUE(Errors().empty());
}

// After a menu closed with Escape, Shift+F10 in a table cell opens the
// cell's menu again, at the cell, every time; the caret stays in the cell.
TEST_F(EditorKeysTest, CellMenuByKeyOpensAtTheCaretEveryTime)
{
    QString lines;
    for (int line = 1; line <= 10; ++line)
        lines += QStringLiteral("<p>Linia %1</p>").arg(line);
    OpenPair(lines + "<table border='1'><tbody><tr><td>A</td><td id='b'>B</td></tr></tbody></table><p>po</p>", "");
    Select("b", Html::SelectMode::CaretEnd);
    FocusPage();
    QWidget* page = Designer().GetEngineWidget();
    for (int time = 1; time <= 4; ++time) {
        SCOPED_TRACE(time);
        Type(Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        EXPECT_EQ(App().GetContextMenuManager().GetLastShown(), Menu::TableCell);
        // Below the ten lines above the table, not at the page's first line.
        const QPoint shown = page->mapFromGlobal(QApplication::activePopupWidget()->pos());
        EXPECT_GT(shown.y(), 120);
        EXPECT_LT(shown.y(), page->height());
        Type(Qt::Key_Escape);
        ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() == nullptr; }));
        ActivateFrame();  // as the window manager does once the popup closed
    }
    Type(Qt::Key_X);
    EXPECT_TRUE(WaitFor([this] { return BodyHtml().contains(QLatin1String(">Bx</td>")); })) << BodyHtml().toStdString();
}

// Row Span in the bottom row and Column Span at the end of a row have
// nothing to merge: chosen from the cell's menu by keys, they leave the
// table as it was, and the keys typed at once go on at the caret.
TEST_F(EditorKeysTest, SpansWithNothingToMergeLeaveTheCaretAndTheKeys)
{
    const QString table = QStringLiteral(
        "<p>Tabela</p><table border=\"1\"><tbody><tr><td>A1</td><td id=\"a2\">A2</td></tr>"
        "<tr><td id=\"b1\">B1</td><td>B2</td></tr></tbody></table><p>po</p>");
    OpenPair(table, "");
    const std::pair<const char*, const char*> cases[] = {{"b1", "Row Span"}, {"a2", "Column Span"}};
    for (const auto& [cell, item] : cases) {
        SCOPED_TRACE(item);
        Engine().LoadHtml(table, Path("f.html"));
        Select(cell, Html::SelectMode::CaretEnd);
        FocusPage();
        Type(Qt::Key_F10, Qt::ShiftModifier);
        ASSERT_TRUE(WaitFor([] { return QApplication::activePopupWidget() != nullptr; }));
        const auto* cellMenu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(cellMenu, nullptr);
        QMenu* modify = nullptr;
        for (QAction* action : cellMenu->actions())
            if (action->menu() && QString(action->text()).remove(QLatin1Char('&')) == QLatin1String("Modify"))
                modify = action->menu();
        ASSERT_NE(modify, nullptr);
        const char keys[] = {AccessKey(*cellMenu, "Modify"), AccessKey(*modify, item), 'M', 'M', 0};
        TypeText(keys);
        const QString typed = QString::fromLatin1(">%1MM</td>").arg(QString::fromLatin1(cell).toUpper());
        EXPECT_TRUE(WaitFor([&] { return BodyHtml().contains(typed); })) << BodyHtml().toStdString();
        EXPECT_EQ(BodyHtml().replace(QLatin1String("MM"), QString()), table);
    }
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace EditorTest
