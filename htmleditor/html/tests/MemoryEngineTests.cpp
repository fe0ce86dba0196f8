// The engine suites on the in-memory engine, and what needs no real engine:
// empty wrappers, the result check's text forms, values, the moniker.
#include <climits>

#include "htmleditor/html/HtmlAnchor.h"
#include "htmleditor/html/HtmlImage.h"
#include "htmleditor/html/HtmlMoniker.h"
#include "htmleditor/html/HtmlValues.h"
#include "htmleditor/html/TemplateMarkers.h"
#include "htmleditor/html/memory/MemoryHtmlEngine.h"
#include "htmleditor/html/tests/TableEditingSuite.h"
#include "htmleditor/html/tests/WrapperSuite.h"
#include "platform/win32/WinError.h"

namespace Html::Testing {

// Each call makes a new in-memory engine, so every case of the two suites runs on an engine of its
// own, held by the fixture's shared pointer and dropped after the case.
struct MemoryEngineFactory {
    static std::shared_ptr<IHtmlEngine> Make() { return std::make_shared<MemoryHtmlEngine>(); }
};

// Runs every case registered in WrapperTest and TableEditingTest on the in-memory engine, under
// the prefix Memory.
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, WrapperTest, MemoryEngineFactory);
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, TableEditingTest, MemoryEngineFactory);

namespace {

// A default-constructed wrapper holds no node, so its first call raises the text naming the
// interface that call needs. The two brace-constructed cases show that wrapping an empty NodeRef
// already raises in the constructor. A style built from an empty ref reports the element interface
// rather than the style one.
TEST(EmptyWrapperTest, RaisesInterfaceTextWithoutEngine)
{
    const std::pair<std::function<void()>, const char*> cases[] = {
        {[] { CHtmlNode().RemoveNode(); }, "Failed to retrieve IHTMLDOMNode interface."},
        {[] { CHtmlNode{NodeRef()}; }, "Failed to retrieve IHTMLDOMNode interface."},
        {[] { CHtmlElement().GetTagName(); }, "Failed to retrieve IHTMLElement interface."},
        {[] { CHtmlDocument().GetBodyText(); }, "Failed to retrieve IHTMLDocument2 interface."},
        {[] { CHtmlAnchor().GetHref(); }, "Failed to retrieve IHTMLAnchorElement interface."},
        {[] { CHtmlImage().GetAlign(); }, "Failed to retrieve IHTMLImgElement interface."},
        {[] { CHtmlStyle().RemoveAttribute(StyleColor); }, "Failed to retreive IHTMLStyle interface."},
        {[] { CHtmlStyle{NodeRef()}; }, "Failed to retrieve IHTMLElement interface."},
        {[] { CHtmlTable().GetBorder(); }, "Failed to retrieve IHTMLTable interface."},
        {[] { CHtmlTableRow().GetRowIndex(); }, "Failed to retrieve IHTMLTableRow interface."},
        {[] { CHtmlTableCell().GetColSpan(); }, "Failed to retrieve IHTMLTableCell interface."},
        {[] { CHtmlTableRows().GetCount(); }, "Failed to retrieve IHTMLElementCollection interface of table rows."},
        {[] { CHtmlTableCells().GetItem(0); }, "Failed to retrieve IHTMLElementCollection interface of table rows."},
    };
    // RaisedText returns "" when nothing is raised, so a call that wrongly succeeds fails the
    // comparison with its expected text.
    for (const auto& [call, text] : cases)
        EXPECT_EQ(RaisedText(call), text);
}

// A typed wrapper built on an element of another kind comes out empty rather than raising. The
// paragraph gives a valid CHtmlElement but an empty image, anchor and cell, while the img element
// gives a valid image.
TEST(WrapperKindTest, WrongElementGivesEmptyWrapper)
{
    MemoryHtmlEngine engine;
    engine.LoadHtml("<p id=p>x</p><img id=i>", QString());
    const NodeRef p = engine.ElementById("p");
    EXPECT_FALSE(CHtmlElement(p).IsEmpty());
    EXPECT_TRUE(CHtmlImage(p).IsEmpty());
    EXPECT_TRUE(CHtmlAnchor(p).IsEmpty());
    EXPECT_TRUE(CHtmlTableCell(p).IsEmpty());
    EXPECT_FALSE(CHtmlImage(engine.ElementById("i")).IsEmpty());
}

// An engine whose calls fail or come back empty where a test says so.
class FailingEngine : public MemoryHtmlEngine {
public:
    // When set, every read of the attribute named "title" throws this error. Reads of other
    // attributes pass through to the in-memory engine.
    std::optional<EngineError> titleError;
    // When true, CreateElement returns an empty NodeRef instead of a new element.
    bool noElements = false;
    // When true, Body returns an empty NodeRef.
    bool noBody = false;

    std::optional<QString> GetAttribute(const NodeRef& element, const QString& name) override
    {
        if (titleError && name == "title")
            throw *titleError;
        return MemoryHtmlEngine::GetAttribute(element, name);
    }
    NodeRef CreateElement(const QString& tag) override
    {
        return noElements ? NodeRef() : MemoryHtmlEngine::CreateElement(tag);
    }
    NodeRef Body() override { return noBody ? NodeRef() : MemoryHtmlEngine::Body(); }
};

// The raised text is the wrapper's message, a blank line and a Description line, then a Source
// line only when the error has a source. An error with an empty description leaves the bare
// message, and the exception then carries E_FAIL and the wrapper's source file name.
TEST(ResultCheckTest, TextForms)
{
    FailingEngine engine;
    engine.LoadHtml("<p id=p>x</p>", QString());
    const CHtmlElement p(engine.ElementById("p"));

    engine.titleError = EngineError("Access denied.", "SecurityError");
    EXPECT_EQ(RaisedText([&] { p.GetTitle(); }),
              "Failed to get html element title.\n\nDescription: Access denied.\nSource: SecurityError");
    engine.titleError = EngineError("Access denied.");
    EXPECT_EQ(RaisedText([&] { p.GetTitle(); }), "Failed to get html element title.\n\nDescription: Access denied.");
    engine.titleError = EngineError(QString());
    try {
        p.GetTitle();
        ADD_FAILURE() << "no exception";
    } catch (const Error::KvExceptionCommon& error) {
        EXPECT_EQ(error.GetCode(), E_FAIL);
        EXPECT_EQ(error.GetMessage(), "Failed to get html element title.");
        EXPECT_EQ(error.GetSourceFile(), "HtmlElement");
    }

    // An empty result from the engine adds "Invalid result." on its own line after the message
    // naming the tag. An empty body fails when GetBodyText wraps it as an element.
    engine.noElements = true;
    EXPECT_EQ(RaisedText([&] { CHtmlDocument(&engine).CreateElement(KindTable); }),
              "Failed to create HTML object: <table>\nInvalid result.");
    engine.noBody = true;
    EXPECT_EQ(RaisedText([&] { CHtmlDocument(&engine).GetBodyText(); }), "Failed to retrieve IHTMLElement interface.");
}

// Node references are bound to the document they came from. Loading new markup into the same
// engine makes old references fail with InvalidStateError, while two references to the same node
// of the current document compare equal. Once the engine is destroyed, a call fails with a
// description but no Source line.
TEST(NodeRefTest, StaleAfterNewDocumentOrEngine)
{
    auto engine = std::make_unique<MemoryHtmlEngine>();
    engine->LoadHtml("<p id=p>x</p>", QString());
    const CHtmlElement p(engine->ElementById("p"));
    engine->LoadHtml("<p id=p>y</p>", QString());
    EXPECT_EQ(RaisedText([&] { p.GetInnerText(); }),
              "Failed to get html element inner text.\n\nDescription: The node belongs to a document that was "
              "replaced.\nSource: InvalidStateError");
    // Taken from the second document, so it is still current until the engine is reset.
    const CHtmlElement q(engine->ElementById("p"));
    EXPECT_TRUE(q.GetRef() == CHtmlElement(engine->ElementById("p")).GetRef());
    engine.reset();
    EXPECT_EQ(RaisedText([&] { q.GetInnerText(); }),
              "Failed to get html element inner text.\n\nDescription: The HTML document is gone.");
}

// Worked readings from the table. "rgb(256,1,x)" gives 0x000100: the out-of-range red and the
// unreadable blue both count as 0. "rgb( +1,-1,3)" gives 0x01FF03, with -1 landing as FF. "rgb(1
// ,2,3)" keeps only the red 1. A bare "12" reads as hex. A second leading '#' and digits past six
// are ignored. "" and "zzz" give -1.
TEST(ValuesTest, Colours)
{
    const std::pair<const char*, int> style[] = {
        {"rgb(255,0,0)", 0xFF0000}, {"RGB(1, 2, 3)", 0x010203}, {"rgb(256,1,x)", 0x000100},
        {"#00ff00", 0x00FF00},      {"##0000Ff", 0x0000FF},     {"", -1},
        {"zzz", -1},                {"12", 0x12},               {"#1234567", 0x123456},
        {"rgb(1 ,2,3)", 0x010000},  {"rgb( +1,-1,3)", 0x01FF03},
        // A number too large for an int reads as none.
        {"rgb(99999999999,1,2)", 0x000000}, {"rgb(1,2,-99999999999)", 0x010200},
    };
    for (const auto& [text, color] : style)
        EXPECT_EQ(Values::ParseStyleColor(text), color) << text;
    // ParseHexColor does not accept the rgb() form. LegacyColor turns the name "Beige" into hex
    // and returns the other three texts shown unchanged.
    EXPECT_EQ(Values::ParseHexColor("rgb(1,2,3)"), -1);
    EXPECT_EQ(Values::FormatColor(0x0000FF), "#0000ff");
    EXPECT_EQ(Values::LegacyColor("Beige"), "#f5f5dc");
    EXPECT_EQ(Values::LegacyColor("#ABC"), "#ABC");
    EXPECT_EQ(Values::LegacyColor("transparent"), "transparent");
    EXPECT_EQ(Values::LegacyColor("nocolour"), "nocolour");
}

// ScanInt returns the fallback, here 7, for null or empty text, a leading non-digit, two signs, a
// blank after the sign, and values beyond the int range such as 2147483648. Leading blanks and
// tabs, one sign and trailing text such as "px" are accepted, and INT_MIN itself reads back
// exactly.
TEST(ValuesTest, ScanInt)
{
    const std::pair<const char*, int> reads[] = {
        {"12px", 12},         {" \t+3", 3},    {"-4", -4},          {"2147483647", 2147483647},
        {"-2147483648", INT_MIN}, {"x1", 7},   {"", 7},             {"+-3", 7},
        {"- 3", 7},           {"2147483648", 7}, {"99999999999", 7},
    };
    for (const auto& [text, value] : reads)
        EXPECT_EQ(Values::ScanInt(text, 7), value) << text;
    EXPECT_EQ(Values::ScanInt(nullptr, 7), 7);
}

// With stripPx a trailing "px" is dropped and a '%' sets the percent flag; "5%px" shows the '%'
// taken from inside, leaving "5px" with the flag set. Writing appends '%' to a percent value,
// gives "" for "0%", for an empty value and for "abc", and keeps " 12x" unchanged.
TEST(ValuesTest, Sizes)
{
    const struct {
        const char* text;
        bool stripPx;
        const char* value;
        bool percent;
    } reads[] = {{"50%", true, "50", true}, {"120px", true, "120", false}, {"120px", false, "120px", false},
                 {"5%px", true, "5px", true}, {"", true, "", false}};
    for (const auto& read : reads) {
        const CHtmlSize size = Values::ParseSize(read.text, read.stripPx);
        EXPECT_EQ(size.value, read.value) << read.text;
        EXPECT_EQ(size.percent, read.percent) << read.text;
    }
    const std::pair<CHtmlSize, const char*> writes[] = {
        {{"75", true}, "75%"}, {{"0", true}, ""}, {{"", true}, ""}, {{"abc", false}, ""}, {{" 12x", false}, " 12x"}};
    for (const auto& [size, text] : writes)
        EXPECT_EQ(Values::SizeText(size), text) << size.value.GetString();
}

TEST(HtmlMonikerTest, StreamBytes)
{
    EXPECT_EQ(CHtmlMoniker(u"C:\\a.html", u"").BindToStorage(), (std::vector<BYTE>{0xFF, 0xFE, 0, 0}));
    const CHtmlMoniker moniker(u"/t/f.html", u"a\u0142");
    EXPECT_EQ(moniker.BindToStorage(), (std::vector<BYTE>{0xFF, 0xFE, 'a', 0, 0x42, 0x01, 0, 0}));
    EXPECT_EQ(moniker.GetDisplayName(), CStringW(u"/t/f.html"));

    MemoryHtmlEngine engine;
    CHtmlDocument(&engine).Load(CHtmlMoniker(u"/t/f.html", u"<p id=p><img id=i src=a.png></p>"));
    EXPECT_EQ(CHtmlImage(engine.ElementById("i")).GetSrc(), "file:///t/a.png");
}

// Only tags the parser would move are carried as comments: those between
// rows and cells, not those in a cell, a paragraph, a script or an
// attribute; nested tables and implied rows count. Only a meta refresh is
// made inert.
TEST(TemplateMarkersTest, ProtectsOnlyTagsBetweenRowsAndCells)
{
    // Each pair is a source and its protected form. In the second pair, only the {rt} between
    // <table> and <tr> and the {/rt} after </tr> turn into comments; the first becomes kv-rt-row
    // since a bare row follows it. The markers inside the cell and after the table stay as text.
    const std::pair<const char*, const char*> cases[] = {
        {"<p>{rt}x{/rt}</p>", "<p>{rt}x{/rt}</p>"},
        {"<table>{rt}<tr><td>{rt}a{/rt}</td></tr>{/rt}</table>{rt}",
         "<table><!--kv-rt-row--><tr><td>{rt}a{/rt}</td></tr><!--kv-/rt--></table>{rt}"},
        {"<TABLE><TBODY><TR>{rt}<TD>a</TD>{/rt}</TR></TBODY></TABLE>",
         "<TABLE><TBODY><TR><!--kv-rt--><TD>a</TD><!--kv-/rt--></TR></TBODY></TABLE>"},
        {"<table><td>a{rt}<td>b</td>{rt}</table>", "<table><td>a{rt}<td>b</td><!--kv-rt--></table>"},
        {"<table><tr><td><table><tr>{rt}<td>x</td></tr></table>{/rt}</td></tr></table>",
         "<table><tr><td><table><tr><!--kv-rt--><td>x</td></tr></table>{/rt}</td></tr></table>"},
        {"<table title='a>{rt}'><!-- {rt} --><script>{rt}</script>{/rt}",
         "<table title='a>{rt}'><!-- {rt} --><script>{rt}</script><!--kv-/rt-->"},
        {"a < b {rt}", "a < b {rt}"},
        {"<meta http-equiv=\"Refresh\" content=\"0;url=about:blank\"><meta http-equiv=refresh>",
         "<meta http-equiv=\"kv-inert-Refresh\" content=\"0;url=about:blank\"><meta http-equiv=kv-inert-refresh>"},
        {"<meta http-equiv=\"content-type\" content=\"refresh\"><p>refresh</p>",
         "<meta http-equiv=\"content-type\" content=\"refresh\"><p>refresh</p>"},
    };
    // Both directions are checked, so every protected form must restore exactly to its source,
    // including the cases that change nothing.
    for (const auto& [html, protectedHtml] : cases) {
        EXPECT_EQ(ProtectTemplateMarkers(QString::fromLatin1(html)), QString::fromLatin1(protectedHtml)) << html;
        EXPECT_EQ(RestoreTemplateMarkers(QString::fromLatin1(protectedHtml)), QString::fromLatin1(html)) << html;
    }
    // The section a parser adds between a tag and the bare row after it.
    EXPECT_EQ(RestoreTemplateMarkers(QStringLiteral("<table><!--kv-rt-row-->\r\n<tbody><tr><td>a</td></tr>"
                                                    "<!--kv-/rt--></tbody></table>")),
              QStringLiteral("<table>\r\n<tbody>{rt}<tr><td>a</td></tr>{/rt}</tbody></table>"));
}

}  // namespace
}  // namespace Html::Testing
