// The engine suites on Qt WebEngine offscreen, and what only the real
// engine shows: loading and saving template files, page scripts, editing
// commands.
#include <functional>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "htmleditor/html/EngineCommands.h"
#include "htmleditor/html/HtmlAnchor.h"
#include "htmleditor/html/HtmlImage.h"
#include "htmleditor/html/HtmlPictureLink.h"
#include "htmleditor/html/tests/TableEditingSuite.h"
#include "htmleditor/html/tests/WrapperSuite.h"
#include "htmleditor/html/tests/support/WebEngineTestMain.h"
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"

namespace Html::Testing {

// One engine for every case: each case loads its own document.
struct WebEngineFactory {
    // Builds one engine on the first call, then hands out shared pointers that own nothing: the
    // aliasing constructor with an empty owner. The fixture dropping its pointer after a case
    // therefore never deletes the engine; it is deleted only by the callback given to
    // KvTest::AtQuit.
    static std::shared_ptr<IHtmlEngine> Make()
    {
        static WebEngineHtmlEngine* engine = [] {
            // The test timeouts are set once, before the first and only engine is constructed.
            WebEngineHtmlEngine::SetTimeoutsForTests(60000, 180000);
            auto* created = new WebEngineHtmlEngine();
            KvTest::AtQuit([created] { delete created; });
            return created;
        }();
        return std::shared_ptr<IHtmlEngine>(std::shared_ptr<void>(), engine);
    }
};

// Runs both shared suites on this one engine, with each case loading its own page.
INSTANTIATE_TYPED_TEST_SUITE_P(WebEngine, WrapperTest, WebEngineFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(WebEngine, TableEditingTest, WebEngineFactory);

namespace {

// Absolute path of a file in the data folder under the source directory that the build passes as
// KV_TEST_SOURCE_DIR.
QString Data(const char* name)
{
    return QStringLiteral(KV_TEST_SOURCE_DIR "/data/") + QString::fromLatin1(name);
}

// Saves the document, checks the two-byte prefix, and reads the bytes after it as 16-bit QChar
// units. The length is halved with integer division, so an odd last byte is dropped. A missing
// prefix is reported as a failure, but the text is still returned.
QString SavedText(IHtmlEngine& engine)
{
    const QByteArray bytes = engine.Save();
    EXPECT_TRUE(bytes.startsWith("\xFF\xFE"));
    return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
}

class WebEngineTest : public EngineTest<WebEngineFactory> {
protected:
    // The cast holds because WebEngineFactory only ever makes a WebEngineHtmlEngine.
    WebEngineHtmlEngine& View() { return static_cast<WebEngineHtmlEngine&>(Engine()); }
    // The body's inner HTML as the engine serializes it, used both to compare whole bodies and to
    // find typed text.
    std::string Body() { return Engine().GetText(Engine().Body(), ElementText::InnerHtml).toStdString(); }

    // Types `text` into the page by keys, as the user does, and waits until
    // the page holds it.
    void Type(const char* text)
    {
        // Keys are sent to the view's focus proxy. They only reach the page while the view is
        // shown and active, which is why every case that types holds a ShownView.
        QTest::keyClicks(View().focusProxy(), QString::fromLatin1(text));
        // Keys take effect only once the event loop runs, so this polls the body for up to 30
        // seconds and prints it on failure.
        EXPECT_TRUE(QTest::qWaitFor([&] { return Body().find(text) != std::string::npos; }, 30000)) << Body();
    }
};

// The engine's view shown and active, for the time of a case that types.
class ShownView {
public:
    // Sizes, shows and activates the view for the lifetime of this object. The destructor hides it
    // again, also when an assertion ends the case early.
    explicit ShownView(WebEngineHtmlEngine& view) : m_view(view)
    {
        m_view.resize(400, 300);
        m_view.show();
        QApplication::setActiveWindow(&m_view);
    }
    ~ShownView() { m_view.hide(); }

private:
    WebEngineHtmlEngine& m_view;
};

// The footer must come back from Save with its doctype, comment, legacy attributes, style rule,
// template markers such as {rt}[title]<br>{/rt} and charset declaration intact. The saved text
// must not contain "contenteditable", and loading must not mark the document dirty.
TEST_F(WebEngineTest, TypicalFooterKeepsItsMarkupThroughLoadAndSave)
{
    Engine().LoadFile(Data("footer.html"));
    const QString saved = SavedText(Engine());
    for (const char* kept :
         {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">", "<div class=\"footer\" align=\"left\">",
          "td.sig { border-left: 2px solid #c00000; font-family: Arial, sans-serif; }",
          "<!-- footer of the sales team -->", "<td nowrap=\"\" bgcolor=\"#f0f0f0\" width=\"120\">",
          "<a href=\"http://example.com/\" title=\"Our website\">",
          "<img src=\"logo.png\" alt=\"Logo\" width=\"100\" hspace=\"5\" vspace=\"3\" border=\"0\" align=\"absmiddle\">",
          "<table width=\"400\" cellpadding=\"0\" cellspacing=\"0\" border=\"0\" style=\"width: 90%;\">",
          "<td class=\"sig\" style=\"width: 50%;\">", "{rt}[title]<br>{/rt}[phone]",
          "content=\"text/html; charset=unicode\""})
        EXPECT_TRUE(saved.contains(QString::fromUtf8(kept))) << kept << "\n" << saved.toStdString();
    EXPECT_FALSE(saved.contains(QLatin1String("contenteditable")));
    EXPECT_FALSE(Engine().IsDirty());

    // What the designer writes, it reads back to the same text.
    QTemporaryDir folder;
    // The saved bytes are written to a file and loaded again, and that second save must equal the
    // first, so a load-and-save round trip leaves the text stable.
    QFile file(folder.filePath(QStringLiteral("saved.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Engine().Save());
    file.close();
    Engine().LoadFile(file.fileName());
    EXPECT_EQ(SavedText(Engine()), saved);

}

// Depends on the ANSI code page that SetUp sets. The wide body text must hold the Polish letters,
// the narrow inner text is compared with a fixed byte string, and the saved text must keep the
// letters too.
TEST_F(WebEngineTest, AnsiTemplateWithPolishLettersReadsRight)
{
    Engine().LoadFile(Data("polish-cp1250.html"));
    EXPECT_EQ(Document().GetBodyText(), CStringW(u"Zażółć gęślą jaźń – ZAŻÓŁĆ"));
    EXPECT_EQ(Element("p").GetInnerText(), "Za\xBF\xF3\xB3\xE6 g\xEA\x9C\x6C\xB9 ja\x9F\xF1 \x96 ZA\xAF\xD3\xA3\xC6");
    EXPECT_TRUE(SavedText(Engine()).contains(QStringLiteral("Zażółć gęślą jaźń")));
}

// A refresh the template declares is not followed: not while the template
// loads from its file or as markup, and not after it has loaded.
TEST_F(WebEngineTest, RefreshInTemplateIsNeverFollowed)
{
    // The refresh has a zero delay, so the 1.5-second wait gives it time to fire if it were
    // followed. After each load the paragraph must still be found, the save must keep it, and the
    // document must stay clean.
    const QByteArray markup = "<html><head><meta http-equiv=\"refresh\" content=\"0;url=about:blank\"></head>"
                              "<body><p id=\"p\">Footer</p></body></html>";
    QTemporaryDir folder;
    QFile file(folder.filePath(QStringLiteral("refresh.html")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(markup);
    file.close();
    // Pass 0 loads from the file; pass 1 loads the same markup, passing along the file's name.
    for (int loading = 0; loading < 2; ++loading) {
        SCOPED_TRACE(loading == 0 ? "file" : "markup");
        if (loading == 0)
            Engine().LoadFile(file.fileName());
        else
            Engine().LoadHtml(QString::fromLatin1(markup), file.fileName());
        QTest::qWait(1500);
        ASSERT_FALSE(Engine().ElementById(QStringLiteral("p")).IsEmpty()) << "the template was replaced";
        EXPECT_TRUE(SavedText(Engine()).contains(QLatin1String("<p id=\"p\">Footer</p>")));
        EXPECT_FALSE(Engine().IsDirty());
    }
}

// Three ways the page could run code: an inline script, an onclick handler, and an onerror on an
// image whose source is missing. The script's attribute must be absent and the alt still empty.
// The saved text must not mention designmode in any letter case.
TEST_F(WebEngineTest, PageScriptsNeverRun)
{
    LoadBody("<p id=p onclick=\"this.title='clicked'\">x</p>"
             "<script>document.getElementById('p').setAttribute('data-ran', '1');</script>"
             "<img id=i src=missing.png onerror=\"this.alt='ran'\">");
    EXPECT_FALSE(Engine().GetAttribute(ById("p"), QStringLiteral("data-ran")).has_value());
    EXPECT_EQ(CHtmlImage(ById("i")).GetAlt(), "");
    EXPECT_FALSE(SavedText(Engine()).contains(QLatin1String("designmode"), Qt::CaseInsensitive));
}

// Command status is a set of flags: Bold on the selected paragraph is supported and enabled, and
// once applied it is also latched. The three value commands each read back the value they were
// given, and applying bold marks the document dirty.
TEST_F(WebEngineTest, EditingCommandsWithStatusAndValues)
{
    LoadBody("<p id=p>Hello</p>");
    IHtmlEngine& engine = Engine();
    engine.Select(ById("p"), SelectMode::Contents);
    EXPECT_EQ(engine.QueryCommandStatus(Command::Bold), kCommandSupported | kCommandEnabled);
    engine.ExecCommand(Command::Bold, QVariant());
    EXPECT_EQ(engine.QueryCommandStatus(Command::Bold), kCommandSupported | kCommandEnabled | kCommandLatched);
    EXPECT_EQ(Element("p").GetInnerHtml(), "<b>Hello</b>");
    EXPECT_TRUE(engine.IsDirty());

    engine.ExecCommand(Command::ForeColor, 0xFF0000);
    EXPECT_EQ(engine.QueryCommandValue(Command::ForeColor).toInt(), 0xFF0000);
    engine.ExecCommand(Command::FontSize, 5);
    EXPECT_EQ(engine.QueryCommandValue(Command::FontSize).toInt(), 5);
    engine.ExecCommand(Command::FontName, QStringLiteral("Verdana"));
    EXPECT_EQ(engine.QueryCommandValue(Command::FontName).toString(), QStringLiteral("Verdana"));

    // Four undos take back the four commands above in reverse order, leaving plain "Hello" with
    // Bold no longer latched. One redo then brings back only the first command, the bold.
    engine.ExecCommand(Command::Undo, QVariant());
    engine.ExecCommand(Command::Undo, QVariant());
    engine.ExecCommand(Command::Undo, QVariant());
    engine.ExecCommand(Command::Undo, QVariant());
    EXPECT_EQ(Element("p").GetInnerHtml(), "Hello");
    EXPECT_FALSE(engine.QueryCommandStatus(Command::Bold) & kCommandLatched);
    engine.ExecCommand(Command::Redo, QVariant());
    EXPECT_EQ(Element("p").GetInnerHtml(), "<b>Hello</b>");

    // An unknown command id reports status 0 and throws EngineError when run.
    EXPECT_EQ(engine.QueryCommandStatus(12345), 0u);
    EXPECT_THROW(engine.ExecCommand(12345, QVariant()), EngineError);
}

// A table appended to a cell is one native undo step, also after typing
// elsewhere. (Appended to a paragraph or a div of text, the engine puts it
// right after that block.)
TEST_F(WebEngineTest, InsertedTableUndoneAfterLaterTyping)
{
    // Builds a 2x2 table outside the page, appends it to cell d, and records the insertion so the
    // engine's own undo can take it back.
    LoadBody("<table><tr><td id=d>text</td></tr></table><p id=q>other</p>");
    IHtmlEngine& engine = Engine();
    const CHtmlTable table(Document().CreateElement(KindTable));
    table.AppendRows(2, 2);
    const CHtmlNode parent(ById("d"));
    parent.AppendChild(table.GetNode());
    // Called after the append, with the table and its new parent.
    engine.RecordInsertion(table.GetRef(), parent.GetRef());
    EXPECT_TRUE(engine.ParentNode(table.GetRef()) == parent.GetRef());
    // The typing elsewhere is a separate undo step. The first undo removes the "!", the second
    // removes the table, leaving d with its text alone.
    engine.Select(ById("q"), SelectMode::CaretEnd);
    engine.PasteHtml(QStringLiteral("!"));
    EXPECT_EQ(Element("q").GetInnerText(), "other!");
    engine.ExecCommand(Command::Undo, QVariant());
    engine.ExecCommand(Command::Undo, QVariant());
    EXPECT_EQ(Element("d").GetInnerHtml(), "text");
    EXPECT_EQ(Element("q").GetInnerText(), "other");
    // Redo puts the same node back: the wrapper taken before the undos still describes the empty
    // 2x2 table and has d as its parent.
    engine.ExecCommand(Command::Redo, QVariant());
    EXPECT_EQ(Describe(table), ",/,");
    EXPECT_TRUE(CHtmlNode(table.GetRef()).GetParentNode().GetRef() == parent.GetRef());
}

// Each sheet's and table command's change is one step of undo that leaves
// the rest of the markup as it was (blanks beside the element, the line
// around it), with the caret after the changed element: text typed next
// lands there.
TEST_F(WebEngineTest, RecordedChangeKeepsMarkupAndCaret)
{
    // One change to a selected element. Each case gives the body to load, the element and how it
    // is selected, the change, the expected body and a fragment that must contain the typed "MM".
    struct Case {
        const char* name;
        const char* body;
        const char* element;  // the command's element, selected as the user has it
        SelectMode selected;
        std::function<void()> change;
        const char* changed;  // the body after the change
        const char* typed;    // where text typed next lands
    };
    const char* const pictureLine = "Obraz: <img id=\"i\" alt=\"L\"> za obrazem<div>druga linia</div>";
    const Case cases[] = {
        {"link added in the body's first line", pictureLine, "i", SelectMode::Control,
         [this] { LinkPicture(Document(), CHtmlImage(ById("i")), "https://example.com/logo"); },
         "Obraz: <a href=\"https://example.com/logo\" title=\"L\"><img id=\"i\" alt=\"L\"></a> za obrazem"
         "<div>druga linia</div>",
         "</a>MM za"},
        {"link removed in the body's first line",
         "Obraz: <a id=\"a\" href=\"https://example.com/logo\"><img id=\"i\" alt=\"L\"></a> za obrazem"
         "<div>druga linia</div>",
         "i", SelectMode::Control, [this] { UnlinkPicture(CHtmlImage(ById("i")), CHtmlAnchor(ById("a"))); },
         pictureLine, "\">MM za"},
        {"link added to a picture on a line of its own", "<div>Tekst</div><div id=\"l\"><img id=\"i\" alt=\"L\"></div>",
         "i", SelectMode::Control,
         [this] { LinkPicture(Document(), CHtmlImage(ById("i")), "https://example.com/"); },
         "<div>Tekst</div><div id=\"l\"><a href=\"https://example.com/\" title=\"L\"><img id=\"i\" alt=\"L\"></a></div>",
         "</a>MM</div>"},
        {"link address changed in a line", "<div>Zobacz <a id=\"a\" href=\"http://a.example/\">strona</a> teraz</div>",
         "a", SelectMode::CaretEnd, [this] { CHtmlAnchor(ById("a")).SetHref("http://b.example/"); },
         "<div>Zobacz <a id=\"a\" href=\"http://b.example/\">strona</a> teraz</div>", "</a>MM teraz"},
        {"picture border set in a line", "<div>Logo <img id=\"i\" alt=\"L\"> firmy</div>", "i", SelectMode::Control,
         [this] { CHtmlImage(ById("i")).SetBorder("2"); },
         "<div>Logo <img id=\"i\" alt=\"L\" border=\"2\"> firmy</div>", "\">MM firmy"},
        {"table border set in a line",
         "<div id=\"l\">Tabela: <table id=\"t\"><tbody><tr><td>a</td></tr></tbody></table></div>", "t",
         SelectMode::Control, [this] { Table().SetBorder("1"); },
         "<div id=\"l\">Tabela: <table id=\"t\" border=\"1\"><tbody><tr><td>a</td></tr></tbody></table></div>",
         "</table>MM</div>"},
        {"cell colour set in a line",
         "<div id=\"l\"><table id=\"t\"><tbody><tr><td id=\"c\">a</td></tr></tbody></table></div>", "c",
         SelectMode::CaretEnd, [this] { Cell(0, 0).SetBgColor(0xFF0000); },
         "<div id=\"l\"><table id=\"t\"><tbody><tr><td id=\"c\" bgcolor=\"#ff0000\">a</td></tr></tbody></table></div>",
         ">aMM</td>"},
        {"row added to a table in a line",
         "<div id=\"l\">Tabela: <table id=\"t\"><tbody><tr><td id=\"c\">a</td></tr></tbody></table></div>", "c",
         SelectMode::CaretEnd, [this] { Table().AppendRows(1, 1); },
         "<div id=\"l\">Tabela: <table id=\"t\"><tbody><tr><td id=\"c\">a</td></tr><tr><td></td></tr></tbody></table>"
         "</div>",
         ">aMM</td>"},
    };
    // The view stays shown for all cases, so the typing reaches the page.
    IHtmlEngine& engine = Engine();
    const ShownView shown(View());
    // For each case, BeginChange, the change and an EndChange returning true make the change one
    // undo step. Typing "MM" must land at the caret after the element. Two undos then take back
    // the typing and the change, restoring the body exactly as loaded, and one redo brings back
    // only the change.
    for (const Case& each : cases) {
        SCOPED_TRACE(each.name);
        LoadBody(each.body);
        // Kept so the check after the two undos compares against the body as the engine serialized
        // it on load.
        const std::string loaded = Body();
        engine.Select(ById(each.element), each.selected);
        engine.BeginChange(ById(each.element));
        each.change();
        EXPECT_TRUE(engine.EndChange());
        EXPECT_EQ(Body(), each.changed);
        Type("MM");
        EXPECT_NE(Body().find(each.typed), std::string::npos) << Body();
        engine.ExecCommand(Command::Undo);
        engine.ExecCommand(Command::Undo);
        EXPECT_EQ(Body(), loaded);
        engine.ExecCommand(Command::Redo);
        EXPECT_EQ(Body(), each.changed);
    }
}

// A change that cannot be one step of undo (the body's own attributes)
// reloads the page; the caret and the keys come back where the user was.
TEST_F(WebEngineTest, ReloadAfterChangeKeepsCaretAndKeys)
{
    // EndChange returns false for a change to the body's own attributes. The document is still
    // marked dirty, and keys typed afterwards must land right after the picture, where the caret
    // was put before the change.
    IHtmlEngine& engine = Engine();
    const ShownView shown(View());
    LoadBody("<div>Obraz: <img id=\"i\"> za obrazem</div><div>druga linia</div>");
    engine.Select(ById("i"), SelectMode::CaretAfter);
    // The focus proxy gets keyboard focus before the change, so the typing below shows that keys
    // still arrive after it.
    View().focusProxy()->setFocus();
    engine.BeginChange(engine.Body());
    engine.SetAttribute(engine.Body(), QStringLiteral("bgcolor"), QStringLiteral("#ffffff"));
    EXPECT_FALSE(engine.EndChange());
    EXPECT_TRUE(engine.IsDirty());
    Type("MM");
    EXPECT_NE(Body().find("\">MM za obrazem"), std::string::npos) << Body();
}

// A sheet's change to a selected picture leaves the caret right after the
// picture, or after the link that is nothing but the picture, wherever it
// stands: text typed next lands there.
TEST_F(WebEngineTest, CaretAfterChangedPictureWhereverItStands)
{
    // Where the picture stands: the markup before it and the markup after it, joined around the
    // picture or its link.
    struct Position {
        const char* name;
        const char* before;  // the markup before the picture (or its link) and after it
        const char* after;
    };
    const Position positions[] = {
        {"first in a cell", "<div>Przed</div><table><tbody><tr><td>",
         " logo</td><td>B</td></tr></tbody></table><div>po</div>"},
        {"last in a cell", "<table><tbody><tr><td>logo ", "</td><td>B</td></tr></tbody></table><div>po</div>"},
        {"alone in a cell", "<table><tbody><tr><td>A</td><td>", "</td></tr></tbody></table><div>po</div>"},
        {"first in a list item", "<ul><li>", " logo</li><li>B</li></ul>"},
        {"last in a list item", "<ul><li>logo ", "</li><li>B</li></ul><div>po</div>"},
        {"first in the body", "", " logo<div>po</div>"},
        {"last in the body", "<div>Przed</div>logo ", ""},
    };
    // The two starting forms: the picture alone, and the picture inside a link with id a.
    const char* const picture = "<img id=\"i\" alt=\"L\">";
    const char* const linked = "<a id=\"a\" href=\"https://example.com/\"><img id=\"i\" alt=\"L\"></a>";
    struct Change {
        const char* name;
        const char* element;  // the picture or its link, before and after the change
        const char* changed;
        std::function<void()> make;
    };
    const Change changes[] = {
        {"link added", picture, "<a href=\"https://example.com/\" title=\"L\"><img id=\"i\" alt=\"L\"></a>",
         [this] { LinkPicture(Document(), CHtmlImage(ById("i")), "https://example.com/"); }},
        {"width set", picture, "<img id=\"i\" alt=\"L\" style=\"width: 80px;\">",
         [this] { Engine().SetStyle(ById("i"), QStringLiteral("width"), QStringLiteral("80px")); }},
        {"link removed", linked, picture, [this] { UnlinkPicture(CHtmlImage(ById("i")), CHtmlAnchor(ById("a"))); }},
        {"linked picture's width set", linked,
         "<a id=\"a\" href=\"https://example.com/\"><img id=\"i\" alt=\"L\" style=\"width: 80px;\"></a>",
         [this] { Engine().SetStyle(ById("i"), QStringLiteral("width"), QStringLiteral("80px")); }},
    };
    // Every position is combined with every change, 7 × 4 = 28 loads. In each, "MM" must appear
    // directly after the changed picture or its link, with the markup before and after unchanged.
    IHtmlEngine& engine = Engine();
    const ShownView shown(View());
    for (const Position& position : positions)
        for (const Change& change : changes) {
            SCOPED_TRACE(std::string(position.name) + ", " + change.name);
            LoadBody((std::string(position.before) + change.element + position.after).c_str());
            engine.Select(ById("i"), SelectMode::Control);
            const bool linkedBefore = std::string(change.element) == linked;
            // A linked picture's change begins on the link, the outer element, since unlinking
            // removes that element.
            engine.BeginChange(ById(linkedBefore ? "a" : "i"));
            change.make();
            EXPECT_TRUE(engine.EndChange());
            Type("MM");
            // The expected body is the position's two parts around the changed markup, with the
            // typed text in between.
            EXPECT_EQ(Body(), std::string(position.before) + change.changed + "MM" + position.after);
        }
}

TEST_F(WebEngineTest, ListenerHearsOfSelectionAndContextMenuAfterwards)
{
    // Counts the listener's calls and keeps the last menu position.
    struct Counter : IHtmlEngineListener {
        int selections = 0;
        int menus = 0;
        QPoint at;
        void SelectionChanged() override { ++selections; }
        void ContextMenuRequested(const QPoint& position) override
        {
            ++menus;
            at = position;
        }
    } counter;
    auto& view = static_cast<WebEngineHtmlEngine&>(Engine());
    view.resize(300, 200);
    view.show();
    LoadBody("<p id=p>x</p><img id=i style='width:50px;height:50px'>");
    // Set after the page has loaded; it is cleared again at the end of the case.
    Engine().SetListener(&counter);
    Engine().Select(ById("p"), SelectMode::CaretEnd);
    // No notification arrives during the Select call itself; the count rises only once qWaitFor
    // runs the event loop.
    EXPECT_EQ(counter.selections, 0);  // never while a call waits
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.selections > 0; }, 5000));

    // A right click on the picture selects it and asks for a menu.
    const QPoint onPicture(20, 45);
    // The click point is in view coordinates. The listener must get the same point mapped to
    // global coordinates, and the right click must also select the picture, so the selected
    // element's tag is IMG.
    QTest::mouseClick(view.focusProxy(), Qt::RightButton, {}, onPicture);
    EXPECT_TRUE(QTest::qWaitFor([&] { return counter.menus > 0; }, 5000));
    EXPECT_EQ(counter.at, view.focusProxy()->mapToGlobal(onPicture));
    EXPECT_EQ(Document().GetSelectedElement().GetTagName(), "IMG");
    view.hide();
    // Cleared before the local counter goes out of scope, because the shared engine outlives this
    // case.
    Engine().SetListener(nullptr);
}

// The highlight taken off the selected text leaves the markup as if it had
// never been there, other formatting kept; Undo puts it back.
TEST_F(WebEngineTest, HighlightTakenOffTheSelection)
{
    struct Case {
        const char* body;      // of the paragraph p; the selection: the contents of s, else of p
        const char* expected;  // p's markup after
    };
    const Case cases[] = {
        {"Hello <span style='background-color: rgb(255, 255, 0);'>world</span> end", "Hello world end"},
        // An older editor's highlight: its font element stays, bare (taken out
        // of the page, Undo could not bring it back).
        {"Hello <font style='BACKGROUND-COLOR: #ffff00'>world</font> end", "Hello <font>world</font> end"},
        {"Hello <font color=#ff0000 style='BACKGROUND-COLOR: #ffff00'>world</font> end",
         "Hello <font color=\"#ff0000\">world</font> end"},
        {"<span style='background-color: rgb(255, 255, 0); font-weight: bold;'>world</span>",
         "<span style=\"font-weight: bold;\">world</span>"},
        {"<span style='background-color: rgb(255, 255, 0);'>wo<b id=s>rl</b>d</span>",
         "<span style=\"background-color: rgb(255, 255, 0);\">wo</span><b id=\"s\">rl</b>"
         "<span style=\"background-color: rgb(255, 255, 0);\">d</span>"},
        {"<span style='background-color: rgb(255, 255, 0);'>Hello <i id=s>world</i></span> end",
         "<span style=\"background-color: rgb(255, 255, 0);\">Hello </span><i id=\"s\">world</i> end"},
        {"Hello <span style='color: red;'>world</span>", "Hello <span style=\"color: red;\">world</span>"},
    };
    // In each case the selection is the contents of #s when present, otherwise of p, and BackColor
    // with NoColor takes the highlight off. After undo, the check counts background-color
    // occurrences rather than comparing markup, so the restored highlight may be written in a
    // different form.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        // Loaded directly rather than through LoadBody, with no head and an empty second argument.
        Engine().LoadHtml(QStringLiteral("<html><body><p id=p>%1</p></body></html>").arg(QString::fromUtf8(c.body)),
                          QString());
        const NodeRef part = Engine().ElementById(QStringLiteral("s"));
        Engine().Select(part.IsEmpty() ? ById("p") : part, SelectMode::Contents);
        Engine().ExecCommand(Command::BackColor, Command::NoColor);
        EXPECT_EQ(Element("p").GetInnerHtml(), c.expected);
        Engine().ExecCommand(Command::Undo, QVariant());
        EXPECT_EQ(QString(Element("p").GetInnerHtml()).count("background-color", Qt::CaseInsensitive),
                  QString::fromUtf8(c.body).count("background-color", Qt::CaseInsensitive))
            << Element("p").GetInnerHtml();
    }
}

TEST_F(WebEngineTest, LargePageLoads)
{
    // A filler of 3 × 1024 × 1024 = 3,145,728 characters before the last paragraph. That paragraph
    // must still be found with its text, and loading must leave the document clean.
    const QString filler(3 * 1024 * 1024, QLatin1Char('x'));
    Engine().LoadHtml(QStringLiteral("<html><body><p id=p>%1</p><p id=end>end</p></body></html>").arg(filler),
                      QString());
    EXPECT_EQ(Element("end").GetInnerText(), "end");
    EXPECT_FALSE(Engine().IsDirty());
}

}  // namespace
}  // namespace Html::Testing
