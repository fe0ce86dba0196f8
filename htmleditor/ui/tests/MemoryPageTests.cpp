// The page suite on the in-memory engine, and what needs no real engine:
// failures while reading and writing, choosing picture files, the windows'
// controls and texts, and their pictures.
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QTemporaryDir>
#include <QTest>

#include "htmleditor/html/memory/MemoryHtmlEngine.h"
#include "htmleditor/ui/EditBrowseCtrl.h"
#include "htmleditor/ui/PictureFiles.h"
#include "htmleditor/ui/tests/PageSuite.h"
#include "libraries/kvui/KvSpinButton.h"
#include "libraries/kvui/testing/KvScreenshot.h"

namespace UI::Testing {

// Each Make call returns a fresh in-memory engine wrapped in RecordingEngine.
struct MemoryEngineFactory {
    static std::shared_ptr<Html::IHtmlEngine> Make() { return std::make_shared<RecordingEngine<Html::MemoryHtmlEngine>>(); }
};

// Runs every test of the typed PageSuite against this factory, under the instance name Memory.
INSTANTIATE_TYPED_TEST_SUITE_P(Memory, PageSuite, MemoryEngineFactory);

namespace {

// For tests that only this engine needs, on the same fixture as the suite.
class MemoryPageTest : public PageTest<MemoryEngineFactory> {};

TEST_F(MemoryPageTest, ReadAndWriteFailuresShowTheErrorDialog)
{
    // A case names the sheet, the attribute made to fail, whether reading or writing fails, and
    // the caption the error dialog must show.
    struct Case {
        const char* sheet;
        const char* attribute;
        bool reading;
        const char* caption;
    };
    const Case cases[] = {
        {"link", "title", true, "Error reading hyperlink properties."},
        {"link", "href", false, "Error writing hyperlink properties."},
        {"picture", "alt", true, "Error reading image properties."},
        {"picture", "src", false, "Error writing image properties."},
        {"table", "cellspacing", true, "Error reading table properties."},
        {"table", "background", false, "Error writing table properties."},
        {"cell", "bgcolor", true, "Error reading table cell properties."},
        {"cell", "rowspan", false, "Error writing cell properties."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.sheet) + " " + c.attribute);
        // The body is loaded again for each case, so every case starts from the same document.
        LoadBody("<a id=a href='http://example.com/' title=Tip>Home</a><img id=i src=a.png alt=A>"
                 "<table id=t cellpadding=3><tr><td id=c>x</td></tr></table>");
        m_errors.clear();
        // The failure is armed before the sheet is built, so a read failure hits while its pages
        // initialize.
        Log().failingAttribute = c.attribute;
        Log().failReading = c.reading;
        const std::string kind = c.sheet;
        Sheet sheet = kind == "link"      ? HyperlinkSheet(Html::CHtmlAnchor(ById("a")))
                      : kind == "picture" ? PictureSheet(Html::CHtmlImage(ById("i")))
                      : kind == "table"   ? TableSheet(Table())
                                          : CellSheet(Html::CHtmlTableCell(ById("c")));
        // The sheet opens on its second tab, the page where the table case clicks.
        Open(*sheet, 1);
        // Only a changed field is written.
        if (!c.reading) {
            // The table's failing attribute is its background on page 1, so the picture checkbox
            // is ticked. The other sheets get "2" in the field behind their failing attribute: the
            // URL, the local picture path or the rows spanned.
            if (kind == "table")
                KvFindControl<QCheckBox>(Page(*sheet, 1), 1041)->click();
            else
                SetText(*sheet, 0, kind == "link" ? 1024 : kind == "picture" ? 1022 : 1019, "2");
        }
        // PressOk returns whether the sheet closed.
        const bool closed = PressOk(*sheet);
        ASSERT_EQ(Errors().size(), 1u);
        EXPECT_EQ(Errors()[0].caption, c.caption);
        // The details end with the engine's description of the failure.
        EXPECT_TRUE(Errors()[0].details.endsWith("Description: Access denied.")) << Errors()[0].details.toStdString();
        EXPECT_EQ(closed, c.reading) << "a failed write keeps the sheet open";
    }
}

TEST_F(MemoryPageTest, ReadingGoesOnWithWhatWasRead)
{
    LoadBody("<a id=a href='http://example.com/' title=Tip>Home</a>");
    // Only reading the title fails. The text and URL still show what was read, and the tooltip
    // field stays empty.
    Log().failingAttribute = "title";
    Log().failReading = true;
    Sheet sheet = HyperlinkSheet(Html::CHtmlAnchor(ById("a")));
    Open(*sheet);
    EXPECT_EQ(Text(*sheet, 0, 1023), "Home");
    EXPECT_EQ(Text(*sheet, 0, 1024), "http://example.com/");
    EXPECT_EQ(Text(*sheet, 0, 1025), "");
}

TEST_F(MemoryPageTest, PictureFileChosenOnANetworkShareNeedsYes)
{
    // A real, empty file, so the page finds it on disk when it checks.
    QTemporaryDir folder;
    const QString picture = folder.filePath("logo.png");
    QFile(picture).open(QIODevice::WriteOnly);
    // Each case below first sets the field to the plain path "/srv/old.png".
    LoadBody("<img id=i src='file:///srv/old.png'>");
    Sheet sheet = PictureSheet(Html::CHtmlImage(ById("i")));
    Open(*sheet);
    auto* path = KvFindControl<CEditBrowseCtrl>(Page(*sheet, 0), 1022);
    ASSERT_TRUE(path->HasBrowseButton());
    // The browse button is an action named "browse" inside the edit control.
    QAction* browse = path->findChild<QAction*>("browse");

    // For each case: what the fake network check answers, the reply to the warning box, the path
    // the file dialog returns, what the field must hold afterwards and how many boxes appear.
    const struct {
        bool network;
        int answer;
        QString chosen;
        QString field;
        size_t boxes;
    } cases[] = {
        {false, 0, "  " + picture + " ", picture, 0},
        {true, IDYES, picture, picture, 1},
        {true, IDNO, picture, "", 1},
        {true, IDNO, folder.filePath("missing.png"), folder.filePath("missing.png"), 0},
        {false, 0, "", "/srv/old.png", 0},  // cancelled
    };
    // A local file is taken with its blanks trimmed. On a share, the page asks first: Yes keeps
    // the file and No clears the field. A missing file is taken with no question even when the
    // check says network. An empty answer, a cancel, leaves the old path.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        path->setText("/srv/old.png");
        KvTestUi().boxes.clear();
        KvTestUi().fileDialogPaths.clear();
        // The scripted file dialog and message box return these answers in turn.
        KvTestUi().fileAnswers = {c.chosen};
        KvTestUi().answers = {c.answer};
        // The stub gives the same answer for any path.
        SetNetworkShareCheckForTests([&c](const QString&) { return c.network; });
        browse->trigger();
        EXPECT_EQ(path->text(), c.field);
        // The file dialog always opens at the field's current path.
        EXPECT_EQ(KvTestUi().fileDialogPaths, std::vector<QString>{"/srv/old.png"});
        ASSERT_EQ(KvTestUi().boxes.size(), c.boxes);
        if (c.boxes) {
            EXPECT_TRUE(KvTestUi().boxes[0].text.startsWith("The selected file is located on a network disk"));
            // A Yes/No warning with No as the default button.
            EXPECT_EQ(KvTestUi().boxes[0].style, MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2);
        }
    }
    // With the real check back, the temporary file reads as not on a share.
    SetNetworkShareCheckForTests(nullptr);
    EXPECT_FALSE(IsOnNetworkShare(picture));
}

TEST_F(MemoryPageTest, BackgroundPictureFromTheFileDialog)
{
    LoadBody("<table id=t><tr><td id=c>x</td></tr></table>");
    Sheet sheet = CellSheet(Html::CHtmlTableCell(ById("c")));
    Open(*sheet, 1);
    KvPropPage* background = Page(*sheet, 1);
    // The picture checkbox is ticked before browsing; the chosen path then lands in field 1002,
    // and OK writes it to the cell.
    KvFindControl<QCheckBox>(background, 1041)->click();
    KvTestUi().fileAnswers = {"/srv/images/bg.png"};
    KvFindControl<CEditBrowseCtrl>(background, 1002)->findChild<QAction*>("browse")->trigger();
    EXPECT_EQ(Text(*sheet, 1, 1002), "/srv/images/bg.png");
    EXPECT_TRUE(PressOk(*sheet));
    EXPECT_EQ(Html::CHtmlTableCell(ById("c")).GetBackground(), "/srv/images/bg.png");
    // The background page's browse asks no network question, unlike the picture page's.
    EXPECT_TRUE(KvTestUi().boxes.empty()) << "no network question here";
}

// One control or text of a window: a control id with its text (null: any),
// or a text without id, found on a label or group box.
struct Listed {
    // Index of the page in the sheet, counted from 0.
    int page;
    int id;
    const char* text;
};

void ExpectListed(KvPropSheet& sheet, const std::vector<Listed>& listed)
{
    for (const Listed& l : listed) {
        SCOPED_TRACE(std::to_string(l.page) + ": " + std::to_string(l.id) + " " + (l.text ? l.text : ""));
        KvPropPage* page = sheet.GetPage(l.page);
        // A control with an id must exist; its "text" property is compared only when a text is
        // given.
        if (l.id >= 0) {
            QWidget* control = KvFindControl<QWidget>(page, l.id);
            ASSERT_NE(control, nullptr);
            if (l.text) {
                EXPECT_EQ(control->property("text").toString(), QString::fromUtf8(l.text));
            }
            continue;
        }
        bool found = false;
        // Both labels and group-box titles are searched, and the text must match exactly, mnemonic
        // ampersands included.
        for (QLabel* label : page->findChildren<QLabel*>())
            found = found || label->text() == QString::fromUtf8(l.text);
        for (QGroupBox* group : page->findChildren<QGroupBox*>())
            found = found || group->title() == QString::fromUtf8(l.text);
        EXPECT_TRUE(found);
    }
}

void ExpectItems(KvPropSheet& sheet, int page, int id, const QStringList& items)
{
    auto* combo = KvFindControl<QComboBox>(sheet.GetPage(page), id);
    QStringList texts;
    for (int i = 0; i < combo->count(); ++i)
        texts << combo->itemText(i);
    EXPECT_EQ(texts, items) << id;
}

void ExpectRanges(KvPropSheet& sheet, int page, const std::vector<std::tuple<int, int, int, int>>& spins)
{
    // Each tuple holds the spin id, its buddy edit's id, the minimum and the maximum.
    for (const auto& [id, buddy, minimum, maximum] : spins) {
        auto* spin = KvFindControl<KvSpinButton>(sheet.GetPage(page), id);
        ASSERT_NE(spin, nullptr) << id;
        EXPECT_EQ(spin->Buddy(), KvFindControl<QLineEdit>(sheet.GetPage(page), buddy)) << id;
        EXPECT_EQ(spin->Minimum(), minimum) << id;
        EXPECT_EQ(spin->Maximum(), maximum) << id;
    }
}

void ExpectTabs(KvPropSheet& sheet, const QStringList& tabs)
{
    auto* bar = sheet.findChild<QTabBar*>();
    QStringList texts;
    for (int i = 0; i < bar->count(); ++i)
        texts << bar->tabText(i);
    EXPECT_EQ(texts, tabs);
    // Every sheet here must have OK and Cancel but no Apply button.
    EXPECT_EQ(sheet.item<QPushButton>(ID_APPLY_NOW), nullptr) << "no Apply";
    EXPECT_NE(sheet.item<QPushButton>(IDOK), nullptr);
    EXPECT_NE(sheet.item<QPushButton>(IDCANCEL), nullptr);
}

TEST_F(MemoryPageTest, EveryWindowHasItsControlsAndTexts)
{
    LoadBody("<p>x</p><table id=t><tr><td id=c>x</td></tr></table>");
    {
        Sheet sheet = HyperlinkSheet(Html::CHtmlAnchor(Document().CreateElement(Html::KindAnchor)));
        Open(*sheet, 1);
        ExpectTabs(*sheet, {"Properties", "Color"});
        ExpectListed(*sheet, {{0, -1, "&Text:"}, {0, 1023, ""}, {0, -1, "&URL:"}, {0, 1024, "http://"},
                              {0, -1, "Toolti&p:"}, {0, 1025, ""}, {1, -1, "Color:"}, {1, 1020, "No color"}});
    }
    {
        Sheet sheet = PictureSheet(Html::CHtmlImage(Document().CreateElement(Html::KindImage)));
        Open(*sheet, 1);
        ExpectTabs(*sheet, {"General", "Appearance"});
        ExpectListed(*sheet, {{0, 1017, "&Local picture"}, {0, 1018, "&Web picture"},
                              {0, 1027, "&Select image from disk:"}, {0, 1022, ""},
                              {0, 1028, "S&pecify URL:"}, {0, 1019, "http://"}, {0, -1, "&Tooltip:"},
                              {0, 1003, ""}, {0, -1, "&Hyperlink:"}, {0, 1042, "http://"},
                              {1, 1002, ""}, {1, 1044, "In pi&xels"}, {1, 1045, "In per&cent"}, {1, 1003, ""},
                              {1, 1046, "In pix&els"}, {1, 1047, "In perce&nt"}, {1, -1, "&Alignment:"},
                              {1, -1, "&Border thickness:"}, {1, 1006, ""}, {1, -1, "&Horizontal margin:"},
                              {1, 1004, nullptr}, {1, -1, "&Vertical margin:"}, {1, 1005, nullptr}});
        ExpectItems(*sheet, 1, 1048,
                    {"", "AbsBottom", "AbsMiddle", "Baseline", "Bottom", "Left", "Middle", "Right", "TextTop", "Top"});
        ExpectRanges(*sheet, 1,
                     {{1032, 1002, 1, 65535}, {1033, 1003, 1, 65535}, {1029, 1006, 0, 65535},
                      {1030, 1004, 0, 65535}, {1031, 1005, 0, 65535}});
    }
    {
        // The table sheet in insert mode, as used for inserting a table.
        Sheet sheet = TableSheet(Table(), true);
        Open(*sheet, 1);
        ExpectTabs(*sheet, {"General", "Background"});
        ExpectListed(*sheet, {{0, -1, "Size"}, {0, -1, "Layout"}, {0, -1, "Borders"}, {0, 1050, "&Columns:"},
                              {0, 1002, nullptr}, {0, 1049, "&Rows:"}, {0, 1003, nullptr},
                              {0, -1, "&Alignment:"}, {0, -1, "Cell &spacing:"}, {0, 1007, nullptr},
                              {0, -1, "Cell &padding:"}, {0, 1008, nullptr}, {0, -1, "&Width:"},
                              {0, 1006, nullptr}, {0, 1044, "In pi&xels"}, {0, 1045, "In p&ercent"},
                              {0, -1, "&Height:"}, {0, 1010, nullptr}, {0, 1046, "In pixe&ls"},
                              {0, 1047, "In perce&nt"}, {0, -1, "Si&ze:"}, {0, 1009, nullptr},
                              {0, -1, "C&olor:"}, {0, 1026, nullptr}, {1, -1, "Color:"}, {1, 1020, nullptr},
                              {1, 1041, "Use background picture"}, {1, 1002, ""}});
        ExpectItems(*sheet, 0, 1048, {"", "Left", "Center", "Right"});
        ExpectRanges(*sheet, 0,
                     {{1004, 1002, 1, 65535}, {1005, 1003, 1, 65535}, {1012, 1006, 1, 65535},
                      {1016, 1010, 1, 65535}, {1015, 1009, 0, 65535}, {1013, 1007, 0, 65535},
                      {1014, 1008, 0, 65535}});
    }
    {
        Sheet sheet = CellSheet(Html::CHtmlTableCell(ById("c")));
        Open(*sheet, 1);
        EXPECT_EQ(sheet->windowTitle(), "Table Cell");
        ExpectTabs(*sheet, {"Properties", "Background"});
        ExpectListed(*sheet, {{0, -1, "Size"}, {0, -1, "Layout"}, {0, -1, "Width:"}, {0, 1002, nullptr},
                              {0, 1044, "In pixels"}, {0, 1045, "In percent"}, {0, -1, "Height:"},
                              {0, 1003, nullptr}, {0, 1046, "In pixels"}, {0, 1047, "In percent"},
                              {0, -1, "Horizontal alignment:"}, {0, -1, "Vertical alignment:"},
                              {0, -1, "Rows spanned:"}, {0, 1019, nullptr}, {0, -1, "Columns spanned:"},
                              {0, 1020, nullptr}, {0, 1035, "No wrap"}, {1, -1, "Color:"}, {1, 1020, nullptr},
                              {1, 1041, "Use background picture"}, {1, 1002, nullptr}});
        ExpectItems(*sheet, 0, 1036, {"", "Left", "Center", "Right"});
        ExpectItems(*sheet, 0, 1037, {"", "Top", "Middle", "Bottom", "Baseline"});
        // Only the two size spins are checked on the cell page; the constructor gives the span
        // edits no spin.
        ExpectRanges(*sheet, 0, {{1032, 1002, 1, 65535}, {1033, 1003, 1, 65535}});
    }
    // Resource strings by id. They include the error captions the pages pass to ReadElement and
    // WriteElement, the table page's count prompts, the picture file filter and the network
    // question.
    const std::pair<int, const char*> strings[] = {
        {116, "Enter value for 'Text' and 'Url'."},
        {122, "Error writing hyperlink properties."},
        {123, "Error reading hyperlink properties."},
        {124, "Error reading image properties."},
        {125, "All Picture Files|*.jpg;*.jpeg;*.jpe;*.jfif;*.gif;*.png;*.bmp;*.dib|JPEG|*.jpg;*.jpeg;*.jpe;*.jfif|GIF|"
              "*.gif|PNG|*.png|Bitmap|*.bmp;*.dib|All Files|*.*||"},
        {126, "Provide path to file."},
        {127, "Error writing image properties."},
        {129, "Error writing cell properties."},
        {130, "Error reading table properties."},
        {131, "Provide value for 'Row'."},
        {132, "Provide value for 'Column'."},
        {133, "Error writing table properties."},
        {166, "Error reading table cell properties."},
        {328, "The selected file is located on a network disk or other shared location. Using files located on "
              "network share in footers is NOT recommended.\n\nAre you sure you want to continue?"},
    };
    for (const auto& [id, text] : strings)
        EXPECT_EQ(KvString(id), QString::fromUtf8(text)) << id;
}

TEST_F(MemoryPageTest, EveryPageIsDrawn)
{
    // The link text and the background file name hold characters outside ASCII; the test only
    // checks that each page draws something.
    LoadBody("<a id=a href='http://example.com/' title='Nasza strona' style='color:#c00000'>Zażółć gęślą jaźń</a>"
             "<img id=i src='http://example.com/logo.png' alt='Logo firmy' width=120 border=0>"
             "<table id=t border=1 cellpadding=2 style='width:80%' bgcolor='#f0f0f0' background=tło.png>"
             "<tr><td id=c width=50% nowrap>a</td><td>b</td></tr></table>");
    const struct {
        const char* name;
        std::function<Sheet()> sheet;
    } windows[] = {
        {"htmleditor-hyperlink", [this] { return HyperlinkSheet(Html::CHtmlAnchor(ById("a"))); }},
        {"htmleditor-picture", [this] { return PictureSheet(Html::CHtmlImage(ById("i")), "http://example.com/"); }},
        {"htmleditor-table", [this] { return TableSheet(Table()); }},
        {"htmleditor-cell", [this] { return CellSheet(Html::CHtmlTableCell(ById("c"))); }},
    };
    for (const auto& window : windows) {
        Sheet sheet = window.sheet();
        // Both tabs of each sheet are opened and saved as "<name>-page1" and "<name>-page2".
        for (int tab = 0; tab < 2; ++tab) {
            Open(*sheet, tab);
            const QString name = QString("%1-page%2").arg(window.name).arg(tab + 1);
            EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(sheet.get(), name))) << name.toStdString();
        }
    }
}

// A sheet opens with the caret in its first field that takes input, OK is
// the default button, and Enter in a field presses it.
TEST_F(MemoryPageTest, SheetOpensInItsFirstFieldAndEnterPressesOk)
{
    LoadBody("<a id=a href='kontakt.html'>Kontakt</a><img id=i src='logo.png'>"
             "<table id=t><tr><td id=c>a</td></tr></table>");
    const struct {
        const char* sheet;
        int first;
    } cases[] = {{"link", 1023}, {"picture", 1017}, {"insert table", 1003}, {"table", 1048}, {"cell", 1002}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sheet);
        const std::string kind = c.sheet;
        Sheet sheet = kind == "link"           ? HyperlinkSheet(Html::CHtmlAnchor(ById("a")))
                      : kind == "picture"      ? PictureSheet(Html::CHtmlImage(ById("i")))
                      : kind == "insert table" ? TableSheet(Html::CHtmlTable(Document().CreateElement(Html::KindTable)), true)
                      : kind == "table"        ? TableSheet(Table())
                                               : CellSheet(Html::CHtmlTableCell(ById("c")));
        sheet->show();
        sheet->activateWindow();
        // Focus is checked only once the sheet window is reported active.
        ASSERT_TRUE(QTest::qWaitForWindowActive(sheet.get()));
        QWidget* first = KvFindControl<QWidget>(Page(*sheet, 0), c.first);
        EXPECT_EQ(sheet->focusWidget(), first);
        EXPECT_TRUE(sheet->item<QPushButton>(IDOK)->isDefault());
        if (kind == "link") {
            // The tooltip typed here is checked after the loop, which shows that the OK pressed by
            // Enter wrote it.
            SetText(*sheet, 0, 1025, "Napisz do nas");
            EXPECT_FALSE(KvIsBlank(KvSaveScreenshot(sheet.get(), "htmleditor-hyperlink-focus")));
        }
        // Return in the first field closes the sheet through OK.
        QTest::keyClick(first, Qt::Key_Return);
        EXPECT_FALSE(sheet->isVisible()) << "Enter pressed OK";
        EXPECT_EQ(sheet->result(), IDOK);
    }
    EXPECT_EQ(Html::CHtmlAnchor(ById("a")).GetTitle(), "Napisz do nas");
}

}  // namespace
}  // namespace UI::Testing
