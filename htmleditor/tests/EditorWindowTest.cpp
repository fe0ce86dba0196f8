// The editor's window on Qt WebEngine: opening the pair, the three views and
// switching between them, the designer's editing commands, the frame's
// commands, enabling, context menus, special characters; pictures of each
// view.
#include <QDir>
#include <QImage>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTest>
#include <QTextCursor>
#include <QUrl>

#include "htmleditor/CommandIds.h"
#include "htmleditor/SpecialCharacterPicker.h"
#include "htmleditor/html/EngineCommands.h"
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"
#include "htmleditor/ribbon/CRibbonContainer.h"
#include "htmleditor/tests/support/EditorFixture.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/WinError.h"

namespace EditorTest {
namespace {

using Html::SelectMode;

// Adds no members; every test below drives the editor through EditorFixture's helpers and gets a
// fresh fixture.
class EditorWindowTest : public EditorFixture {};

// Opening an HTML file and a text file as a pair must leave the document unmodified and Save
// disabled, with the designer as the first view; the first keystroke in the plain-text view is
// what marks it modified.
TEST_F(EditorWindowTest, OpensThePairUnchangedWithTheTitleOfBothFiles)
{
    OpenPair("<p id='p'>Hello</p>", "Best regards\r\nAnna");
    EXPECT_EQ(Frame().windowTitle(), "f.html - f.txt");
    EXPECT_EQ(Frame().GetViewMode(), Cmd::ViewDesigner);
    EXPECT_EQ(Engine().GetText(Engine().ElementById("p"), Html::ElementText::InnerText), "Hello");
    // The text file's CR LF pair is expected back from TextOf as a single CR, so this comparison
    // pins that line-break conversion.
    EXPECT_EQ(TextOf(Text()), "Best regards\rAnna");
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_FALSE(IsEnabled(Cmd::Save)) << "Save is disabled right after opening";
    EXPECT_TRUE(IsChecked(Cmd::ViewDesigner));
    // The scripted UI records message boxes; an empty list means opening raised none.
    EXPECT_TRUE(KvTestUi().boxes.empty());
    // Typing a character does change it.
    Run(Cmd::ViewPlainText);
    // The plain-text view must be the active view first, so that the key QTest sends lands in it
    // and counts as an edit.
    QTest::keyClick(&Text(), Qt::Key_X);
    EXPECT_TRUE(Doc().IsModified());
    EXPECT_TRUE(IsEnabled(Cmd::Save));
}

// Qt WebEngine holds back its answers for seconds after a page loaded in
// a hidden view is first shown: the window shows before the template loads.
TEST_F(EditorWindowTest, TheTemplateLoadsIntoAShownWindow)
{
    // Wraps the real engine only to record, at the moment the template is loaded, whether the
    // top-level window is already visible; the load itself is passed on unchanged.
    struct WatchedEngine : Html::WebEngineHtmlEngine {
        using WebEngineHtmlEngine::WebEngineHtmlEngine;
        void LoadHtml(const QString& html, const QString& baseFile) override
        {
            // window() is the top-level widget that holds the engine, so this reads the frame's
            // visibility and not that of the engine widget alone.
            shownAtLoad = window()->isVisible();
            WebEngineHtmlEngine::LoadHtml(html, baseFile);
        }
        bool shownAtLoad = false;
    };
    WatchedEngine* watched = nullptr;
    WriteBytes(Path("f.html"), "<p>x</p>");
    // Start takes a factory for the designer's engine; the lambda keeps a raw pointer to the
    // instance it creates with the given parent, so the test can inspect it after start-up.
    Start({"-h", Path("f.html")}, [&watched](QWidget* parent) {
        watched = new WatchedEngine(parent);
        return DesignerEngine{watched, watched};
    });
    // A null pointer here means Start never called the factory.
    ASSERT_NE(watched, nullptr);
    EXPECT_TRUE(watched->shownAtLoad);
}

// The window opens whole inside the screen's free area, frame included.
TEST_F(EditorWindowTest, WindowOpensInsideTheScreen)
{
    OpenPair("<p>x</p>", "");
    const QRect area = Frame().screen()->availableGeometry();
    // frameGeometry includes the title bar and borders, so this is stricter than a check on
    // geometry(); on failure the window's position and size and the area's size are printed.
    EXPECT_TRUE(area.contains(Frame().frameGeometry()))
        << Frame().frameGeometry().x() << "," << Frame().frameGeometry().y() << " " << Frame().frameGeometry().width()
        << "x" << Frame().frameGeometry().height() << " on " << area.width() << "x" << area.height();
}

// Checks the command table, the fixed placeholder texts, the order of the designer's
// editing-command map and the shape of every context menu.
TEST_F(EditorWindowTest, WindowKnowsEveryCommandAndContextMenuOfItsParts)
{
    OpenPair("<p>x</p>", "");
    // Has reports only that an id is registered, not whether it is enabled.
    for (int id : {Cmd::ViewDesigner, Cmd::ViewSource, Cmd::ViewPlainText, Cmd::FontSize, Cmd::FontName,
                   Cmd::HighlightColor, Cmd::FontColor, Cmd::PersonalisationFields, Cmd::StopHighlighting,
                   Cmd::RemoveTextTag, Cmd::ConvertHtmlToText, Cmd::ConvertTextToHtml, Cmd::Save, Cmd::AutoSave,
                   Cmd::GrowFont, Cmd::ShrinkFont, Cmd::SpecialCharacter, Cmd::Undo, Cmd::Redo, Cmd::Copy, Cmd::Cut,
                   Cmd::Paste, Cmd::HorizontalLine, Cmd::Bold, Cmd::Italic, Cmd::Underline, Cmd::Strikethrough,
                   Cmd::ClearFormatting, Cmd::IncreaseIndent, Cmd::DecreaseIndent, Cmd::AlignLeft,
                   Cmd::AlignRight, Cmd::Center, Cmd::Justify, Cmd::Bullets, Cmd::Numbering})
        EXPECT_TRUE(Frame().Commands().Has(id)) << id;
    // The placeholder ids form one contiguous range, and each id in it must be registered.
    for (int id = Cmd::FirstPlaceholder; id <= Cmd::LastPlaceholder; ++id)
        EXPECT_TRUE(Frame().Commands().Has(id)) << id;
    // Each placeholder id has a fixed bracketed text; 2000 is the first of them, and Run(2000)
    // further down inserts this same text.
    EXPECT_EQ(CMainFrame::PlaceholderText(2000), "[first name]");
    EXPECT_EQ(CMainFrame::PlaceholderText(2015), "[p.o. box]");
    EXPECT_EQ(CMainFrame::PlaceholderText(2021), "[web page]");
    EXPECT_EQ(CMainFrame::PlaceholderText(2036), "[exchattr15]");
    // The editing command map, in its order.
    const std::vector<std::pair<int, int>> map{{119, 43},  {120, 29},  {106, 15},    {105, 16},    {104, 26},
                                               {112, 2150}, {32786, 52}, {32793, 56},  {32799, 63},  {32795, 91},
                                               {330, 2230}, {32926, 2186}, {32920, 2187}, {32915, 59}, {32916, 60},
                                               {32919, 57}, {32927, 50},  {32918, 2185}, {32939, 2184}};
    // The size is asserted first so that the indexed loop below cannot read past the end of the
    // table if its length changes.
    ASSERT_EQ(CKvHtmlEditorView::EditingCommands().size(), map.size());
    for (size_t i = 0; i < map.size(); ++i) {
        // Each pair is a frame command id followed by the engine command id it is sent as, and it
        // is compared by position, so the order of the table matters as well as its contents.
        EXPECT_EQ(CKvHtmlEditorView::EditingCommands()[i].command, map[i].first);
        EXPECT_EQ(CKvHtmlEditorView::EditingCommands()[i].engineCommand, map[i].second);
    }
    // Two names share id 119, so GetMenus is compared as an ordered list of pairs rather than as a
    // map.
    const std::vector<std::pair<QString, int>> menus{{" ", 119},
                                                      {"Table Properties", 312},
                                                      {"Image Properties", 125},
                                                      {"Cell Properties", 313},
                                                      {"Popup edit", 119},
                                                      {"Hyperlink Properties", 322}};
    EXPECT_EQ(App().GetContextMenuManager().GetMenus(), menus);
    // Each context menu with its commands.
    const std::vector<std::pair<int, std::vector<int>>> items{
        {119, {105, 106, 104}},
        {125, {105, 106, 104, 32849}},
        {322, {105, 106, 104, 32850}},
        {312, {105, 106, 104, 32885, 32886, 32887, 32888, 32892, 32776}},
        {313, {105, 106, 104, 32885, 32886, 32887, 32888, 32898, 32899, 32892, 32889, 32890, 32895, 32907, 32908,
               32906, 32780, 32776}}};
    for (const auto& [menu, commands] : items) {
        QMenu* popup = App().GetContextMenuManager().GetPopup(menu);
        ASSERT_NE(popup, nullptr) << menu;
        std::vector<int> found;
        // Flattens a menu in order: submenus are entered, separators are skipped, and every other
        // action contributes the command id stored in its data(). It is a std::function so that
        // the lambda can call itself through the captured reference.
        std::function<void(QMenu*)> walk = [&](QMenu* m) {
            for (QAction* action : m->actions()) {
                if (action->menu())
                    walk(action->menu());
                else if (!action->isSeparator())
                    found.push_back(action->data().toInt());
            }
        };
        walk(popup);
        EXPECT_EQ(found, commands) << menu;
    }
}

// Edits must carry across a switch between the designer and the source view in both directions,
// without marking a document modified when nothing was edited; the plain text stays apart from
// both.
TEST_F(EditorWindowTest, SwitchingViewsKeepsEditsBothWays)
{
    OpenPair("<p id='p'>Hello</p>", "plain");
    // Designer -> source -> designer without edits leaves the document alone.
    ASSERT_TRUE(Run(Cmd::ViewSource));
    EXPECT_TRUE(IsChecked(Cmd::ViewSource));
    // The source view shows the serialised DOM, which writes attributes with double quotes, so the
    // single-quoted id of the input appears as id="p".
    EXPECT_TRUE(TextOf(Source()).contains("<p id=\"p\">Hello</p>"));
    EXPECT_FALSE(Doc().IsModified()) << "the copy into the source view is no edit";
    Run(Cmd::ViewDesigner);
    EXPECT_EQ(Engine().GetText(Engine().ElementById("p"), Html::ElementText::InnerText), "Hello");
    EXPECT_FALSE(Doc().IsModified());

    // An edit in the designer is in the source view.
    Select("p", SelectMode::Contents);
    Run(Cmd::Bold);
    Run(Cmd::ViewSource);
    EXPECT_TRUE(TextOf(Source()).contains("<b>Hello</b>")) << TextOf(Source()).toStdString();

    // An edit in the source view is in the designer.
    QString source = TextOf(Source());
    source.replace("Hello", "Good <i id='i'>bye</i>");
    // setPlainText counts as typing: the document is marked modified at once, before the view
    // switches back.
    Source().setPlainText(source);
    EXPECT_TRUE(Doc().IsModified()) << "typing in the source view";
    // Switching back loads the edited source into the designer, which is why the new element can
    // be found by its id.
    Run(Cmd::ViewDesigner);
    EXPECT_EQ(Engine().GetText(Engine().ElementById("i"), Html::ElementText::InnerText), "bye");
    EXPECT_TRUE(Doc().IsModified()) << "the designer's edits stay counted";
    // The plain text is its own.
    Run(Cmd::ViewPlainText);
    EXPECT_EQ(TextOf(Text()), "plain");
    EXPECT_TRUE(IsChecked(Cmd::ViewPlainText));
    EXPECT_FALSE(IsChecked(Cmd::ViewDesigner));
}

// A relative picture address resolves against the template's folder when a template is open, and
// against the program's folder when none is.
TEST_F(EditorWindowTest, RelativePicturesResolveAgainstTheTemplateOrTheProgram)
{
    // Each call replaces the page with one holding a relative src, returns to the designer and
    // reads the resolved absolute URL, so the base in effect is what gets compared.
    const auto pictureUrl = [this] {
        Run(Cmd::ViewSource);
        Source().setPlainText("<html><body><img id='img' src='logo.png'></body></html>");
        Run(Cmd::ViewDesigner);
        return Engine().GetUrl(Engine().ElementById("img"), "src");
    };
    OpenPair("<p>x</p>", "");
    EXPECT_EQ(pictureUrl(), QUrl::fromLocalFile(Path("logo.png")).toString());
    // Start with no arguments opens no template, so the base falls back to the program's
    // directory.
    Start({});
    EXPECT_EQ(pictureUrl(), QUrl::fromLocalFile(QCoreApplication::applicationDirPath() + "/logo.png").toString());
}

// Templates made by the wizard start new: a picture put into one shows at
// once, from an address relative to the file the template will be saved as
// or from its own absolute path.
TEST_F(EditorWindowTest, PicturesOfANewTemplateShowAtOnce)
{
    // A uniformly red picture, so that the grab below can find it by colour alone.
    QImage red(48, 48, QImage::Format_RGB32);
    red.fill(Qt::red);
    // mkpath creates both new and new/pictures in one call.
    ASSERT_TRUE(QDir().mkpath(Path("new/pictures")));
    ASSERT_TRUE(red.save(Path("new/logo.png")));
    ASSERT_TRUE(red.save(Path("new/pictures/stamp.png")));
    // Samples every second pixel in each direction of a grab of the designer and stops at the
    // first strongly red one (red above 200, green and blue below 60); a 48 by 48 picture cannot
    // fall between the samples.
    const auto showsRed = [this] {
        const QImage shown = Designer().grab().toImage();
        for (int y = 0; y < shown.height(); y += 2)
            for (int x = 0; x < shown.width(); x += 2) {
                const QColor pixel = shown.pixelColor(x, y);
                if (pixel.red() > 200 && pixel.green() < 60 && pixel.blue() < 60)
                    return true;
            }
        return false;
    };
    // One source is relative to new/f.html; the other is the absolute path, narrowed by
    // AnsiFromQString because the scripted answer below takes a C string.
    const std::string sources[] = {"logo.png", AnsiFromQString(Path("new/pictures/stamp.png")).GetString()};
    for (const std::string& source : sources) {
        SCOPED_TRACE(source);
        // Nothing is written under new/ before Start, so the editor opens a template that has no
        // saved file yet, and the relative address can only resolve against the name it will be
        // saved as.
        Start({"-h", Path("new/f.html"), "-t", Path("new/f.txt")});
        Engine().Select(Engine().Body(), SelectMode::CaretEnd);
        // OnSelectionChanged makes the frame re-read the caret just placed at the end of the body,
        // so Insert Picture works from that position.
        Frame().OnSelectionChanged();
        // The sheet's answers are queued before Run because the sheet opens and is answered inside
        // Run; control 1022 receives the source text.
        AnswerSheets({{{{0, 1022, source.c_str()}}, {{0, 1017}}}});
        Run(Cmd::InsertPicture);
        ASSERT_TRUE(Errors().empty()) << Errors()[0].second.toStdString();
        // The picture loads asynchronously, so the grab is polled for up to ten seconds, and on
        // failure the body HTML is printed.
        EXPECT_TRUE(WaitFor(showsRed, 10000)) << BodyHtml().toStdString();
    }
}

// A change made in the designer must stay counted through a round trip via the source view, and
// Save must stay enabled.
TEST_F(EditorWindowTest, DesignerEditsStayCountedAfterARoundTripThroughTheSource)
{
    OpenPair("<p id='p'>Hello</p>", "");
    Select("p", SelectMode::Contents);
    Run(Cmd::Italic);
    EXPECT_TRUE(Doc().IsModified());
    // Leaving and returning reloads the designer from the source view's text.
    Run(Cmd::ViewSource);
    Run(Cmd::ViewDesigner);
    EXPECT_TRUE(Doc().IsModified()) << "reloading the source must not lose the designer's change";
    EXPECT_TRUE(IsEnabled(Cmd::Save));
}

// Each formatting command must be enabled on a selected paragraph and leave its mark in the body
// HTML; check marks, Clear Formatting, Undo and Redo follow.
TEST_F(EditorWindowTest, FormattingCommandsChangeTheDocument)
{
    OpenPair("<p id='p'>Hello</p><p id='q'>World</p>", "");
    struct Case {
        int command;
        const char* element;  // what the command puts around or on the text
    };
    // Alignment cases are matched by the alignment word alone, which may sit in an attribute or a
    // style; "<blockquote" and "<hr" are left open so that attributes may follow.
    const Case cases[] = {{Cmd::Bold, "<b>"},           {Cmd::Italic, "<i>"},
                          {Cmd::Underline, "<u>"},      {Cmd::Strikethrough, "<strike>"},
                          {Cmd::Bullets, "<ul>"},       {Cmd::Numbering, "<ol>"},
                          {Cmd::Center, "center"},      {Cmd::AlignRight, "right"},
                          {Cmd::Justify, "justify"},    {Cmd::IncreaseIndent, "<blockquote"},
                          {Cmd::HorizontalLine, "<hr"}};
    for (const Case& c : cases) {
        // Each case reloads a fresh paragraph, so markup left by the previous command cannot
        // satisfy the next check.
        Engine().LoadHtml("<p id='p'>Hello</p>", QString());
        Select("p", SelectMode::Contents);
        // Enabling is checked with the selection already in place, since it depends on the
        // selection.
        EXPECT_TRUE(IsEnabled(c.command)) << c.command;
        Run(c.command);
        EXPECT_TRUE(BodyHtml().contains(c.element)) << c.command << ": " << BodyHtml().toStdString();
    }
    // Check marks follow the selection.
    Engine().LoadHtml("<p><b id='b'>bold</b> <span id='n'>plain</span></p>", QString());
    Select("b", SelectMode::Contents);
    EXPECT_TRUE(IsChecked(Cmd::Bold));
    Select("n", SelectMode::Contents);
    EXPECT_FALSE(IsChecked(Cmd::Bold));
    // Clear Formatting takes the bold away; Undo puts it back.
    Select("b", SelectMode::Contents);
    Run(Cmd::ClearFormatting);
    EXPECT_FALSE(BodyHtml().contains("<b")) << BodyHtml().toStdString();
    // Undo and Redo step through the engine's history of the Clear Formatting edit.
    Run(Cmd::Undo);
    EXPECT_TRUE(BodyHtml().contains("<b")) << BodyHtml().toStdString();
    Run(Cmd::Redo);
    EXPECT_FALSE(BodyHtml().contains("<b")) << BodyHtml().toStdString();
}

// Grow and Shrink change the HTML font size one step at a time and clamp it to the range 1 to 7.
TEST_F(EditorWindowTest, GrowAndShrinkFontStayWithinOneToSeven)
{
    OpenPair("<p><font id='f' size='3'>x</font></p>", "");
    // Reads the size the designer reports for the selection; value stays 0 if the query writes
    // nothing.
    const auto size = [this] {
        int value = 0;
        Designer().QueryIntValue(Html::kCommandSupported, Html::Command::FontSize, value);
        return value;
    };
    Select("f", SelectMode::Contents);
    // From size 3, one step gives 4.
    Run(Cmd::GrowFont);
    EXPECT_EQ(size(), 4);
    // Five more steps would reach 9 without a bound; the size must stop at 7.
    for (int i = 0; i < 5; ++i)
        Run(Cmd::GrowFont);
    EXPECT_EQ(size(), 7);
    // Eight steps down from 7 would pass below 0; the size must stop at 1.
    for (int i = 0; i < 8; ++i)
        Run(Cmd::ShrinkFont);
    EXPECT_EQ(size(), 1);
}

// The ribbon's font controls, as the main window sees them.
struct FakeFontControls : Ribbon::IFontControls {
    QString GetFontName() const override { return name; }
    void SelectFontName(const QString& value) override { name = value; }
    QString GetFontSizeText() const override { return size; }
    void SelectFontSize(const QString& value) override { size = value; }
    int GetTextColor() const override { return text; }
    void SetTextColor(int value) override { text = value; }
    int GetHighlightColor() const override { return highlight; }
    void SetHighlightColor(int value) override { highlight = value; }
    // The starting values differ from those of the font element the test selects, so matching
    // values afterwards show that the frame wrote them. Colours are kept as 0xRRGGBB: 0x0000FF
    // comes out as #0000ff in the HTML.
    QString name = "Verdana";
    QString size = "2";
    int text = 0xFF0000;
    int highlight = 0xFFFFFF;
};

// Selecting formatted text pushes its face, size and colour into the font controls; running the
// font commands reads the controls and applies their values to the selection.
TEST_F(EditorWindowTest, FontControlsGoToTheDesignerAndFollowItsSelection)
{
    OpenPair("<p id='p'>Hello</p><p><font id='f' face='Courier New' size='5' color='#00ff00'>x</font></p>", "");
    FakeFontControls fonts;
    Frame().SetRibbon(nullptr, &fonts);
    Select("f", SelectMode::Contents);
    EXPECT_EQ(fonts.name, "Courier New");
    EXPECT_EQ(fonts.size, "5");
    EXPECT_EQ(fonts.text, 0x00FF00);

    Select("p", SelectMode::Contents);
    // Each command reads its value from the controls when it runs, so the field is set before Run.
    fonts.size = "6";
    Run(Cmd::FontSize);
    fonts.text = 0x0000FF;
    Run(Cmd::FontColor);
    fonts.name = "Arial";
    Run(Cmd::FontName);
    const QString body = BodyHtml();
    EXPECT_TRUE(body.contains("size=\"6\"")) << body.toStdString();
    EXPECT_TRUE(body.contains("#0000ff")) << body.toStdString();
    EXPECT_TRUE(body.contains("Arial")) << body.toStdString();
    // The controls are detached before `fonts` goes out of scope, so the frame keeps no pointer to
    // the destroyed object.
    Frame().SetRibbon(nullptr, nullptr);
}

// Remove Text Tag wraps the selection in {rt} and {/rt} in the plain-text view and in the
// designer, and inserts an empty pair at the caret when nothing is selected.
TEST_F(EditorWindowTest, RemoveTextTagWrapsTheSelectionInEveryView)
{
    OpenPair("<p id='p'>Hello</p>", "xabcx");
    Run(Cmd::ViewPlainText);
    QTextCursor cursor = Text().textCursor();
    // Positions 1 to 4 select "abc" between the two x's.
    cursor.setPosition(1);
    cursor.setPosition(4, QTextCursor::KeepAnchor);
    Text().setTextCursor(cursor);
    Run(Cmd::RemoveTextTag);
    EXPECT_EQ(TextOf(Text()), "x{rt}abc{/rt}x");
    // Afterwards the selection covers the inserted markers along with the text.
    EXPECT_EQ(Text().textCursor().selectedText(), "{rt}abc{/rt}");
    EXPECT_TRUE(Doc().IsModified());
    cursor = Text().textCursor();
    // A position set without KeepAnchor leaves an empty selection at the start.
    cursor.setPosition(0);
    Text().setTextCursor(cursor);
    Run(Cmd::RemoveTextTag);
    EXPECT_EQ(TextOf(Text()), "{rt}{/rt}x{rt}abc{/rt}x") << "nothing selected: an empty block at the caret";

    Run(Cmd::ViewDesigner);
    Select("p", SelectMode::Contents);
    Run(Cmd::RemoveTextTag);
    // In the designer the markers enclose the paragraph's text as plain characters, not as tags.
    EXPECT_EQ(Engine().GetText(Engine().Body(), Html::ElementText::InnerText), "{rt}Hello{/rt}");
    EXPECT_TRUE(KvTestUi().dialogs.empty());
}

// A placeholder command replaces the selected text in the plain-text view, and is inserted at the
// caret in the designer.
TEST_F(EditorWindowTest, PersonalisationFieldReplacesTheSelection)
{
    OpenPair("<p id='p'>Hello</p>", "Dear NAME,");
    Run(Cmd::ViewPlainText);
    QTextCursor cursor = Text().textCursor();
    // Positions 5 to 9 select "NAME" in "Dear NAME,".
    cursor.setPosition(5);
    cursor.setPosition(9, QTextCursor::KeepAnchor);
    Text().setTextCursor(cursor);
    Run(2000);
    EXPECT_EQ(TextOf(Text()), "Dear [first name],");
    EXPECT_EQ(Text().textCursor().selectedText(), "[first name]");
    // One Undo brings back the replaced word, so the replacement is a single undoable edit.
    Run(Cmd::Undo);
    EXPECT_EQ(TextOf(Text()), "Dear NAME,");

    Run(Cmd::ViewDesigner);
    Select("p", SelectMode::CaretEnd);
    // With the caret at the end of the paragraph, placeholder 2008 is inserted there and nothing
    // is replaced.
    Run(2008);
    EXPECT_EQ(Engine().GetText(Engine().Body(), Html::ElementText::InnerText), "Hello[phone]");
}

// Converting replaces the other format's content entirely and switches to that format's view; HTML
// to text drops the markup, and text to HTML escapes the text.
TEST_F(EditorWindowTest, ConversionsBetweenHtmlAndPlainText)
{
    OpenPair("<p>Hello</p>", "old text");
    Run(Cmd::ConvertHtmlToText);
    EXPECT_EQ(Frame().GetViewMode(), Cmd::ViewPlainText);
    EXPECT_EQ(TextOf(Text()), "Hello");

    // From the source view, its edits are what is converted.
    Run(Cmd::ViewSource);
    Source().setPlainText("<html><body><p>Changed</p></body></html>");
    // From the source view, the view's edited text is what gets converted, not the designer's
    // copy.
    Run(Cmd::ConvertHtmlToText);
    EXPECT_EQ(TextOf(Text()), "Changed");

    // A newline, an ampersand and angle brackets test the escaping: the newline must become <br>
    // and the others entities, while the designer shows the original text again.
    Text().setPlainText("a\nR&D <sales>");
    Run(Cmd::ConvertTextToHtml);
    EXPECT_EQ(Frame().GetViewMode(), Cmd::ViewDesigner);
    EXPECT_EQ(TextOf(Source()), "a<br>R&amp;D &lt;sales&gt;");
    EXPECT_EQ(Engine().GetText(Engine().Body(), Html::ElementText::InnerText), "a\nR&D <sales>");
    EXPECT_TRUE(KvTestUi().dialogs.empty());
}

// Commands enable by view and by what is selected: inserting needs a caret in text, cell commands
// need the caret directly in a cell, and the source view keeps only some commands.
TEST_F(EditorWindowTest, CommandsAreEnabledByViewAndSelection)
{
    OpenPair("<p id='p'>text</p><img id='img' src='x.png'><table id='t'><tr><td id='td'>cell</td>"
             "<td><p id='inner'>para</p></td></tr></table>",
             "");
    const std::vector<int> insert{110, 111, 112, 114, 310, 107, 1003};
    const std::vector<int> cell{32889, 32890, 32895, 32898, 32899, 32780, 32906, 32907, 32908};
    const std::vector<int> table{32885, 32886, 32887, 32888, 32776, 32892};

    // With a picture selected as a control, no command of the insert group may be enabled.
    Select("img", SelectMode::Control);
    for (int id : insert)
        EXPECT_FALSE(IsEnabled(id)) << "a picture selected: " << id;
    Select("td", SelectMode::CaretEnd);
    for (int id : cell)
        EXPECT_TRUE(IsEnabled(id)) << "caret in a cell: " << id;
    for (int id : table)
        EXPECT_TRUE(IsEnabled(id)) << "caret in a cell: " << id;
    // A paragraph inside a cell is not the cell itself, so the cell group turns off; the table
    // group is not checked here.
    Select("inner", SelectMode::CaretEnd);
    for (int id : cell)
        EXPECT_FALSE(IsEnabled(id)) << "caret in a paragraph of a cell: " << id;
    Select("p", SelectMode::CaretEnd);
    for (int id : insert)
        EXPECT_TRUE(IsEnabled(id)) << id;

    // The picture is selected again before leaving, so the source view inherits a designer
    // selection that disables inserting.
    Select("img", SelectMode::Control);
    Run(Cmd::ViewSource);
    for (int id : {32786, 108, 109, 32918, 32915, 330, 33792, 1004, 32789, 32798})
        EXPECT_FALSE(IsEnabled(id)) << "source view: " << id;
    for (int id : {107, 1003})
        EXPECT_FALSE(IsEnabled(id)) << "follows the last designer selection: " << id;
    for (int id : {104, 105, 106, 119, 120, 2000, 32853})
        EXPECT_TRUE(IsEnabled(id)) << id;
}

// Each selected element brings up its own context menu; the ids match the names listed earlier
// (125 Image, 322 Hyperlink, 313 Cell, 312 Table Properties).
TEST_F(EditorWindowTest, ContextMenusFollowTheSelectedElement)
{
    OpenPair("<p id='p'>text</p><a id='a' href='http://example.com/'><span id='link'>link</span><img id='li' "
             "src='x.png'></a><table id='t' border='1'><tr><td id='td'>cell</td></tr></table>",
             "");
    const std::pair<const char*, int> cases[] = {{"li", 125}, {"link", 322}, {"td", 313}, {"t", 312}, {"p", 119}};
    for (const auto& [id, menu] : cases) {
        // The picture and the table are selected whole, as controls; every other element gets a
        // caret at its end.
        const bool control = std::string(id) == "li" || std::string(id) == "t";
        Select(id, control ? SelectMode::Control : SelectMode::CaretEnd);
        Designer().OnShowContextMenu(QPoint(10, 10));
        EXPECT_EQ(App().GetContextMenuManager().GetLastShown(), menu) << id;
        // Each popup is hidden so that the next case starts with none open.
        App().GetContextMenuManager().GetPopup(menu)->hide();
    }
}

// The plain-text view shows edit menu 119 on a right-click only while it has focus; without focus,
// no menu is recorded.
TEST_F(EditorWindowTest, TextViewsShowTheEditMenuOnlyWhenFocused)
{
    OpenPair("<p>x</p>", "text");
    Run(Cmd::ViewPlainText);
    Text().setFocus();
    // The event goes straight to the viewport, where QPlainTextEdit receives its mouse events.
    QContextMenuEvent focused(QContextMenuEvent::Mouse, QPoint(5, 5), Text().mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(Text().viewport(), &focused);
    EXPECT_EQ(App().GetContextMenuManager().GetLastShown(), 119);
    QMenu* popup = App().GetContextMenuManager().GetPopup(119);
    EXPECT_TRUE(popup->isVisible());
    popup->hide();

    // The expected 0 below relies on the reopened pair having recorded no menu yet, so it cannot
    // be left over from the focused case.
    OpenPair("<p>x</p>", "text");
    Run(Cmd::ViewPlainText);
    Text().clearFocus();
    QContextMenuEvent unfocused(QContextMenuEvent::Mouse, QPoint(5, 5), Text().mapToGlobal(QPoint(5, 5)));
    QCoreApplication::sendEvent(Text().viewport(), &unfocused);
    EXPECT_EQ(App().GetContextMenuManager().GetLastShown(), 0);
}

// The special character picker is swapped for a lambda: S_FALSE means cancelled and changes
// nothing, S_OK inserts the code it returns, and a failure code is reported in one error dialog.
TEST_F(EditorWindowTest, SpecialCharacterComesFromThePicker)
{
    OpenPair("<p id='p'>Price</p>", "");
    Select("p", SelectMode::CaretEnd);
    SetSpecialCharacterPicker([](CStringW&) { return S_FALSE; });
    Run(Cmd::SpecialCharacter);
    EXPECT_EQ(Engine().GetText(Engine().Body(), Html::ElementText::InnerText), "Price") << "cancelled";
    SetSpecialCharacterPicker([](CStringW& code) {
        // The code is an HTML entity that is inserted as markup, so the designer shows the euro
        // sign rather than the literal "&euro;".
        code = u"&euro;";
        return S_OK;
    });
    Run(Cmd::SpecialCharacter);
    EXPECT_EQ(Engine().GetText(Engine().Body(), Html::ElementText::InnerText), QString::fromUtf8("Price€"));
    EXPECT_TRUE(KvTestUi().dialogs.empty());
    // A picker that is not installed.
    SetSpecialCharacterPicker([](CStringW&) { return REGDB_E_CLASSNOTREG; });
    Run(Cmd::SpecialCharacter);
    ASSERT_EQ(KvTestUi().dialogs.size(), 1u);
    // texts holds each dialog's strings keyed by control id.
    EXPECT_EQ(KvTestUi().dialogs[0].texts[1053], "Error inserting a symbol.");
    EXPECT_EQ(KvTestUi().dialogs[0].texts[1055], "Unknown error.");
}

// Each of the three views, showing real sample files, must produce a screenshot that is not blank.
TEST_F(EditorWindowTest, PictureOfEachView)
{
    // Files from the test data are copied into the fixture's folder as the pair.
    WriteBytes(Path("f.html"), ReadBytes(DataFile("ansi-footer.htm")));
    WriteBytes(Path("f.txt"), ReadBytes(DataFile("utf8-footer.txt")));
    Start({"-h", Path("f.html"), "-t", Path("f.txt")});
    // The window is made as wide as the ribbon bar's size hint so the bar appears whole in the
    // pictures; 500 pixels is enough height.
    Frame().resize(Frame().GetRibbon().GetBar()->sizeHint().width(), 500);
    // Lets the resize take effect before the first picture is taken.
    SettleLayout();
    const std::pair<int, const char*> views[] = {{Cmd::ViewDesigner, "htmleditor-designer"},
                                                 {Cmd::ViewSource, "htmleditor-source"},
                                                 {Cmd::ViewPlainText, "htmleditor-plain-text"}};
    for (const auto& [mode, name] : views) {
        Run(mode);
        // The designer draws its page in its own time.
        WaitFor([this] { return IsDrawn(Frame().GetActiveView()); }, 10000);
        // Each picture is saved under the view's name, and a blank one fails the test under that
        // name.
        EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(&Frame(), name))) << name;
    }
}

}  // namespace
}  // namespace EditorTest
