// The designer's insert, properties and table commands on Qt WebEngine:
// what each inserts or changes, what its sheet shows, what Undo takes away,
// and what a command that finds no element shows.
#include <QAbstractButton>
#include <QApplication>
#include <QEventLoop>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTabBar>
#include <QTimer>
#include <functional>
#include <tuple>
#include <utility>

#include "htmleditor/CommandIds.h"
#include "htmleditor/html/HtmlTable.h"
#include "htmleditor/html/tests/EngineTest.h"
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"
#include "htmleditor/tests/support/EditorFixture.h"
#include "libraries/kvui/KvControlIds.h"
#include "libraries/kvui/KvPropSheet.h"
#include "libraries/kvui/testing/KvScriptedUi.h"

namespace EditorTest {
namespace {

using Html::SelectMode;

class EditorInsertTest : public EditorFixture {
protected:
    std::string Describe(const char* id) { return Html::Testing::Describe(Html::CHtmlTable(Engine().ElementById(id))); }
    std::string Inner(const char* id)
    {
        return Engine().GetText(Engine().ElementById(id), Html::ElementText::InnerHtml).toStdString();
    }
    // Types "MM" into the page, which has the keys, and expects it in the
    // page and in the saved template where `typed` shows.
    void TypeAndSave(const char* typed)
    {
        QTest::keyClicks(QApplication::focusWidget(), "MM");
        EXPECT_TRUE(WaitFor([this] { return BodyHtml().contains(QLatin1String("MM")); })) << BodyHtml().toStdString();
        EXPECT_TRUE(BodyHtml().contains(QString::fromUtf8(typed))) << BodyHtml().toStdString();
        Run(Cmd::Save);
        EXPECT_TRUE(FromUtf16File(ReadBytes(Path("f.html"))).contains(QString::fromUtf8(typed)));
    }
};

constexpr const char* kTable = "<table id='t' border='1'><tbody><tr><td id='a'>a</td><td id='b'>b</td></tr>"
                               "<tr><td id='c'>c</td><td id='d'>d</td></tr></tbody></table>";

TEST_F(EditorInsertTest, TableCommandsWorkOnTheCellAroundTheCaret)
{
    struct Case {
        int command;
        const char* at;      // the caret's element
        const char* result;  // the table afterwards; "" when it is gone
    };
    const Case cases[] = {
        {Cmd::InsertColumnLeft, "b", "a,,b/c,,d"},
        {Cmd::InsertColumnRight, "a", "a,,b/c,,d"},
        {Cmd::InsertRowAbove, "c", "a,b/,/c,d"},
        {Cmd::InsertRowBelow, "a", "a,b/,/c,d"},
        {Cmd::DeleteColumn, "a", "b/d"},
        {Cmd::DeleteRow, "c", "a,b"},
        {Cmd::DeleteCell, "b", "a/c,d"},
        {Cmd::InsertCellLeft, "b", "a,,b/c,d"},
        {Cmd::InsertCellRight, "a", "a,,b/c,d"},
        {Cmd::ColumnSpan, "a", "ab*c2/c,d"},
        {Cmd::RowSpan, "a", "ac*r2,b/d"},
        {Cmd::DivideCell, "a", "a,,b/c*c2,d"},
        {Cmd::DeleteTable, "d", ""},
        // The caret in the table itself, in no row or cell.
        {Cmd::InsertRowAbove, "t", ",/a,b/c,d"},
        {Cmd::InsertColumnRight, "t", "a,b,/c,d,"},
    };
    OpenPair(kTable, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " at " << c.at);
        Engine().LoadHtml(QString::fromLatin1(kTable), QString());
        Select(c.at, SelectMode::CaretStart);
        ASSERT_TRUE(IsEnabled(c.command));
        Run(c.command);
        if (*c.result)
            EXPECT_EQ(Describe("t"), c.result);
        else
            EXPECT_TRUE(Engine().ElementById("t").IsEmpty());
    }
    EXPECT_TRUE(Errors().empty());
}

// Column Span, Row Span and Divide Cell leave the caret at the text it was
// at: typed at the end of A1 and typed on after the command, the text goes
// on there and is saved there, and the merged text keeps every character.
TEST_F(EditorInsertTest, CellMergesAndDivisionKeepTheCaretAtItsText)
{
    struct Case {
        int command;
        const char* cell;  // the command's cell afterwards, with "MM" typed after it
    };
    const Case cases[] = {
        {Cmd::ColumnSpan, "<td id=\"a\" colspan=\"2\">A1MM\u0416\u0161 2</td></tr>"},
        {Cmd::RowSpan, "<td id=\"a\" rowspan=\"2\">A1MM\u0411\u0105 1</td><td>\u0416\u0161 2</td>"},
        {Cmd::DivideCell, "<td id=\"a\">A1MM</td><td></td><td>\u0416\u0161 2</td>"},
    };
    const QString page = QString::fromUtf8(
        "<div>Tabela</div><table id=\"t\" border=\"1\"><tbody><tr><td id=\"a\">A</td><td>\u0416\u0161 2</td></tr>"
        "<tr><td>\u0411\u0105 1</td><td>B2</td></tr></tbody></table><div>po</div>");
    OpenPair(page, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Engine().LoadHtml(page, Path("f.html"));
        Select("a", SelectMode::CaretEnd);
        Designer().GetEngineWidget()->setFocus();
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
        // The caret in the cell's text, as the user's typing leaves it.
        QTest::keyClicks(QApplication::focusWidget(), "1");
        ASSERT_TRUE(WaitFor([this] { return BodyHtml().contains(QLatin1String(">A1<")); })) << BodyHtml().toStdString();
        Run(c.command);
        ASSERT_TRUE(Designer().isAncestorOf(QApplication::focusWidget()));
        TypeAndSave(c.cell);
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(EditorInsertTest, TableCommandsWithoutTheirElementFailWithTheirCaption)
{
    OpenPair(std::string("<p id='p'>text</p>").append(kTable).c_str(), "");
    Select("p", SelectMode::CaretEnd);
    // Columns and rows are added only inside a table.
    Run(Cmd::InsertColumnLeft);
    Run(Cmd::InsertRowBelow);
    EXPECT_EQ(Describe("t"), "a,b/c,d");
    EXPECT_TRUE(Errors().empty());
    const std::pair<int, const char*> cases[] = {
        {Cmd::DeleteColumn, "Error removing column."},
        {Cmd::DeleteRow, "Error removing row."},
        {Cmd::DeleteTable, "Error removing table."},
        {Cmd::DeleteCell, "Error removing table cell."},
        {Cmd::InsertCellLeft, "Error inserting new table cell."},
        {Cmd::ColumnSpan, "Error merging columns."},
        {Cmd::RowSpan, "Error merging rows."},
        {Cmd::DivideCell, "Error dividing table cell."},
    };
    for (const auto& [command, caption] : cases) {
        KvTestUi().dialogs.clear();
        Run(command);
        ASSERT_EQ(Errors().size(), 1u) << command;
        EXPECT_EQ(Errors()[0].first, caption);
        EXPECT_TRUE(Errors()[0].second.startsWith("Failed to retrieve IHTMLTable")) << Errors()[0].second.toStdString();
    }
    EXPECT_EQ(Describe("t"), "a,b/c,d");
}

TEST_F(EditorInsertTest, PictureIsInsertedWithOrWithoutALinkAndUndoneAsOne)
{
    struct Case {
        const char* link;
        const char* markup;  // the end of the paragraph afterwards
    };
    const Case cases[] = {
        {"http://", "text<img src=\"http://example.com/logo.png\" alt=\"Logo\">"},
        {"  http:// ", "text<img src=\"http://example.com/logo.png\" alt=\"Logo\">"},
        {"example.com/about", "text<a href=\"example.com/about\" title=\"Logo\"><img src=\"http://example.com/logo.png\" "
                              "alt=\"Logo\" border=\"0\"></a>"},
    };
    OpenPair("<p id='p'>text</p>", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.link);
        KvTestUi().dialogs.clear();
        Select("p", SelectMode::CaretEnd);
        AnswerSheets({{{{0, 1019, "http://example.com/logo.png"}, {0, 1003, "Logo"}, {0, 1042, c.link}}, {{0, 1018}}}});
        Run(Cmd::InsertPicture);
        EXPECT_EQ(SheetTitles(), std::vector<QString>{"Insert Picture"});
        EXPECT_EQ(Inner("p"), c.markup);
        // The link and its picture go as one step.
        Run(Cmd::Undo);
        EXPECT_EQ(Inner("p"), "text");
    }
    // Cancel inserts nothing.
    Select("p", SelectMode::CaretEnd);
    AnswerSheets({{{}, {}, false}});
    Run(Cmd::InsertPicture);
    EXPECT_EQ(Inner("p"), "text");
    EXPECT_TRUE(Errors().empty());
}

TEST_F(EditorInsertTest, HyperlinkIsInsertedAtTheEndOfTheSelectedElement)
{
    OpenPair("<p id='p'>Visit <b id='b'>us</b></p>", "");
    Select("p", SelectMode::CaretStart);
    AnswerSheets({{{{0, 1023, "Home"}, {0, 1024, "www.example.com"}, {0, 1025, "Our site"}}, {}}});
    Run(Cmd::InsertHyperlink);
    EXPECT_EQ(SheetTitles(), std::vector<QString>{"Insert Hyperlink"});
    EXPECT_EQ(Inner("p"), "Visit <b id=\"b\">us</b><a href=\"http://www.example.com\" title=\"Our site\">Home</a>");
    EXPECT_TRUE(Doc().IsModified());
    Run(Cmd::Undo);
    EXPECT_EQ(Inner("p"), "Visit <b id=\"b\">us</b>");
    Run(Cmd::Redo);
    EXPECT_TRUE(Inner("p").ends_with("Home</a>")) << Inner("p");
}

TEST_F(EditorInsertTest, PropertySheetsEditTheElementAndMarkTheDocumentChanged)
{
    struct Case {
        int command;
        const char* at;
        const char* title;
        SheetAnswer answer;
        const char* element;  // whose markup shows the change
        const char* markup;
    };
    const Case cases[] = {
        {Cmd::TableProperties, "a", "Table", {{{0, 1009, "3"}}, {}}, "t", "border=\"3\""},
        {Cmd::CellProperties, "b", "Table Cell", {{{0, 1020, "2"}}, {}}, "t", "colspan=\"2\""},
        {Cmd::HyperlinkProperties, "l", "Hyperlink Properties", {{{0, 1024, "https://example.org/"}}, {}}, "p",
         "href=\"https://example.org/\""},
    };
    const QString body = QStringLiteral("<p id='p'><a href='http://example.com/'><span id='l'>link</span></a></p>%1")
                             .arg(QString::fromLatin1(kTable));
    OpenPair(body, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title);
        Engine().LoadHtml(body, QString());
        Doc().SetModified(false);
        KvTestUi().dialogs.clear();
        Select(c.at, SelectMode::CaretEnd);
        // Cancel changes nothing.
        AnswerSheets({{c.answer.fields, {}, false}, c.answer});
        Run(c.command);
        EXPECT_FALSE(Doc().IsModified());
        Run(c.command);
        EXPECT_EQ(SheetTitles(), (std::vector<QString>{c.title, c.title}));
        const QString html = Engine().GetText(Engine().ElementById(c.element), Html::ElementText::OuterHtml);
        EXPECT_TRUE(html.contains(c.markup)) << html.toStdString();
        EXPECT_TRUE(Doc().IsModified());
    }
    EXPECT_TRUE(Errors().empty());
}

// A field the user left empty or blank writes no attribute, and one the
// user emptied takes its attribute away, in all its forms: the saved
// template has no name="" or name=" ".
TEST_F(EditorInsertTest, SheetsSaveNoEmptyAttribute)
{
    struct Case {
        int command;
        const char* body;
        const char* at;  // selected: a picture as a control, else the caret at its end
        SheetAnswer answer;
        const char* saved;  // in the saved body
    };
    const Case cases[] = {
        // A link added to a picture without a tooltip.
        {Cmd::ImageProperties, "<div>Logo <img id=\"i\" src=\"x.png\"> firmy</div>", "i",
         {{{0, 1042, "https://example.com/"}}, {}},
         "<a href=\"https://example.com/\"><img id=\"i\" src=\"x.png\"></a> firmy"},
        {Cmd::InsertPicture, "<div id=\"d\">Logo</div>", "d",
         {{{0, 1019, "http://example.com/logo.png"}, {0, 1003, ""}, {0, 1042, "https://example.com/"}}, {{0, 1018}}},
         "Logo<a href=\"https://example.com/\"><img src=\"http://example.com/logo.png\" border=\"0\"></a>"},
        {Cmd::InsertHyperlink, "<div id=\"d\">Strona</div>", "d",
         {{{0, 1023, "Home"}, {0, 1024, "www.example.com"}, {0, 1025, ""}}, {}},
         "Strona<a href=\"http://www.example.com\">Home</a>"},
        // Emptied fields.
        {Cmd::HyperlinkProperties, "<div><a href=\"http://a.example/\" title=\"Tip\"><span id=\"s\">strona</span></a></div>",
         "s", {{{0, 1025, ""}}, {}}, "<a href=\"http://a.example/\"><span id=\"s\">strona</span></a>"},
        {Cmd::ImageProperties, "<div><img id=\"i\" alt=\"Logo\" src=\"x.png\"></div>", "i", {{{0, 1003, ""}}, {}},
         "<div><img id=\"i\" src=\"x.png\"></div>"},
        {Cmd::ImageProperties, "<div><img id=\"i\" src=\"x.png\" style=\"width: 80px;\"></div>", "i",
         {{{1, 1002, ""}}, {}}, "<div><img id=\"i\" src=\"x.png\"></div>"},
        {Cmd::TableProperties,
         "<table id=\"t\" border=\"1\" cellpadding=\"2\"><tbody><tr><td id=\"a\">a</td></tr></tbody></table>", "a",
         {{{0, 1009, ""}, {0, 1008, ""}}, {}}, "<table id=\"t\"><tbody><tr><td id=\"a\">a</td></tr></tbody></table>"},
        {Cmd::CellProperties,
         "<table id=\"t\"><tbody><tr><td id=\"a\" width=\"40\" height=\"20\">a</td></tr></tbody></table>", "a",
         {{{0, 1002, ""}, {0, 1003, ""}}, {}}, "<table id=\"t\"><tbody><tr><td id=\"a\">a</td></tr></tbody></table>"},
        // A table's size emptied goes in both its forms, as a picture's does.
        {Cmd::TableProperties,
         "<table id=\"t\" width=\"300\" height=\"50\"><tbody><tr><td id=\"a\">a</td></tr></tbody></table>", "a",
         {{{0, 1006, ""}, {0, 1010, ""}}, {}}, "<table id=\"t\"><tbody><tr><td id=\"a\">a</td></tr></tbody></table>"},
        {Cmd::TableProperties,
         "<table id=\"t\" style=\"width: 300px;\"><tbody><tr><td id=\"a\">a</td></tr></tbody></table>", "a",
         {{{0, 1006, ""}}, {}}, "<table id=\"t\"><tbody><tr><td id=\"a\">a</td></tr></tbody></table>"},
        {Cmd::ImageProperties, "<div><img id=\"i\" src=\"x.png\" width=\"80\"></div>", "i", {{{1, 1002, ""}}, {}},
         "<div><img id=\"i\" src=\"x.png\"></div>"},
        // A blank says no more than nothing.
        {Cmd::ImageProperties, "<div><img id=\"i\" alt=\"Logo\" src=\"x.png\"></div>", "i", {{{0, 1003, " "}}, {}},
         "<div><img id=\"i\" src=\"x.png\"></div>"},
        {Cmd::HyperlinkProperties, "<div><a href=\"http://a.example/\" title=\"Tip\"><span id=\"s\">strona</span></a></div>",
         "s", {{{0, 1025, " "}}, {}}, "<a href=\"http://a.example/\"><span id=\"s\">strona</span></a>"},
        {Cmd::InsertHyperlink, "<div id=\"d\">Strona</div>", "d",
         {{{0, 1023, "Home"}, {0, 1024, "www.example.com"}, {0, 1025, "  "}}, {}},
         "Strona<a href=\"http://www.example.com\">Home</a>"},
    };
    OpenPair("<p>x</p>", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Engine().LoadHtml(QString::fromUtf8(c.body), Path("f.html"));
        Select(c.at, c.command == Cmd::ImageProperties ? SelectMode::Control : SelectMode::CaretEnd);
        AnswerSheets({c.answer});
        Run(c.command);
        Run(Cmd::Save);
        const QString saved = FromUtf16File(ReadBytes(Path("f.html")));
        const QString body = saved.mid(saved.indexOf(QLatin1String("<body")));
        EXPECT_TRUE(body.contains(QString::fromUtf8(c.saved))) << body.toStdString();
        EXPECT_FALSE(body.contains(QLatin1String("=\"\""))) << body.toStdString();
        EXPECT_FALSE(body.contains(QLatin1String("=\" \""))) << body.toStdString();
    }
    EXPECT_TRUE(Errors().empty());
}

// OK on a properties sheet with nothing changed leaves the template's
// element as it was: a mail or relative link, a relative picture with its
// size, a table with its attributes, a cell; and the pair unchanged, so
// closing asks nothing.
TEST_F(EditorInsertTest, PropertiesOkWithNothingChangedLeavesTheElementAndThePair)
{
    const struct {
        int command;
        const char* markup;  // in a paragraph; the selection goes to #s
    } cases[] = {
        {Cmd::HyperlinkProperties, "<a href=\"mailto:[E-mail]\"><span id=\"s\">[E-mail]</span></a>"},
        {Cmd::HyperlinkProperties, "<a href=\"kontakt.html\"><span id=\"s\">Kontakt</span></a>"},
        {Cmd::HyperlinkProperties, "<a href=\"https://x\"><span id=\"s\">x</span></a>"},
        {Cmd::ImageProperties, "<img id=\"s\" src=\"logo.png\" width=\"120\" height=\"40\">"},
        {Cmd::ImageProperties, "<a href=\"kontakt.html\"><img id=\"s\" src=\"logo.png\" alt=\"Logo\"></a>"},
        {Cmd::TableProperties, "</p><table border=\"1\"><tbody><tr><td id=\"s\">a</td></tr></tbody></table><p>"},
        {Cmd::CellProperties, "</p><table border=\"1\"><tbody><tr><td id=\"s\" width=\"50\">a</td></tr></tbody></table><p>"},
    };
    OpenPair("<p>x</p>", "");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.markup);
        Engine().LoadHtml(QStringLiteral("<p>%1</p>").arg(QString::fromUtf8(c.markup)), Path("f.html"));
        const QString before = BodyHtml();
        Doc().SetModified(false);
        Select("s", c.command == Cmd::ImageProperties ? SelectMode::Control : SelectMode::CaretEnd);
        AnswerSheets({{{}, {}, true}});
        Run(c.command);
        EXPECT_EQ(BodyHtml(), before);
        EXPECT_FALSE(Doc().IsModified());
    }
    EXPECT_TRUE(Errors().empty());
}

// A link added to a picture or taken away leaves the picture where it was
// in its paragraph.
TEST_F(EditorInsertTest, ImagePropertiesLinkAndUnlinkThePictureInPlace)
{
    struct Case {
        const char* picture;  // the paragraph's middle
        const char* link;     // entered on the sheet
        const char* shown;    // the link the sheet showed
        const char* result;
    };
    const Case cases[] = {
        {"<img id='i' alt='Logo' src='x.png'>", "http://example.com/", "http://",
         "<a href=\"http://example.com/\" title=\"Logo\"><img id=\"i\" alt=\"Logo\" src=\"x.png\"></a>"},
        {"<a href='http://example.com/'><img id='i' alt='Logo' src='x.png'></a>", "http://", "http://example.com/",
         "<img id=\"i\" alt=\"Logo\" src=\"x.png\">"},
        {"<a href='http://example.com/'><img id='i' alt='Logo' src='x.png'></a>", "http://example.org/",
         "http://example.com/", "<a href=\"http://example.org/\"><img id=\"i\" alt=\"Logo\" src=\"x.png\"></a>"},
        {"<img id='i' alt='Logo' src='x.png'>", "", "http://", "<img id=\"i\" alt=\"Logo\" src=\"x.png\">"},
    };
    OpenPair("<p>x</p>", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picture);
        Engine().LoadHtml(QStringLiteral("<p id='p'>before%1after</p>").arg(QString::fromLatin1(c.picture)), QString());
        KvTestUi().dialogs.clear();
        Select("i", SelectMode::Control);
        AnswerSheets({{{{0, 1042, c.link}}, {}}});
        Run(Cmd::ImageProperties);
        ASSERT_EQ(KvTestUi().dialogs.size(), 1u);
        EXPECT_EQ(KvTestUi().dialogs[0].title, "Picture Properties");
        EXPECT_EQ(KvTestUi().dialogs[0].texts[1042], c.shown);
        EXPECT_EQ(Inner("p"), std::string("before") + c.result + "after");
        EXPECT_TRUE(Doc().IsModified());
    }
}

// Each table command, and Remove Text Tag over a whole row, is one step of
// Undo after typing in the table: Undo gives back the page as it was before
// the command, with the typing; Redo the page after it; the next Undo then
// takes back the typing.
TEST_F(EditorInsertTest, TableCommandsAreOneStepOfUndoAfterTyping)
{
    struct Case {
        int command;
        const char* at;  // the caret's element, or the row selected whole
    };
    const Case cases[] = {
        {Cmd::InsertColumnLeft, "b"}, {Cmd::InsertColumnRight, "a"}, {Cmd::InsertRowAbove, "c"},
        {Cmd::InsertRowBelow, "d"},   {Cmd::DeleteColumn, "a"},      {Cmd::DeleteRow, "d"},
        {Cmd::DeleteTable, "d"},      {Cmd::DeleteCell, "b"},        {Cmd::InsertCellLeft, "b"},
        {Cmd::InsertCellRight, "a"},  {Cmd::ColumnSpan, "a"},        {Cmd::RowSpan, "a"},
        {Cmd::DivideCell, "a"},       {Cmd::RemoveTextTag, "r"},
    };
    const QString page = QStringLiteral(
        "<p id='p'>T</p><div><table id='t' border='1'><tbody><tr><td id='a'>A1</td><td id='b'>A2</td></tr>"
        "<tr id='r'><td id='c'>B1</td><td id='d'>B</td></tr></tbody></table></div>");
    OpenPair(page, "");
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.command << " at " << c.at);
        Engine().LoadHtml(page, Path("f.html"));
        const QString loaded = BodyHtml();
        Select("d", SelectMode::CaretEnd);
        Designer().GetEngineWidget()->setFocus();
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClicks(QApplication::focusWidget(), "2");
        ASSERT_TRUE(WaitFor([this] { return BodyHtml().contains(">B2<"); })) << BodyHtml().toStdString();
        const QString before = BodyHtml();
        Select(c.at, c.command == Cmd::RemoveTextTag ? SelectMode::Contents : SelectMode::CaretStart);
        Run(c.command);
        const QString after = BodyHtml();
        ASSERT_NE(after, before);
        if (c.command != Cmd::DeleteTable) {
            EXPECT_TRUE(after.contains(QLatin1String("</p><div><table"))) << "the table stays in its line";
        }

        Run(Cmd::Undo);
        EXPECT_EQ(BodyHtml(), before);
        Run(Cmd::Redo);
        EXPECT_EQ(BodyHtml(), after);
        Run(Cmd::Undo);
        Run(Cmd::Undo);
        EXPECT_EQ(BodyHtml(), loaded) << "the typing is taken back after the command";
    }
    EXPECT_TRUE(Errors().empty());
}

// After each property sheet the page is the page before with only the
// sheet's change (blanks beside the element stay blanks, its line gets no
// other wrapper, a table stays in its line), the keys are back in the page
// and text typed next lands after the changed element and is saved. The
// body's first line is no element of its own: its picture's link too.
TEST_F(EditorInsertTest, PropertySheetsChangeOnlyTheirElementAndTypingGoesOnAfterIt)
{
    struct Case {
        int command;
        const char* body;
        const char* at;  // selected: a picture as a control, else the caret at its end
        SheetAnswer answer;
        const char* changed;  // the body after the sheet
        const char* typed;    // where "MM" typed next lands
    };
    const char* const firstLine = "Obraz: <img id=\"i\" alt=\"L\" src=\"x.png\"> za obrazem<div>druga linia</div>";
    const char* const linkedFirstLine =
        "Obraz: <a href=\"https://example.com/logo\" title=\"L\"><img id=\"i\" alt=\"L\" src=\"x.png\"></a> za obrazem"
        "<div>druga linia</div>";
    const char* const lineOfItsOwn = "<div>Tekst</div><div><img id=\"i\" alt=\"L\" src=\"x.png\"></div>";
    const char* const linkedLineOfItsOwn = "<div>Tekst</div><div><a href=\"https://example.com/\" title=\"L\">"
                                           "<img id=\"i\" alt=\"L\" src=\"x.png\"></a></div>";
    const char* const tableInLine =
        "<div>Tabela: <table id=\"t\" border=\"1\"><tbody><tr><td id=\"a\">a</td><td>b</td></tr></tbody></table></div>";
    const char* const firstInCell = "<div>Przed</div><table><tbody><tr><td><img id=\"i\" alt=\"L\" src=\"x.png\"> logo</td>"
                                    "<td>B</td></tr></tbody></table><div>po</div>";
    const Case cases[] = {
        {Cmd::ImageProperties, firstLine, "i", {{{0, 1042, "https://example.com/logo"}}, {}}, linkedFirstLine,
         "</a>MM za obrazem"},
        {Cmd::ImageProperties, linkedFirstLine, "i", {{{0, 1042, "http://"}}, {}}, firstLine, "x.png\">MM za obrazem"},
        {Cmd::ImageProperties, lineOfItsOwn, "i", {{{0, 1042, "https://example.com/"}}, {}}, linkedLineOfItsOwn,
         "</a>MM</div>"},
        {Cmd::ImageProperties, linkedLineOfItsOwn, "i", {{{0, 1042, "http://"}}, {}}, lineOfItsOwn, "x.png\">MM</div>"},
        // A picture that starts a table cell: typing goes on after it too.
        {Cmd::ImageProperties, firstInCell, "i", {{{0, 1042, "https://example.com/"}}, {}},
         "<div>Przed</div><table><tbody><tr><td><a href=\"https://example.com/\" title=\"L\">"
         "<img id=\"i\" alt=\"L\" src=\"x.png\"></a> logo</td><td>B</td></tr></tbody></table><div>po</div>",
         "</a>MM logo</td>"},
        {Cmd::ImageProperties, firstInCell, "i", {{{1, 1002, "80"}}, {{1, 1044}}},
         "<div>Przed</div><table><tbody><tr><td><img id=\"i\" alt=\"L\" src=\"x.png\" style=\"width: 80px;\"> logo</td>"
         "<td>B</td></tr></tbody></table><div>po</div>",
         "80px;\">MM logo</td>"},
        {Cmd::HyperlinkProperties, "<div>Zobacz <a href=\"http://a.example/\"><span id=\"s\">strona</span></a> teraz</div>",
         "s", {{{0, 1024, "http://b.example/"}}, {}},
         "<div>Zobacz <a href=\"http://b.example/\"><span id=\"s\">strona</span></a> teraz</div>", "MM teraz"},
        {Cmd::TableProperties, tableInLine, "a", {{{0, 1009, "3"}}, {}},
         "<div>Tabela: <table id=\"t\" border=\"3\"><tbody><tr><td id=\"a\">a</td><td>b</td></tr></tbody></table></div>",
         ">aMM</td>"},
        {Cmd::CellProperties, tableInLine, "a", {{{0, 1020, "2"}}, {}},
         "<div>Tabela: <table id=\"t\" border=\"1\"><tbody><tr><td id=\"a\" colspan=\"2\">a</td><td>b</td></tr></tbody>"
         "</table></div>",
         ">aMM</td>"},
        // Table commands: the table stays in its line.
        {Cmd::InsertRowBelow, tableInLine, "a", {},
         "<div>Tabela: <table id=\"t\" border=\"1\"><tbody><tr><td id=\"a\">a</td><td>b</td></tr><tr>"
         "<td colspan=\"1\" rowspan=\"1\"></td><td colspan=\"1\" rowspan=\"1\"></td></tr></tbody></table></div>",
         ">aMM</td>"},
        {Cmd::InsertColumnLeft, tableInLine, "a", {},
         "<div>Tabela: <table id=\"t\" border=\"1\"><tbody><tr><td></td><td id=\"a\">a</td><td>b</td></tr></tbody>"
         "</table></div>",
         ">aMM</td>"},
    };
    OpenPair("<p>x</p>", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        Engine().LoadHtml(QString::fromUtf8(c.body), Path("f.html"));
        Select(c.at, c.command == Cmd::ImageProperties ? SelectMode::Control : SelectMode::CaretEnd);
        Designer().GetEngineWidget()->setFocus();
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
        if (!c.answer.fields.empty())
            AnswerSheets({c.answer});
        Run(c.command);
        EXPECT_EQ(BodyHtml().toStdString(), c.changed);
        ActivateFrame();  // as the window manager does when the sheet closes
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }))
            << "the keys are back in the page, not in "
            << (QApplication::focusWidget() ? QApplication::focusWidget()->metaObject()->className() : "none");
        TypeAndSave(c.typed);
    }
    EXPECT_TRUE(Errors().empty());
}

// The designer's engine taking its time over a sheet's change, as on a busy
// machine: `whileApplying` runs once as the change is about to be applied.
class SlowEngine : public Html::WebEngineHtmlEngine {
public:
    using WebEngineHtmlEngine::WebEngineHtmlEngine;
    std::function<void()> whileApplying;

    bool EndChange() override
    {
        if (whileApplying)
            std::exchange(whileApplying, {})();
        return WebEngineHtmlEngine::EndChange();
    }
};

// Keys typed at once after a sheet closed reach the page in the order typed,
// after the changed element, however long the change takes: those the
// window system still had for the closed sheet and those typed into the
// window while the change is held back.
TEST_F(EditorInsertTest, KeysTypedWhileASheetsChangeIsAppliedArriveInOrder)
{
    WriteBytes(Path("f.html"), "<html><head><title>t</title></head><body><table border=\"1\"><tbody><tr><td>a</td>"
                               "</tr></tbody></table><div>Zobacz <a href=\"http://a.example/\">strona</a></div><div>"
                               "<a href=\"https://example.com/\"><img id=\"i\" alt=\"L\" src=\"x.png\"></a></div>"
                               "</body></html>");
    WriteBytes(Path("f.txt"), "");
    SlowEngine* engine = nullptr;
    Start({"-h", Path("f.html"), "-t", Path("f.txt")}, [&engine](QWidget* parent) {
        Html::WebEngineHtmlEngine::SetTimeoutsForTests(60000, 180000);
        engine = new SlowEngine(parent);
        return DesignerEngine{engine, engine};
    });
    Select("i", SelectMode::Control);
    Designer().GetEngineWidget()->setFocus();
    ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
    // A key as the window system hands it to the window's focused widget.
    const auto type = [](QWidget* window, char letter) {
        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, letter);
    };
    QPointer<QDialog> sheet;
    KvTestUi().modalHandler = [&sheet](QDialog& dialog) {
        sheet = &dialog;
        auto& pages = dynamic_cast<KvPropSheet&>(dialog);
        KvFindControl<QLineEdit>(pages.GetPage(0), 1042)->setText(QStringLiteral("http://"));
        pages.item<QPushButton>(IDOK)->click();
    };
    engine->whileApplying = [&] {
        ASSERT_TRUE(sheet && !sheet->isVisible());
        type(sheet, 'a');
        type(sheet, 'b');
        QEventLoop heldBack;
        QTimer::singleShot(300, &heldBack, [&] {
            type(&Frame(), 'c');
            type(&Frame(), 'd');
            heldBack.quit();
        });
        heldBack.exec(QEventLoop::ExcludeUserInputEvents);
    };
    Run(Cmd::ImageProperties);
    EXPECT_TRUE(WaitFor([this] { return BodyHtml().contains(QLatin1String("cd")); })) << BodyHtml().toStdString();
    const QString typed = QStringLiteral("x.png\">abcd</div>");
    EXPECT_TRUE(BodyHtml().contains(typed)) << BodyHtml().toStdString();
    Run(Cmd::Save);
    EXPECT_TRUE(FromUtf16File(ReadBytes(Path("f.html"))).contains(typed));
    EXPECT_TRUE(Errors().empty());
}

// Keys typed at once after OK on each sheet, and on Insert Picture's, reach
// the page in their order, after the element the sheet changed or inserted:
// those the window system still gave the closed sheet and those typed into
// the window while the change is applied.
TEST_F(EditorInsertTest, KeysTypedAtOnceAfterEachSheetAreNoneLost)
{
    struct Case {
        int command;
        const char* at;  // selected: a picture as a control, else the caret at its end
        std::tuple<int, int, const char*> field;
        int click;          // a button of the first page clicked first (0: none)
        const char* typed;  // where "abcd" lands
    };
    const char* const page =
        "<div id=\"d\">Zobacz <a href=\"http://a.example/\"><span id=\"s\">strona</span></a></div>"
        "<table id=\"t\" border=\"1\"><tbody><tr><td id=\"c\">A</td><td><img id=\"i\" alt=\"L\" "
        "src=\"x.png\"> logo</td></tr></tbody></table>";
    const Case cases[] = {
        {Cmd::ImageProperties, "i", {0, 1042, "https://example.com/"}, 0, "</a>abcd logo"},
        {Cmd::InsertPicture, "c", {0, 1019, "http://example.com/logo.png"}, 1018, "logo.png\">abcd</td>"},
        {Cmd::TableProperties, "c", {0, 1009, "2"}, 0, ">Aabcd</td>"},
        {Cmd::CellProperties, "c", {0, 1020, "2"}, 0, ">Aabcd</td>"},
        {Cmd::HyperlinkProperties, "s", {0, 1024, "http://b.example/"}, 0, "</a>abcd</div>"},
    };
    OpenPair("<p>x</p>", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        Engine().LoadHtml(QString::fromUtf8(page), Path("f.html"));
        Select(c.at, c.command == Cmd::ImageProperties ? SelectMode::Control : SelectMode::CaretEnd);
        Designer().GetEngineWidget()->setFocus();
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
        KvTestUi().modalHandler = [this, &c](QDialog& dialog) {
            auto& sheet = dynamic_cast<KvPropSheet&>(dialog);
            const auto& [index, id, text] = c.field;
            if (auto* tabs = sheet.findChild<QTabBar*>())
                tabs->setCurrentIndex(index);
            if (c.click)
                KvFindControl<QAbstractButton>(sheet.GetPage(0), c.click)->click();
            KvFindControl<QLineEdit>(sheet.GetPage(index), id)->setText(QString::fromUtf8(text));
            sheet.item<QPushButton>(IDOK)->click();
            // As the window system hands them on: to the closed sheet, then
            // to the window.
            for (QWidget* window : {static_cast<QWidget*>(&sheet), static_cast<QWidget*>(&Frame())})
                for (char letter : window == &sheet ? "ab" : "cd")
                    if (letter)
                        QTest::keyClick(window->focusWidget() ? window->focusWidget() : window, letter);
        };
        Run(c.command);
        EXPECT_TRUE(WaitFor([this] { return BodyHtml().contains(QLatin1String("abcd")); })) << BodyHtml().toStdString();
        EXPECT_TRUE(BodyHtml().contains(QString::fromUtf8(c.typed))) << BodyHtml().toStdString();
    }
    EXPECT_TRUE(Errors().empty());
}

// A picture's link changed in a cell of a 400-row table, again and again:
// typing goes on after the link each time, not after the table.
TEST_F(EditorInsertTest, TypingAfterAPicturesSheetInALongTableStaysInItsCell)
{
    OpenPair(QStringLiteral("<table border=\"1\"><tbody><tr><td>w0</td><td><a href=\"https://example.com/\"><img id=\"i\" "
                            "alt=\"L\" src=\"x.png\"></a> logo</td></tr>%1</tbody></table><p>koniec</p>")
                 .arg(TableRows(1, 399)),
             "");
    for (int time = 1; time <= 4; ++time) {
        SCOPED_TRACE(time);
        Select("i", SelectMode::Control);
        Designer().GetEngineWidget()->setFocus();
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
        const QByteArray link = "https://example.com/" + QByteArray::number(time);
        AnswerSheets({{{{0, 1042, link.constData()}}, {}}});
        Run(Cmd::ImageProperties);
        ActivateFrame();
        ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_M);
        const QString typed = QString::fromLatin1("</a>%1 logo</td>").arg(QString(time, QLatin1Char('m')));
        EXPECT_TRUE(WaitFor([&] { return BodyHtml().contains(typed); })) << BodyHtml().left(300).toStdString();
    }
    EXPECT_TRUE(BodyHtml().endsWith(QLatin1String("<p>koniec</p>")));
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace EditorTest
