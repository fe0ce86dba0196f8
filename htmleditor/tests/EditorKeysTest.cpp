// The keys of a desktop editor: each runs its window command, in the
// designer and in the text views, and only where the command may run.
#include <QApplication>
#include <QTest>
#include <QTextCursor>

#include "htmleditor/CommandIds.h"
#include "htmleditor/tests/support/EditorFixture.h"
#include "libraries/kvui/KvCommandTable.h"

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

}  // namespace
}  // namespace EditorTest
