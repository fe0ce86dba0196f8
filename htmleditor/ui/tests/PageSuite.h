// The property pages on an HTML engine: what each sheet reads, what it
// writes and in which order, and what keeps it open. A test program
// instantiates the suite with its engine.
#pragma once

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>

#include "htmleditor/ui/tests/PageTest.h"
#include "libraries/kvui/KvColorButton.h"

namespace UI::Testing {

// Picks an entry of the colour button's palette: a colour "#rrggbb", or
// "automatic".
inline void PickColor(KvPropPage* page, int id, const char* entry)
{
    // The palette is shown first. Its entry is then found among the button's children by an object
    // name equal to `entry`, such as "#ff0000" or "automatic", and clicked, as a user's pick would
    // be.
    auto* button = KvFindControl<KvColorButton>(page, id);
    button->ShowPalette();
    button->findChild<QToolButton*>(QString::fromLatin1(entry))->click();
}

// Each helper looks a control up by id on one page, asking for the most general Qt type that has
// the state it reads. The same helpers therefore serve radio buttons, check boxes, line edits and
// combos alike.
inline bool IsChecked(KvPropPage* page, int id) { return KvFindControl<QAbstractButton>(page, id)->isChecked(); }
inline bool IsEnabled(KvPropPage* page, int id) { return KvFindControl<QWidget>(page, id)->isEnabled(); }
inline int ComboIndex(KvPropPage* page, int id) { return KvFindControl<QComboBox>(page, id)->currentIndex(); }

// Adds nothing to the fixture. It is only the class that the typed-test macros parameterize by
// `Factory`, so every test below runs once per engine the suite is instantiated with.
template <typename Factory>
class PageSuite : public PageTest<Factory> {};
TYPED_TEST_SUITE_P(PageSuite);

TYPED_TEST_P(PageSuite, HyperlinkAddressRules)
{
    struct Case {
        const char* text;
        const char* url;
        // When non-null, the one box text expected; `href` is then unused.
        const char* box;  // null: the sheet closes
        const char* href;
    };
    const Case cases[] = {
        {"Home", "www.example.com/a", nullptr, "http://www.example.com/a"},
        {"  Home ", "  ftp://files.example.com/a  ", nullptr, "ftp://files.example.com/a"},
        {"Home", "https://secure.example.com/", nullptr, "https://secure.example.com/"},
        {"Home", "HTTP://EXAMPLE.COM", nullptr, "HTTP://EXAMPLE.COM"},
        {"Mail", "mailto:anna@example.com", nullptr, "mailto:anna@example.com"},
        {"Mail", "mailto:[E-mail]", nullptr, "mailto:[E-mail]"},
        {"Contact", "kontakt.html", nullptr, "kontakt.html"},
        {"Contact", "../kontakt.html#a", nullptr, "../kontakt.html#a"},
        {"Home", "http://", "Enter value for 'Text' and 'Url'.", nullptr},
        {"  ", "example.com", "Enter value for 'Text' and 'Url'.", nullptr},
    };
    this->LoadBody("<p>x</p>");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        // Boxes and writes are cleared per case, so each case is checked only against what its own
        // sheet did.
        KvTestUi().boxes.clear();
        this->Log().writes.clear();
        // A new link, as "Insert Hyperlink" makes it.
        const Html::CHtmlAnchor anchor(this->Document().CreateElement(Html::KindAnchor));
        Sheet sheet = HyperlinkSheet(anchor);
        this->Open(*sheet);
        EXPECT_EQ(this->Text(*sheet, 0, 1024), "http://");
        EXPECT_EQ(this->Text(*sheet, 0, 1023), "");
        this->SetText(*sheet, 0, 1023, c.text);
        this->SetText(*sheet, 0, 1024, c.url);
        this->SetText(*sheet, 0, 1025, "Our site");
        // PressOk reports whether the sheet hid, so it must be true exactly when no box is
        // expected.
        EXPECT_EQ(this->PressOk(*sheet), c.box == nullptr);
        if (c.box) {
            EXPECT_EQ(this->Boxes(), std::vector<QString>{c.box});
            EXPECT_EQ(this->Log().writes, Writes{});
        } else {
            // Writes come in the order href, title, text, and the text is trimmed: "  Home " is
            // written as "text=Home".
            EXPECT_EQ(this->Log().writes,
                      (Writes{std::string("href=") + c.href, "title=Our site", "text=" + QString(c.text).trimmed().toStdString()}));
        }
    }
}

TYPED_TEST_P(PageSuite, HyperlinkSheetShowsTheLinkAndItsColour)
{
    this->LoadBody("<a id=a href='http://example.com/' title=Tip style='color:#00ff00'>Home</a>");
    const Html::CHtmlAnchor anchor(this->ById("a"));
    Sheet sheet = HyperlinkSheet(anchor);
    // Tab 1 is the colour page, so button 1020 on it shows the link's style colour #00ff00 as (0,
    // 255, 0).
    this->Open(*sheet, 1);
    EXPECT_EQ(this->Text(*sheet, 0, 1023), "Home");
    EXPECT_EQ(this->Text(*sheet, 0, 1024), "http://example.com/");
    EXPECT_EQ(this->Text(*sheet, 0, 1025), "Tip");
    EXPECT_EQ(KvFindControl<KvColorButton>(this->Page(*sheet, 1), 1020)->Color(), QColor(0, 0xff, 0));

    PickColor(this->Page(*sheet, 1), 1020, "#ff0000");
    EXPECT_TRUE(this->PressOk(*sheet));
    // Only the colour was changed, so text, address and tooltip are not rewritten.
    EXPECT_EQ(this->Log().writes, Writes{"style:color=#ff0000"}) << "only what was changed";

    // The log is cleared and a new sheet is built on the same anchor, so it reads the red just
    // written and the next check sees only its writes.
    this->Log().writes.clear();
    sheet = HyperlinkSheet(anchor);
    this->Open(*sheet, 1);
    PickColor(this->Page(*sheet, 1), 1020, "automatic");
    EXPECT_TRUE(this->PressOk(*sheet));
    // "automatic" removes the colour property, then removes the style attribute left empty.
    // GetColor then reports -1.
    EXPECT_EQ(this->Log().writes, (Writes{"-style:color", "-style"})) << "no colour removes it, and the empty style";
    EXPECT_EQ(anchor.GetColor(), -1);
}

// The source decides which radio is checked. An http, https or ftp address checks 1018 and shows
// in 1019. Anything else is treated as a local path in 1022: "%20" is decoded to a space, and the
// relative "logo.png" shows as "/templates/logo.png".
TYPED_TEST_P(PageSuite, PictureSourceOpensLocalOrWeb)
{
    struct Case {
        const char* src;
        bool web;
        const char* field;  // the local path or the web address
    };
    const Case cases[] = {
        {"file:///srv/images/logo%20small.png", false, "/srv/images/logo small.png"},
        {"logo.png", false, "/templates/logo.png"},
        {"http://example.com/logo.png", true, "http://example.com/logo.png"},
        {"https://example.com/logo.png", true, "https://example.com/logo.png"},
        {"ftp://example.com/logo.png", true, "ftp://example.com/logo.png"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.src);
        this->LoadBody((std::string("<img id=i alt=Logo src='") + c.src + "'>").c_str());
        // The hyperlink argument reaches the general page padded with spaces; field 1042 shows it
        // trimmed.
        Sheet sheet = PictureSheet(Html::CHtmlImage(this->ById("i")), "  http://example.com/  ");
        this->Open(*sheet);
        KvPropPage* page = this->Page(*sheet, 0);
        EXPECT_EQ(IsChecked(page, 1018), c.web);
        EXPECT_EQ(this->Text(*sheet, 0, c.web ? 1019 : 1022), c.field);
        // The web field pair (1019, 1028) and the local pair (1022, 1027) are enabled only with
        // their own radio.
        for (int id : {1019, 1028})
            EXPECT_EQ(IsEnabled(page, id), c.web) << id;
        for (int id : {1022, 1027})
            EXPECT_EQ(IsEnabled(page, id), !c.web) << id;
        EXPECT_EQ(this->Text(*sheet, 0, 1003), "Logo");
        EXPECT_EQ(this->Text(*sheet, 0, 1042), "http://example.com/");
    }
}

TYPED_TEST_P(PageSuite, PictureSheetWritesSourceAndAppearanceInOrder)
{
    this->LoadBody("<img id=i src='http://example.com/a.png' style='width:50%' height=30 border=2 hspace=4 "
                   "vspace=3 align=texttop>");
    const Html::CHtmlImage image(this->ById("i"));
    Sheet sheet = PictureSheet(image);
    this->Open(*sheet, 1);
    KvPropPage* looks = this->Page(*sheet, 1);
    // "width:50%" in the style is read as "50" with 1045 checked. The plain height attribute 30 is
    // read as "30" with 1046 checked.
    EXPECT_EQ(this->Text(*sheet, 1, 1002), "50");
    EXPECT_TRUE(IsChecked(looks, 1045));
    EXPECT_EQ(this->Text(*sheet, 1, 1003), "30");
    EXPECT_TRUE(IsChecked(looks, 1046));
    EXPECT_EQ(this->Text(*sheet, 1, 1006), "2");
    EXPECT_EQ(this->Text(*sheet, 1, 1004), "4");
    EXPECT_EQ(this->Text(*sheet, 1, 1005), "3");
    EXPECT_EQ(ComboIndex(looks, 1048), Html::ImageAlignTextTop);

    // A web picture left at "http://" has no source.
    KvFindControl<QRadioButton>(this->Page(*sheet, 0), 1018)->click();
    this->SetText(*sheet, 0, 1019, " http:// ");
    EXPECT_FALSE(this->PressOk(*sheet));
    EXPECT_EQ(this->Boxes(), std::vector<QString>{"Provide path to file."});
    EXPECT_EQ(this->Log().writes, Writes{});

    KvFindControl<QRadioButton>(this->Page(*sheet, 0), 1017)->click();
    this->SetText(*sheet, 0, 1022, " /srv/images/b.png ");
    this->SetText(*sheet, 0, 1003, "B");
    this->SetText(*sheet, 1, 1002, "");
    KvFindControl<QRadioButton>(looks, 1047)->click();
    this->SetText(*sheet, 1, 1006, "0");
    this->SetText(*sheet, 1, 1005, "");
    KvFindControl<QComboBox>(looks, 1048)->setCurrentIndex(-1);
    EXPECT_TRUE(this->PressOk(*sheet));
    // The style left without a property goes; the empty alignment is no
    // attribute.
    EXPECT_EQ(this->Log().writes, (Writes{"src=/srv/images/b.png", "alt=B", "-width", "-style:width", "-style",
                                          "style:height=30%", "border=0", "-vspace", "-align"}));
    EXPECT_EQ(image.GetWidth().value, "");
}

TYPED_TEST_P(PageSuite, InsertTableTakesItsSizeAndWritesInOrder)
{
    this->LoadBody("<p>x</p>");
    CPropPageTableGeneral* general = nullptr;
    // Stands for the element that "Insert Table" would create. The `true` passed to TableSheet
    // turns on insert mode, in which size controls are enabled and start at 1×1.
    const Html::CHtmlTable table(this->Document().CreateElement(Html::KindTable));
    Sheet sheet = TableSheet(table, true);
    this->Open(*sheet, 1);
    // After this call `general` points at the sheet's table-general page, used below for its
    // controls and size texts.
    sheet->GetPage(general);
    for (int id : {1002, 1003, 1004, 1005, 1049, 1050})
        EXPECT_TRUE(IsEnabled(general, id)) << id;
    EXPECT_EQ(this->Text(*sheet, 0, 1003), "1");
    EXPECT_EQ(this->Text(*sheet, 0, 1002), "1");

    struct Refusal {
        const char* rows;
        const char* columns;
        const char* box;
    };
    // Rows are checked before columns. "0" and empty rows give the Row box; only with 3 rows is a
    // column count of "0" reported.
    for (const Refusal& r : {Refusal{"0", "2", "Provide value for 'Row'."}, Refusal{"", "2", "Provide value for 'Row'."},
                             Refusal{"3", "0", "Provide value for 'Column'."}}) {
        // Cleared per refusal, so each press must show exactly one box.
        KvTestUi().boxes.clear();
        this->SetText(*sheet, 0, 1003, r.rows);
        this->SetText(*sheet, 0, 1002, r.columns);
        EXPECT_FALSE(this->PressOk(*sheet)) << r.rows << "x" << r.columns;
        EXPECT_EQ(this->Boxes(), std::vector<QString>{r.box});
    }
    EXPECT_EQ(this->Log().writes, Writes{}) << "a refused sheet writes nothing";

    this->SetText(*sheet, 0, 1003, "3");
    this->SetText(*sheet, 0, 1002, "2");
    this->SetText(*sheet, 0, 1006, " 80 ");
    KvFindControl<QRadioButton>(general, 1045)->click();
    this->SetText(*sheet, 0, 1009, "1");
    this->SetText(*sheet, 0, 1008, "4");
    KvFindControl<QComboBox>(general, 1048)->setCurrentIndex(Html::TableAlignCenter);
    PickColor(general, 1026, "#0000ff");
    PickColor(this->Page(*sheet, 1), 1020, "#ffff00");
    EXPECT_TRUE(this->PressOk(*sheet));
    // The padded " 80 " is trimmed and, with 1045 clicked, written as a percent style width.
    // Border 1 (1009) and cellpadding 4 (1008) follow, the border colour comes first, and the
    // background page's colour comes last.
    EXPECT_EQ(this->Log().writes,
              (Writes{"bordercolor=#0000ff", "border=1", "style:width=80%", "cellpadding=4", "align=center",
                      "bgcolor=#ffff00"}));
    // Rows and columns are not written to the element; the page keeps them as text.
    EXPECT_EQ(general->GetRowsText(), "3");
    EXPECT_EQ(general->GetColumnsText(), "2");
}

TYPED_TEST_P(PageSuite, TableSheetShowsTheTableAndClearsItsPicture)
{
    this->LoadBody("<table id=t border=1 cellpadding=2 style='width:80%' bgcolor='#ff0000' background=bg.png>"
                   "<tr><td>a</td><td>b</td></tr><tr><td>c</td></tr></table>");
    Sheet sheet = TableSheet(this->Table());
    this->Open(*sheet, 1);
    KvPropPage* general = this->Page(*sheet, 0);
    KvPropPage* background = this->Page(*sheet, 1);
    EXPECT_EQ(this->Text(*sheet, 0, 1003), "2");
    // Rows count the `tr`s (2). Columns take the row with most cells: the first has 2 and the
    // second 1, so 2.
    EXPECT_EQ(this->Text(*sheet, 0, 1002), "2") << "the largest number of cells";
    // On an existing table the size controls are all disabled.
    for (int id : {1002, 1003, 1004, 1005, 1049, 1050})
        EXPECT_FALSE(IsEnabled(general, id)) << id;
    EXPECT_EQ(this->Text(*sheet, 0, 1006), "80");
    EXPECT_TRUE(IsChecked(general, 1045));
    // No bordercolor attribute, so the button holds an invalid QColor.
    EXPECT_EQ(KvFindControl<KvColorButton>(general, 1026)->Color(), QColor());
    EXPECT_EQ(KvFindControl<KvColorButton>(background, 1020)->Color(), QColor(0xff, 0, 0));
    // The background attribute checks 1041 and enables field 1002, which shows "bg.png".
    EXPECT_TRUE(IsChecked(background, 1041));
    EXPECT_TRUE(IsEnabled(background, 1002));
    EXPECT_EQ(this->Text(*sheet, 1, 1002), "bg.png");

    // Unchecking 1041 disables the field, and OK then removes the background attribute along with
    // the colour.
    KvFindControl<QCheckBox>(background, 1041)->click();
    EXPECT_FALSE(IsEnabled(background, 1002));
    PickColor(background, 1020, "automatic");
    EXPECT_TRUE(this->PressOk(*sheet));
    EXPECT_EQ(this->Log().writes, (Writes{"-bgcolor", "-background"}));
    EXPECT_EQ(this->Table().GetBackground(), "");
}

TYPED_TEST_P(PageSuite, CellSheetReadsAndWritesInOrder)
{
    this->LoadBody("<table id=t><tr><td id=c align=justify valign=middle width=50% nowrap colspan=2 "
                   "bgcolor='#00ff00'>a</td></tr></table>");
    const Html::CHtmlTableCell cell(this->ById("c"));
    Sheet sheet = CellSheet(cell);
    this->Open(*sheet, 1);
    KvPropPage* properties = this->Page(*sheet, 0);
    KvPropPage* background = this->Page(*sheet, 1);
    // Index -1 because justify has no combo entry; the attribute is still kept, as the
    // unchanged-sheet test shows.
    EXPECT_EQ(ComboIndex(properties, 1036), -1) << "justify has no item";
    EXPECT_EQ(ComboIndex(properties, 1037), Html::CellVAlignMiddle);
    EXPECT_EQ(this->Text(*sheet, 0, 1002), "50");
    EXPECT_TRUE(IsChecked(properties, 1045));
    EXPECT_TRUE(IsChecked(properties, 1035));
    // No rowspan attribute still shows "1"; colspan shows its 2.
    EXPECT_EQ(this->Text(*sheet, 0, 1019), "1");
    EXPECT_EQ(this->Text(*sheet, 0, 1020), "2");
    EXPECT_FALSE(IsChecked(background, 1041));
    EXPECT_FALSE(IsEnabled(background, 1002));

    // Emptied span fields are written as "1", not removed: rowspan, absent before, appears as
    // rowspan=1.
    this->SetText(*sheet, 0, 1019, "");
    this->SetText(*sheet, 0, 1020, "");
    this->SetText(*sheet, 0, 1003, "20");
    KvFindControl<QCheckBox>(properties, 1035)->click();
    PickColor(background, 1020, "automatic");
    KvFindControl<QCheckBox>(background, 1041)->click();
    this->SetText(*sheet, 1, 1002, "cell.png");
    EXPECT_TRUE(this->PressOk(*sheet));
    // Order traced: height, nowrap removal, the spans, then the background page's colour removal
    // and picture.
    EXPECT_EQ(this->Log().writes, (Writes{"height=20", "-nowrap", "rowspan=1", "colspan=1", "-bgcolor",
                                          "background=cell.png"}));
    EXPECT_EQ(cell.GetBackground(), "cell.png");
}

// OK on a sheet whose fields nobody touched leaves the element exactly as
// the template has it: no address resolved or completed, no empty
// attribute, no size moved into a style.
TYPED_TEST_P(PageSuite, OkWithNothingChangedWritesNothing)
{
    struct Case {
        const char* sheet;
        const char* markup;
    };
    // Each markup holds something a careless write would alter. A mailto placeholder, a relative
    // href and an empty title must stay. Plain width and height attributes must not move into a
    // style. An alignment with no combo entry must survive.
    const Case cases[] = {
        {"link", "<a id=e href='mailto:[E-mail]'>[E-mail]</a>"},
        {"link", "<a id=e href='kontakt.html' title=''>Kontakt</a>"},
        {"link", "<a id=e href='https://x'>x</a>"},
        {"picture", "<img id=e src='logo.png' width=120 height=40 alt=Logo border=0 hspace=2>"},
        {"table", "<table id=e width='90%' border=1><tr><td>a</td><td>b</td></tr></table>"},
        {"cell", "<table><tr><td id=e align=justify colspan=2 width=40>a</td></tr></table>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markup);
        this->LoadBody(c.markup);
        this->Log().writes.clear();
        const Html::NodeRef element = this->ById("e");
        // Outer HTML is snapshotted so the check covers the markup itself, not only the logged
        // writes.
        const QString before = this->Engine().GetText(element, Html::ElementText::OuterHtml);
        const std::string kind = c.sheet;
        // Any kind other than the first three builds a cell sheet.
        Sheet sheet = kind == "link"      ? HyperlinkSheet(Html::CHtmlAnchor(element))
                      : kind == "picture" ? PictureSheet(Html::CHtmlImage(element))
                      : kind == "table"   ? TableSheet(Html::CHtmlTable(element))
                                          : CellSheet(Html::CHtmlTableCell(element));
        this->Open(*sheet, 1);
        EXPECT_TRUE(this->PressOk(*sheet));
        EXPECT_EQ(this->Log().writes, Writes{});
        EXPECT_EQ(this->Engine().GetText(element, Html::ElementText::OuterHtml), before);
    }
}

// A changed tooltip is written; the address beside it stays as written.
TYPED_TEST_P(PageSuite, HyperlinkKeepsItsAddressWhenOtherFieldsChange)
{
    this->LoadBody("<a id=a href='kontakt.html'>Kontakt</a>");
    const Html::CHtmlAnchor anchor(this->ById("a"));
    Sheet sheet = HyperlinkSheet(anchor);
    this->Open(*sheet);
    // The relative address is shown as written, not resolved against the document.
    EXPECT_EQ(this->Text(*sheet, 0, 1024), "kontakt.html");
    this->SetText(*sheet, 0, 1025, "Write to us");
    EXPECT_TRUE(this->PressOk(*sheet));
    EXPECT_EQ(this->Log().writes, Writes{"title=Write to us"});
    EXPECT_EQ(anchor.GetHref(), "kontakt.html");
}

// Ctrl+Tab and Ctrl+PageDown show the next page, Ctrl+Shift+Tab and
// Ctrl+PageUp the one before, from the field that has the keys; each page
// keeps its own access keys (Alt+H: the link on the first, the horizontal
// margin on the second).
TYPED_TEST_P(PageSuite, PagesSwitchByCtrlTabAndKeepTheirAccessKeys)
{
    struct Step {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int page;     // shown afterwards
        int focused;  // the control with the keys
    };
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Step steps[] = {
        {Qt::Key_H, Qt::AltModifier, 0, 1042},
        {Qt::Key_Tab, ctrl, 1, 1002},
        {Qt::Key_H, Qt::AltModifier, 1, 1004},
        {Qt::Key_PageDown, ctrl, 0, 1017},
        {Qt::Key_T, Qt::AltModifier, 0, 1003},
        {Qt::Key_PageUp, ctrl, 1, 1002},
        {Qt::Key_B, Qt::AltModifier, 1, 1006},
        {Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, 0, 1017},
        {Qt::Key_H, Qt::AltModifier, 0, 1042},
    };
    // The sheet is really shown and activated, because the keys are sent to whichever widget holds
    // the focus, and only an active window gives it.
    this->LoadBody("<img id=i src='logo.png'>");
    Sheet sheet = PictureSheet(Html::CHtmlImage(this->ById("i")));
    sheet->show();
    sheet->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
    for (const Step& step : steps) {
        SCOPED_TRACE(QKeySequence(step.key | step.modifiers).toString().toStdString());
        // Keys go to the current focus widget, as a user's would. With two pages, Ctrl+PageDown
        // from page 1 wraps to page 0, and Ctrl+PageUp from page 0 wraps to page 1.
        QTest::keyClick(QApplication::focusWidget(), step.key, step.modifiers);
        EXPECT_EQ(sheet->GetActiveIndex(), step.page);
        // Alt+H lands on 1042 on page 0 but on 1004 on page 1, so each page's access keys act only
        // while it is shown.
        EXPECT_EQ(QApplication::focusWidget(), KvFindControl<QWidget>(this->Page(*sheet, step.page), step.focused));
    }
}

// Every PageSuite test defined above is named here; Google Test requires this list to match the
// defined tests before the suite can be instantiated.
REGISTER_TYPED_TEST_SUITE_P(PageSuite, HyperlinkAddressRules, OkWithNothingChangedWritesNothing,
                            HyperlinkKeepsItsAddressWhenOtherFieldsChange, HyperlinkSheetShowsTheLinkAndItsColour,
                            PictureSourceOpensLocalOrWeb, PictureSheetWritesSourceAndAppearanceInOrder,
                            InsertTableTakesItsSizeAndWritesInOrder, TableSheetShowsTheTableAndClearsItsPicture,
                            CellSheetReadsAndWritesInOrder, PagesSwitchByCtrlTabAndKeepTheirAccessKeys);

}  // namespace UI::Testing
