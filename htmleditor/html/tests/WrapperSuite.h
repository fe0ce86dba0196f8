// The suite of the element, anchor, image, style, table attribute and
// document wrappers; a test program instantiates it with its engine.
#pragma once
#include "htmleditor/html/EngineCommands.h"
#include "htmleditor/html/HtmlAnchor.h"
#include "htmleditor/html/HtmlImage.h"
#include "htmleditor/html/HtmlPictureLink.h"
#include "htmleditor/html/tests/EngineTest.h"

namespace Html::Testing {

// The fixture adds nothing to EngineTest, so each test reaches the engine, document and lookup
// helpers of its Factory's EngineTest. The test bodies call them through this-> because a
// template's dependent base members are not found by plain name lookup.
template <typename Factory>
class WrapperTest : public EngineTest<Factory> {};
// Every TYPED_TEST_P below must also be named in REGISTER_TYPED_TEST_SUITE_P at the end, or gtest
// reports the suite as incomplete.
TYPED_TEST_SUITE_P(WrapperTest);

TYPED_TEST_P(WrapperTest, FindAncestorFromCellTextAndOutside)
{
    this->LoadBody("<p id=p>out</p><table id=t><tr><td id=c><b id=b>in</b></td></tr></table>");
    const CHtmlElement cell = this->Element("c");
    // FindAncestor counts the starting element itself, so a TD asking for "TD" returns itself. The
    // lines after it show that the tag name is matched without regard to case or surrounding
    // spaces. An element with no matching ancestor gives an empty wrapper, not an error.
    EXPECT_TRUE(cell.FindAncestor("TD").GetRef() == cell.GetRef());
    EXPECT_TRUE(this->Element("b").FindAncestor(" td ").GetRef() == cell.GetRef());
    EXPECT_EQ(this->Element("b").FindAncestor("table").GetTagName(), "TABLE");
    EXPECT_TRUE(this->Element("p").FindAncestor("td").IsEmpty());
}

TYPED_TEST_P(WrapperTest, ElementTextTitleAndAttributes)
{
    this->LoadBody("<p id=p title=Tip>Hello <b>world</b></p><img id=i width=120 vspace=4>");
    const CHtmlElement p = this->Element("p");
    EXPECT_EQ(p.GetTagName(), "P");
    EXPECT_EQ(p.GetTitle(), "Tip");
    // Titles are set and read as 8-bit strings, so a non-ASCII byte must survive the round trip
    // unchanged.
    p.SetTitle("Nowy tytu\xB3");  // cp1250 l-stroke
    EXPECT_EQ(p.GetTitle(), "Nowy tytu\xB3");
    // Inner text flattens child markup, so "Hello <b>world</b>" reads as "Hello world".
    // SetInnerText afterwards replaces the markup with plain text.
    EXPECT_EQ(p.GetInnerText(), "Hello world");
    p.SetInnerHtml("<i>x</i>y");
    EXPECT_EQ(p.GetInnerHtml(), "<i>x</i>y");
    p.SetInnerText("plain");
    EXPECT_EQ(p.GetInnerHtml(), "plain");

    const CHtmlElement image = this->Element("i");
    // The value starts non-empty, so a true return is seen to overwrite it with the attribute's
    // text.
    CStringA value("unchanged");
    EXPECT_TRUE(image.GetAttribute(AttrWidth, value));
    EXPECT_EQ(value, "120");
    EXPECT_FALSE(image.GetAttribute(AttrHeight, value));
    image.RemoveAttribute(AttrVSpace);
    EXPECT_FALSE(image.GetAttribute(AttrVSpace, value));
    image.RemoveAttribute(AttrHSpace);  // absent: no error
}

TYPED_TEST_P(WrapperTest, AnchorColourHrefTitleText)
{
    this->LoadBody("<a id=r href='a b.html' style='color: rgb(255,0,0)'>x</a>"
                   "<a id=g href='http://example.com/' style='color:#00ff00'>y</a><a id=n>z</a><a id=b href='http://[bad'>w</a>");
    // GetColor parses both rgb() and hex notation into one 0xRRGGBB integer. -1 means the anchor
    // has no colour.
    EXPECT_EQ(CHtmlAnchor(this->ById("r")).GetColor(), 0xFF0000);
    EXPECT_EQ(CHtmlAnchor(this->ById("g")).GetColor(), 0x00FF00);
    const CHtmlAnchor none(this->ById("n"));
    EXPECT_EQ(none.GetColor(), -1);
    none.SetColor(0x0000FF);
    EXPECT_EQ(none.GetColor(), 0x0000FF);
    // Setting -1 removes the colour property from the inline style rather than writing a value,
    // which the style lookup below confirms.
    none.SetColor(-1);
    CStringA color;
    EXPECT_FALSE(CHtmlStyle(none.GetRef()).GetAttribute(StyleColor, color));

    // GetHref returns the attribute text as written. It is not resolved or escaped, so the space
    // stays and an unparsable address is returned untouched.
    EXPECT_EQ(CHtmlAnchor(this->ById("r")).GetHref(), "a b.html") << "as written";
    EXPECT_EQ(CHtmlAnchor(this->ById("g")).GetHref(), "http://example.com/");
    EXPECT_EQ(CHtmlAnchor(this->ById("b")).GetHref(), "http://[bad");  // no address: as written
    none.SetHref("http://kvo.example/");
    none.SetTitle("Tip");
    none.SetText("Link");
    EXPECT_EQ(none.GetHref(), "http://kvo.example/");
    EXPECT_EQ(none.GetTitle(), "Tip");
    EXPECT_EQ(none.GetText(), "Link");
}

TYPED_TEST_P(WrapperTest, ImageSourceAltBorderMarginsAlign)
{
    this->LoadBody("<img id=a src='file:///C:/My%20Pictures/a.png' alt=Logo border=2 vspace=3 hspace=x align=TextTop>"
                   "<img id=b src='Obrazy/\xC5\xBC\xC3\xB3\xC5\x82w.png' align=wrong>"
                   "<img id=c src='http://example.com/a%20b%C3%B3.png'>");
    const CHtmlImage a(this->ById("a"));
    // GetSrc unescapes %20 in a file address. An hspace of "x" reads as "0", and the align value
    // is matched without regard to case.
    EXPECT_EQ(a.GetSrc(), "file:///C:/My Pictures/a.png");
    EXPECT_EQ(a.GetAlt(), "Logo");
    EXPECT_EQ(a.GetBorder(), "2");
    EXPECT_EQ(a.GetVSpace(), "3");
    EXPECT_EQ(a.GetHSpace(), "0");
    EXPECT_EQ(a.GetAlign(), ImageAlignTextTop);
    // A local path with Polish letters comes back as the user wrote it.
    EXPECT_EQ(CHtmlImage(this->ById("b")).GetSrc(), "file:///templates/Obrazy/\xBF\xF3\xB3w.png");
    // An align value outside the known set reads as ImageAlignNone.
    EXPECT_EQ(CHtmlImage(this->ById("b")).GetAlign(), ImageAlignNone);
    // For this http address only the %20 escape is expected to be undone; the other escapes stay
    // as written.
    EXPECT_EQ(CHtmlImage(this->ById("c")).GetSrc(), "http://example.com/a b%C3%B3.png");

    // An empty margin removes the attribute entirely. A non-numeric one is stored as "0", as the
    // next lines check.
    a.SetVSpace("");
    CStringA value;
    EXPECT_FALSE(a.GetElement().GetAttribute(AttrVSpace, value));
    a.SetHSpace("abc");
    EXPECT_TRUE(a.GetElement().GetAttribute(AttrHSpace, value));
    EXPECT_EQ(value, "0");
    a.SetVSpace("7");
    EXPECT_EQ(a.GetVSpace(), "7");
    // Zero is not a valid alignment, so setting it leaves the image with no alignment.
    a.SetAlign(0);
    EXPECT_EQ(a.GetAlign(), ImageAlignNone);
    a.SetAlign(ImageAlignAbsMiddle);
    EXPECT_EQ(a.GetAlign(), ImageAlignAbsMiddle);
    // SetSrc takes the path as typed; reading it back resolves it against the document folder like
    // any relative src.
    a.SetSrc("logo \xB3.png");
    a.SetAlt("\xA3\xF3\x64\xBC");
    EXPECT_EQ(a.GetAlt(), "\xA3\xF3\x64\xBC");
    EXPECT_EQ(a.GetSrc(), "file:///templates/logo \xB3.png");
}

TYPED_TEST_P(WrapperTest, ImageSizes)
{
    this->LoadBody("<img id=p style='width:50%'><img id=x style='width:120px'><img id=a width=200><img id=n>");
    struct Case {
        const char* id;
        const char* value;
        bool percent;
    };
    // Each case traces GetWidth. A style width wins over the attribute, a trailing % sets percent,
    // px is stripped from "120px", and an image with no width gives an empty value with percent
    // false.
    for (const Case& c : {Case{"p", "50", true}, Case{"x", "120", false}, Case{"a", "200", false}, Case{"n", "", false}}) {
        const CHtmlSize size = CHtmlImage(this->ById(c.id)).GetWidth();
        EXPECT_EQ(size.value, c.value) << c.id;
        EXPECT_EQ(size.percent, c.percent) << c.id;
    }
    const CHtmlImage image(this->ById("a"));
    // Image "a" had only a width attribute; SetWidth writes the inline style and appends "%" when
    // percent is set, giving "75%".
    image.SetWidth({"75", true});
    CStringA style;
    EXPECT_TRUE(image.GetStyle().GetAttribute(StyleWidth, style));
    EXPECT_EQ(style, "75%");
    image.SetHeight({"30", false});
    EXPECT_EQ(image.GetHeight().value, "30");
    // Each pass first sets a width, then clears it with "0" or "". Both the style property and the
    // attribute must disappear.
    for (const char* cleared : {"0", ""}) {
        image.SetWidth({"75", true});
        image.SetWidth({cleared, false});
        CStringA attribute;
        EXPECT_FALSE(image.GetStyle().GetAttribute(StyleWidth, style)) << cleared;
        EXPECT_FALSE(image.GetElement().GetAttribute(AttrWidth, attribute)) << cleared;
    }
}

TYPED_TEST_P(WrapperTest, StyleReadWriteRemove)
{
    this->LoadBody("<span id=s style='color:#123456'>x</span>");
    const CHtmlStyle style(this->ById("s"));
    // A false return must leave the out-parameter untouched, so "kept" survives the missing width.
    CStringA value("kept");
    EXPECT_FALSE(style.GetAttribute(StyleWidth, value));
    EXPECT_EQ(value, "kept");
    EXPECT_TRUE(style.GetAttribute(StyleColor, value));
    EXPECT_NE(value, "kept");
    // Removing a property that is already gone is expected to be harmless.
    style.RemoveAttribute(StyleColor);
    style.RemoveAttribute(StyleColor);
    EXPECT_FALSE(style.GetAttribute(StyleColor, value));
    // A bare number written to a size property reads back with px appended.
    style.SetAttribute(StyleHeight, "12");
    EXPECT_TRUE(style.GetAttribute(StyleHeight, value));
    EXPECT_EQ(value, "12px");
}

TYPED_TEST_P(WrapperTest, TableAttributes)
{
    this->LoadBody("<table id=t style='width:400px' width=300 height=20 cellspacing=2 cellpadding=3 border=1 "
                   "bordercolor=beige bgcolor='#00ff00' align=' CENTER ' background=bg.png>"
                   "<tr><td id=c1 width=50% height=120px align=JUSTIFY valign=Bottom nowrap bgcolor=zzz>a</td>"
                   "<td id=c2 colspan=x rowspan=2 background=c.png>b</td></tr></table>");
    const CHtmlTable table = this->Table();
    // The style width of 400px wins over the width attribute of 300, and px is stripped from the
    // value. The height has no style, so it comes from the attribute.
    CHtmlSize size = table.GetWidth();
    EXPECT_EQ(size.value, "400");
    EXPECT_FALSE(size.percent);
    EXPECT_EQ(table.GetHeight().value, "20");
    // An empty size leaves the table with none: the style and the attribute go.
    table.SetWidth({"", false});
    table.SetHeight({"", false});
    EXPECT_EQ(table.GetWidth().value, "");
    EXPECT_EQ(table.GetHeight().value, "");
    EXPECT_EQ(table.GetCellSpacing(), "2");
    EXPECT_EQ(table.GetCellPadding(), "3");
    EXPECT_EQ(table.GetBorder(), "1");
    // The named colour beige resolves to its RGB integer. The align value " CENTER " is trimmed
    // and matched without regard to case.
    EXPECT_EQ(table.GetBorderColor(), 0xF5F5DC);
    EXPECT_EQ(table.GetBgColor(), 0x00FF00);
    EXPECT_EQ(table.GetAlign(), TableAlignCenter);
    EXPECT_EQ(table.GetBackground(), "bg.png");
    table.SetBgColor(-1);
    EXPECT_EQ(table.GetBgColor(), -1);
    table.SetBorderColor(0x102030);
    EXPECT_EQ(table.GetBorderColor(), 0x102030);
    // 7 is outside the alignment range, so the table ends with no alignment.
    table.SetAlign(7);
    EXPECT_EQ(table.GetAlign(), TableAlignNone);
    table.SetWidth({"80", true});
    size = table.GetWidth();
    EXPECT_EQ(size.value, "80");
    EXPECT_TRUE(size.percent);

    const CHtmlTableCell c1(this->ById("c1"));
    // Cell sizes come from attributes. "50%" splits into 50 with percent set, but "120px" keeps
    // its unit, unlike the table's style width.
    size = c1.GetWidth();
    EXPECT_EQ(size.value, "50");
    EXPECT_TRUE(size.percent);
    size = c1.GetHeight();
    EXPECT_EQ(size.value, "120px");
    EXPECT_FALSE(size.percent);
    EXPECT_EQ(c1.GetAlign(), CellAlignJustify);
    EXPECT_EQ(c1.GetVAlign(), CellVAlignBottom);
    EXPECT_TRUE(c1.GetNoWrap());
    // The invalid bgcolor zzz reads as -1, the same as no colour.
    EXPECT_EQ(c1.GetBgColor(), -1);
    c1.SetAlign(CellAlignJustify);
    // Setting the alignment again must not disturb the cell's content.
    EXPECT_EQ(c1.GetElement().GetInnerText(), "a");
    EXPECT_EQ(c1.GetAlign(), CellAlignJustify);
    c1.SetNoWrap(false);
    EXPECT_FALSE(c1.GetNoWrap());
    c1.SetBgColor(0xABCDEF);
    EXPECT_EQ(c1.GetBgColor(), 0xABCDEF);
    c1.SetWidth({"40", false});
    EXPECT_EQ(c1.GetWidth().value, "40");

    const CHtmlTableCell c2(this->ById("c2"));
    // A non-numeric colspan reads as "1", whether it came from the markup or from SetColSpan. The
    // cell index is zero-based, so the second cell is 1.
    EXPECT_EQ(c2.GetColSpan(), "1");
    EXPECT_EQ(c2.GetRowSpan(), "2");
    EXPECT_EQ(c2.GetBackground(), "c.png");
    c2.SetColSpan("x");
    EXPECT_EQ(c2.GetColSpan(), "1");
    c2.SetColSpan("3");
    EXPECT_EQ(c2.GetColSpan(), "3");
    EXPECT_EQ(c2.GetCellIndex(), 1);
    EXPECT_TRUE(c2.IsLastInRow());
    EXPECT_FALSE(c1.IsLastInRow());
    EXPECT_TRUE(c2.IsInLastRow());
    EXPECT_EQ(c2.GetRow().GetRowIndex(), 0);
}

TYPED_TEST_P(WrapperTest, TableSizeCountsCellsPerRow)
{
    this->LoadBody("<table id=t><thead><tr><td>h</td></tr></thead><tr><td>a</td><td>b</td></tr>"
                   "<tr><td>c</td><td>d</td><td>e</td></tr><tfoot><tr><td>f</td></tr></tfoot></table>");
    CStringA rows, columns;
    // The rows count covers the thead, body and tfoot rows (4). The columns count is the widest
    // row (3).
    EXPECT_TRUE(this->Table().GetSize(rows, columns));
    EXPECT_EQ(rows, "4");
    EXPECT_EQ(columns, "3");
    // Describe joins each row's cell texts with "," and the rows with "/", in document order.
    EXPECT_EQ(Describe(this->Table()), "h/a,b/c,d,e/f");
    // Row indexes run across all sections, so 3 is the tfoot row. Asking for index 4, past the
    // end, raises the error text shown, which RaisedText captures.
    EXPECT_EQ(this->Table().GetRows().GetItem(3).GetRowIndex(), 3);
    EXPECT_EQ(RaisedText([&] { this->Table().GetRows().GetItem(4); }), "Failed to get table row (4).\nInvalid result.");
}

TYPED_TEST_P(WrapperTest, SelectedElementAndInsertHtml)
{
    this->LoadBody("<p id=p>ab<b id=b>cd</b></p><p id=q>x<img id=i src=a.png>y</p>");
    // Control selection makes the image the selected element. InsertHtml then replaces it, so the
    // image vanishes from the paragraph, and the entity arrives as one 8-bit byte.
    this->Engine().Select(this->ById("i"), SelectMode::Control);
    EXPECT_EQ(this->Document().GetSelectedElement().GetTagName(), "IMG");
    this->Document().InsertHtml("&euro;");
    EXPECT_EQ(this->Element("q").GetInnerHtml(), "x\x80y");  // the euro sign in cp1250

    // With the caret at the end inside the B element, inserted text goes into it. The square
    // brackets stay as plain text.
    this->Engine().Select(this->ById("b"), SelectMode::CaretEnd);
    EXPECT_EQ(this->Document().GetSelectedElement().GetTagName(), "B");
    this->Document().InsertHtml("[first name]");
    EXPECT_EQ(this->Element("b").GetInnerText(), "cd[first name]");
}

TYPED_TEST_P(WrapperTest, DocumentSourceBodyTextAndNewElements)
{
    this->LoadBody("<p>Hello</p>");
    const CStringW source = this->Document().GetHtmlSource();
    EXPECT_EQ(source.Left(6), CStringW(u"<html>"));
    EXPECT_NE(source.Find(u"<p>Hello</p>"), -1);
    EXPECT_EQ(this->Document().GetBodyText(), CStringW(u"Hello"));

    // CreateElement maps each kind to a new element. The element is not attached, so asking for
    // its parent node raises an error.
    EXPECT_EQ(this->Document().CreateElement(KindTable).GetTagName(), "TABLE");
    EXPECT_EQ(this->Document().CreateElement(KindImage).GetTagName(), "IMG");
    const CHtmlElement link = this->Document().CreateElement(KindAnchor);
    EXPECT_EQ(link.GetTagName(), "A");
    EXPECT_TRUE(CHtmlNode(link.GetRef()).GetRef() == link.GetRef());
    EXPECT_EQ(RaisedText([&] { CHtmlNode(link.GetRef()).GetParentNode(); }),
              "Failed to get parent node IHTMLDOMNode interface.\nInvalid result.");
    // rfind with position 0 is a starts-with check. An unknown kind gives an empty tag between the
    // angle brackets, then the engine's description.
    EXPECT_EQ(RaisedText([&] { this->Document().CreateElement(9); }).rfind("Failed to create HTML object: <>\n\nDescription: ", 0), 0u);
}

TYPED_TEST_P(WrapperTest, EngineErrorsCarryDescriptionAndSource)
{
    this->LoadBody("<table id=t><tr><td>a</td></tr></table>");
    const std::string text = RaisedText([&] { this->Table().GetRows().GetItem(0).DeleteCell(5); });
    // Deleting cell 5 of a one-cell row fails inside the engine. The message carries both indexes,
    // the engine's description and a Source line naming the DOM exception.
    EXPECT_EQ(text.rfind("Failed to delete table cell. Row index (0), Cell index (5).\n\nDescription: ", 0), 0u) << text;
    EXPECT_NE(text.find("\nSource: IndexSizeError"), std::string::npos) << text;
}

TYPED_TEST_P(WrapperTest, RemovedNodeLivesOnAndComesBack)
{
    this->LoadBody("<div id=d><p id=p>text</p></div>");
    const CHtmlNode div(this->ById("d"));
    // RemoveNode returns the detached node. It keeps its content and can be appended again, after
    // which it serialises with quoted attributes and reports the div as its parent.
    const CHtmlNode removed = CHtmlNode(this->ById("p")).RemoveNode();
    EXPECT_EQ(this->Element("d").GetInnerHtml(), "");
    EXPECT_EQ(CHtmlElement(removed.GetRef()).GetInnerText(), "text");
    div.AppendChild(removed);
    EXPECT_EQ(this->Element("d").GetInnerHtml(), "<p id=\"p\">text</p>");
    EXPECT_TRUE(removed.GetParentNode().GetRef() == div.GetRef());
}

TYPED_TEST_P(WrapperTest, PictureLinkAddedAndRemovedInPlace)
{
    this->LoadBody("<p id=p>before<img id=i alt=Logo>after</p>");
    const CHtmlImage picture(this->ById("i"));
    // LinkPicture wraps the image in a new anchor in place and copies the image's alt into the
    // anchor's title. UnlinkPicture must restore the exact original markup.
    const CHtmlAnchor link = LinkPicture(this->Document(), picture, "http://example.com/");
    EXPECT_EQ(this->Element("p").GetInnerHtml(),
              "before<a href=\"http://example.com/\" title=\"Logo\"><img id=\"i\" alt=\"Logo\"></a>after");
    UnlinkPicture(picture, link);
    EXPECT_EQ(this->Element("p").GetInnerHtml(), "before<img id=\"i\" alt=\"Logo\">after");
}

TYPED_TEST_P(WrapperTest, RecordedInsertionUndoesAndRedoes)
{
    this->LoadBody("<p id=p>text</p>");
    IHtmlEngine& engine = this->Engine();
    const CHtmlTable table(this->Document().CreateElement(KindTable));
    table.AppendRows(1, 2);
    const CHtmlNode parent(this->ById("p"));
    parent.AppendChild(table.GetNode());
    // Appending through the node wrapper alone leaves nothing to undo. RecordInsertion turns the
    // table's insertion into an undo step, which QueryCommandStatus's bit mask then reports as
    // enabled.
    engine.RecordInsertion(table.GetRef(), parent.GetRef());
    EXPECT_TRUE(engine.QueryCommandStatus(Command::Undo) & kCommandEnabled);
    engine.ExecCommand(Command::Undo);
    EXPECT_EQ(this->Element("p").GetInnerText(), "text");
    EXPECT_EQ(this->Document().GetHtmlSource().Find(u"<table"), -1);
    engine.ExecCommand(Command::Redo);
    EXPECT_NE(this->Document().GetHtmlSource().Find(u"<table"), -1);
    // After Redo, a second Undo must remove the table again, so the recorded step stays usable in
    // both directions.
    engine.ExecCommand(Command::Undo);
    EXPECT_EQ(this->Document().GetHtmlSource().Find(u"<table"), -1);
}

// A table changed and a table taken out are one step of undo each: Undo
// gives back each table as it was, Redo the change, in their order.
TYPED_TEST_P(WrapperTest, RecordedChangesUndoAndRedoInOrder)
{
    this->LoadBody("<p id=p>text</p><table id=t border=1><tbody><tr><td>a</td></tr></tbody></table>"
                   "<table id=u><tbody><tr><td>u</td></tr></tbody></table>");
    IHtmlEngine& engine = this->Engine();
    // Each snapshot of the body's inner HTML is taken after a BeginChange/EndChange pair.
    // EndChange is expected to report that a step was recorded.
    const auto body = [&engine] { return engine.GetText(engine.Body(), ElementText::InnerHtml); };
    const QString loaded = body();
    engine.BeginChange(this->ById("t"));
    CHtmlTable(this->ById("t")).AppendRows(1, 2);
    EXPECT_TRUE(engine.EndChange());
    const QString grown = body();
    engine.BeginChange(this->ById("u"));
    CHtmlNode(this->ById("u")).RemoveNode();
    EXPECT_TRUE(engine.EndChange());
    const QString removed = body();
    // These guards make sure both edits changed the body. Otherwise the undo and redo comparisons
    // below could pass without anything happening.
    ASSERT_NE(grown, loaded);
    ASSERT_NE(removed, grown);

    engine.ExecCommand(Command::Undo);
    EXPECT_EQ(body(), grown);
    engine.ExecCommand(Command::Undo);
    EXPECT_EQ(body(), loaded);
    engine.ExecCommand(Command::Redo);
    EXPECT_EQ(body(), grown);
    engine.ExecCommand(Command::Redo);
    EXPECT_EQ(body(), removed);
}

TYPED_TEST_P(WrapperTest, DirtyFlagAndSavedBytes)
{
    this->LoadBody("<p id=p>x</p>");
    IHtmlEngine& engine = this->Engine();
    // A freshly loaded body is clean, and any DOM edit such as a title sets the dirty flag.
    // SetDirty(false) clears it.
    EXPECT_FALSE(engine.IsDirty());
    this->Element("p").SetTitle("t");
    EXPECT_TRUE(engine.IsDirty());
    engine.SetDirty(false);
    EXPECT_FALSE(engine.IsDirty());
    // Save returns UTF-16 bytes behind the FF FE mark. The text is built by skipping those 2 bytes
    // and halving the rest into code units, and saving leaves the document clean.
    const QByteArray bytes = engine.Save();
    ASSERT_GE(bytes.size(), 2);
    EXPECT_EQ(bytes.left(2), QByteArray("\xFF\xFE"));
    const QString text(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    EXPECT_TRUE(text.contains(QStringLiteral("<p id=\"p\" title=\"t\">x</p>"))) << text.toStdString();
    EXPECT_FALSE(engine.IsDirty());
}

// What a template holds beyond its elements comes back from the engine as it
// was: the doctype and comments before the html element, a refresh it
// declares, and the removable-block tags around table rows, through loading,
// the source view and back, and saving.
TYPED_TEST_P(WrapperTest, TemplateKeepsDoctypeRefreshAndBlocksAroundRows)
{
    const QString original = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<!-- sales footer -->\r\n"
        "<html><head><meta http-equiv=\"refresh\" content=\"0;url=about:blank\"><title>F</title></head>"
        "<body><table id=\"t\"><tbody><tr><td>[First name]</td></tr>{rt}<tr><td>Mobile: [Mobile]</td></tr>{/rt}"
        "<tr>{rt}<td>a</td>{/rt}<td>b</td></tr></tbody></table><p>{rt}[Phone]{/rt}</p></body></html>");
    this->Engine().LoadHtml(original, QStringLiteral("/templates/footer.html"));
    // This decodes Save's output the same way: skip the 2-byte mark and read the rest as UTF-16
    // code units.
    const auto saved = [this] {
        const QByteArray bytes = this->Engine().Save();
        return QString(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    };
    const QString first = saved();
    for (const char* kept :
         {"<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<!-- sales footer -->\r\n<html>",
          "<meta http-equiv=\"refresh\" content=\"0;url=about:blank\">",
          "</tr>{rt}<tr><td>Mobile: [Mobile]</td></tr>{/rt}<tr>{rt}<td>a</td>{/rt}<td>b</td></tr>",
          "<p>{rt}[Phone]{/rt}</p>"})
        EXPECT_TRUE(first.contains(QString::fromUtf8(kept))) << kept << "\n" << first.toStdString();
    // No text beginning kv- may reach the saved output. The row count shows the {rt} text did not
    // push rows out of the table.
    EXPECT_FALSE(first.contains(QLatin1String("kv-"))) << first.toStdString();
    EXPECT_EQ(this->Table().GetRows().GetCount(), 3) << "the rows are still in the table";

    // Designer -> source -> designer, twice, then save.
    for (int round = 0; round < 2; ++round) {
        const CStringW source = this->Document().GetHtmlSource();
        const QString text(reinterpret_cast<const QChar*>(source.GetString()), source.GetLength());
        EXPECT_TRUE(text.startsWith(QLatin1String("<!DOCTYPE html PUBLIC"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QLatin1String("</tr>{rt}<tr>"))) << text.toStdString();
        EXPECT_FALSE(text.contains(QLatin1String("charset=unicode"))) << "the source shows the template's own charset";
        this->Engine().LoadHtml(text, QStringLiteral("/templates/footer.html"));
    }
    EXPECT_EQ(saved(), first);
}

// Rows written straight into a table, as most footers have them: the
// section the parser adds around them must not come between a block tag and
// its rows, or the server's removal of the block would take the section's
// start tag with it.
TYPED_TEST_P(WrapperTest, BlockBeforeFirstRowStaysWithItsRows)
{
    this->Engine().LoadHtml(QStringLiteral("<html><head></head><body><table id=\"t\">{rt}<tr><td>Tel: [Phone]</td></tr>"
                                           "{/rt}<tr><td>Firm</td></tr></table></body></html>"),
                            QStringLiteral("/templates/footer.html"));
    const QByteArray bytes = this->Engine().Save();
    const QString saved(reinterpret_cast<const QChar*>(bytes.constData() + 2), (bytes.size() - 2) / 2);
    // The block tag must stay directly before its row, with no tbody start tag between them. Two
    // rows must remain in the table.
    EXPECT_TRUE(saved.contains(QLatin1String("{rt}<tr><td>Tel: [Phone]</td></tr>{/rt}<tr>"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QLatin1String("{rt}<tbody>"))) << saved.toStdString();
    EXPECT_FALSE(saved.contains(QLatin1String("kv-"))) << saved.toStdString();
    EXPECT_EQ(this->Table().GetRows().GetCount(), 2);
}

// Every test defined above must be named here exactly once; the order of the names does not
// matter.
REGISTER_TYPED_TEST_SUITE_P(WrapperTest, TemplateKeepsDoctypeRefreshAndBlocksAroundRows,
                            BlockBeforeFirstRowStaysWithItsRows, FindAncestorFromCellTextAndOutside, ElementTextTitleAndAttributes,
                            AnchorColourHrefTitleText, ImageSourceAltBorderMarginsAlign, ImageSizes,
                            StyleReadWriteRemove, TableAttributes, TableSizeCountsCellsPerRow,
                            SelectedElementAndInsertHtml, DocumentSourceBodyTextAndNewElements,
                            EngineErrorsCarryDescriptionAndSource, RemovedNodeLivesOnAndComesBack,
                            PictureLinkAddedAndRemovedInPlace, RecordedInsertionUndoesAndRedoes,
                            RecordedChangesUndoAndRedoInOrder, DirtyFlagAndSavedBytes);

}  // namespace Html::Testing
