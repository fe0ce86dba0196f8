// Saving the template pair: the bytes of both files, the paths, the {rt}
// question, the source view's pending edits, write errors, the questions
// before closing, autosave, and templates that could not be read.
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTest>
#include <functional>
#include <optional>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "htmleditor/CommandIds.h"
#include "htmleditor/html/webengine/WebEngineHtmlEngine.h"
#include "htmleditor/tests/support/EditorFixture.h"
#include "libraries/kvui/KvCommandTable.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "rules/ad/CUserAdData.h"
#include "rules/template/CParser.h"
#include "rules/template/CTextFileReader.h"

namespace EditorTest {
namespace {

class EditorSaveTest : public EditorFixture {
protected:
    // The value of a script run in the page.
    QVariant Evaluate(const QString& script)
    {
        auto* view = dynamic_cast<QWebEngineView*>(&Engine());
        EXPECT_NE(view, nullptr);
        if (!view)
            return {};
        std::optional<QVariant> result;
        view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                                    [&result](const QVariant& value) { result = value; });
        EXPECT_TRUE(WaitFor([&result] { return result.has_value(); }));
        return result.value_or(QVariant());
    }

    // Selects as the mouse does: from an offset in the first text of one
    // element to an offset in the first text of another (-1: its end).
    void SelectText(const char* from, int fromOffset, const char* to, int toOffset)
    {
        Evaluate(QStringLiteral("(function () { const a = document.getElementById('%1').firstChild;"
                                " const b = document.getElementById('%3').firstChild; const range = document.createRange();"
                                " range.setStart(a, %2); range.setEnd(b, %4 < 0 ? b.length : %4);"
                                " document.getSelection().removeAllRanges(); document.getSelection().addRange(range);"
                                " return true; })()")
                     .arg(QString::fromLatin1(from))
                     .arg(fromOffset)
                     .arg(QString::fromLatin1(to))
                     .arg(toOffset));
        Frame().OnSelectionChanged();
    }

    // Where the selection ends: "<id of the element around>:<offset>".
    QString SelectionEnd()
    {
        return Evaluate(QStringLiteral(
                            "(function () { const s = document.getSelection(); const n = s.focusNode;"
                            " if (!n) return ''; const e = n.nodeType === 1 ? n : n.parentElement;"
                            " return e.id + ':' + s.focusOffset; })()"))
            .toString();
    }
};

// Remove Text Tag over whole table rows puts the block around the rows,
// inside their section, where the server takes it out with them and leaves
// a sound table; inside one cell it wraps the text; over parts of rows it
// is refused and the table stays as it was.
TEST_F(EditorSaveTest, RemoveTextTagAroundWholeRowsIsABlockTheServerRemoves)
{
    const QString table = QStringLiteral(
        "<table border=\"1\"><tbody><tr><td id=\"a\">Jan</td><td id=\"b\">Kowalski</td></tr>"
        "<tr id=\"r\"><td id=\"c\">Usuwany wiersz</td><td id=\"d\">[mobile]</td></tr></tbody></table>");
    const QString page = QStringLiteral("<html><head></head><body>%1</body></html>").arg(table);
    const QString rowBlock = QStringLiteral(
        "<tbody><tr><td id=\"a\">Jan</td><td id=\"b\">Kowalski</td></tr>{rt}<tr id=\"r\"><td id=\"c\">"
        "Usuwany wiersz</td><td id=\"d\">[mobile]</td></tr>{/rt}</tbody>");
    const QString cellBlock = QStringLiteral("<td id=\"c\">{rt}Usuwany{/rt} wiersz</td>");
    struct Case {
        const char* name;
        std::function<void()> select;
        QString saved;  // in the saved template; empty: refused
    };
    const Case cases[] = {
        {"the row", [this] { Select("r", Html::SelectMode::Contents); }, rowBlock},
        {"the row's text dragged over", [this] { SelectText("c", 0, "d", -1); }, rowBlock},
        {"text in one cell", [this] { SelectText("c", 0, "c", 7); }, cellBlock},
        {"across cells, not whole rows", [this] { SelectText("b", 2, "c", 3); }, QString()},
    };
    OpenPair(table, "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine().LoadHtml(page, Path("f.html"));
        KvTestUi().Reset();
        c.select();
        Run(Cmd::RemoveTextTag);
        if (c.saved.isEmpty()) {
            ASSERT_EQ(KvTestUi().boxes.size(), 1u);
            EXPECT_TRUE(KvTestUi().boxes[0].text.startsWith(QString::fromUtf8("A {rt}{/rt} block can be put inside one table cell")))
                << KvTestUi().boxes[0].text.toStdString();
            EXPECT_EQ(BodyHtml(), table);
            continue;
        }
        Run(Cmd::Save);
        EXPECT_TRUE(KvTestUi().boxes.empty()) << "the block is whole";
        const QString saved = FromUtf16File(ReadBytes(Path("f.html")));
        EXPECT_TRUE(saved.contains(c.saved)) << saved.toStdString();
        if (c.saved != rowBlock)
            continue;
        // The server, for a sender without a mobile number.
        Parser::CParser parser(Parser::ModeHtml, CRefCountPtr<AD::CUserAdData>(new AD::CUserAdData("jan@example.com")),
                               true);
        const CStringW footer = parser.Parse(saved.toStdU16String().c_str());
        const QString sent = QString::fromStdU16String(std::u16string(footer.view()));
        EXPECT_TRUE(sent.contains("<tbody><tr><td id=\"a\">Jan</td><td id=\"b\">Kowalski</td></tr></tbody></table>"))
            << sent.toStdString();
        Engine().LoadHtml(sent, QString());
        const Html::NodeRef shown = Engine().ElementById("a");
        const Html::NodeRef table = Engine().ParentElement(Engine().ParentElement(Engine().ParentElement(shown)));
        EXPECT_EQ(Engine().Length(table, Html::Collection::Rows), 1);
        EXPECT_EQ(Engine().Length(Engine().ParentElement(shown), Html::Collection::Cells), 2);
        EXPECT_EQ(Engine().GetText(Engine().Body(), Html::ElementText::InnerText).trimmed(), "Jan\tKowalski");
    }
    EXPECT_TRUE(Errors().empty());
}

// A row made removable and then typed over, after a selection that ran on
// from the row to the line below the table (it looks like the row alone):
// the typing goes after the block, so the table and the line reach the
// server whole.
TEST_F(EditorSaveTest, TypingAfterARowMadeRemovableLeavesTheTableWhole)
{
    OpenPair(QStringLiteral("<table border=\"1\"><tbody><tr><td id=\"a\">Jan</td></tr><tr id=\"r\"><td id=\"c\">"
                            "Usuwany wiersz</td><td id=\"d\">[mobile]</td></tr></tbody></table><p id=\"q\">Dalej</p>"),
             "x");
    Select("c", Html::SelectMode::CaretEnd);
    ASSERT_TRUE(WaitFor([this] { return Designer().isAncestorOf(QApplication::focusWidget()); }));
    QWidget* page = QApplication::focusWidget();
    QTest::keyClick(page, Qt::Key_Home);
    QTest::keyClick(page, Qt::Key_End, Qt::ShiftModifier);
    for (int i = 0; i < 11; ++i)
        QTest::keyClick(page, Qt::Key_Right, Qt::ShiftModifier);
    ASSERT_TRUE(WaitFor([this] { return SelectionEnd() == "q:0"; })) << SelectionEnd().toStdString();
    Frame().OnSelectionChanged();
    Run(Cmd::RemoveTextTag);
    ASSERT_TRUE(KvTestUi().boxes.empty()) << "whole rows";
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Z);
    ASSERT_TRUE(WaitFor([this] { return BodyHtml().contains("z"); })) << BodyHtml().toStdString();

    Run(Cmd::Save);
    EXPECT_TRUE(KvTestUi().boxes.empty()) << "the block is whole";
    const QString saved = FromUtf16File(ReadBytes(Path("f.html")));
    EXPECT_TRUE(saved.contains("</tr>{rt}<tr id=\"r\"><td id=\"c\">Usuwany wiersz</td><td id=\"d\">[mobile]</td></tr>"
                               "{/rt}</tbody></table>"))
        << saved.toStdString();
    Parser::CParser parser(Parser::ModeHtml, CRefCountPtr<AD::CUserAdData>(new AD::CUserAdData("jan@example.com")),
                           true);
    const CStringW footer = parser.Parse(saved.toStdU16String().c_str());
    const QString sent = QString::fromStdU16String(std::u16string(footer.view()));
    EXPECT_TRUE(sent.contains("<tr><td id=\"a\">Jan</td></tr></tbody></table>")) << sent.toStdString();
    EXPECT_TRUE(sent.contains("zDalej")) << sent.toStdString();
}

// A row holding a table of its own is one row; a table selected with the
// text around it is text, whose block stands outside the table.
TEST_F(EditorSaveTest, RemoveTextTagAroundANestedTableOrAWholeTableWithText)
{
    const QString inner = QStringLiteral("<table><tbody><tr><td id=\"i\">Tel.</td></tr></tbody></table>");
    const QString page = QStringLiteral(
        "<html><head></head><body><p id=\"p\">Przed</p><table border=\"1\"><tbody>"
        "<tr><td id=\"a\">Jan</td></tr><tr id=\"r\"><td id=\"c\">%1</td></tr></tbody></table>"
        "<p id=\"q\">Po</p></body></html>").arg(inner);
    struct Case {
        const char* name;
        std::function<void()> select;
        QString saved;
    };
    const Case cases[] = {
        {"the row around a table", [this] { Select("r", Html::SelectMode::Contents); },
         QStringLiteral("{rt}<tr id=\"r\">")},
        {"the table and the text around it", [this] { SelectText("p", 0, "q", -1); }, QStringLiteral("{rt}</p>")},
    };
    OpenPair(QStringLiteral("<p>x</p>"), "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Engine().LoadHtml(page, Path("f.html"));
        KvTestUi().Reset();
        c.select();
        Run(Cmd::RemoveTextTag);
        EXPECT_TRUE(KvTestUi().boxes.empty()) << (KvTestUi().boxes.empty() ? "" : KvTestUi().boxes[0].text.toStdString());
        Run(Cmd::Save);
        const QString saved = FromUtf16File(ReadBytes(Path("f.html")));
        EXPECT_TRUE(saved.contains(c.saved)) << saved.toStdString();
        EXPECT_TRUE(saved.contains("{/rt}")) << saved.toStdString();
        EXPECT_FALSE(saved.contains("{rt}<tr><td id=\"i\">")) << "the nested row goes with its own";
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(EditorSaveTest, AutosaveConvertsThePairToUnicodeOnceAndStaysOpen)
{
    WriteBytes(Path("f.htm"), ReadBytes(DataFile("ansi-footer.htm")));
    WriteBytes(Path("f.txt"), ReadBytes(DataFile("utf8-footer.txt")));
    Start({"-h", Path("f.htm"), "-t", Path("f.txt"), "-autosave"});
    const QByteArray html = ReadBytes(DataFile("ansi-footer.saved.htm"));
    const QByteArray text = ReadBytes(DataFile("utf8-footer.saved.txt"));
    ASSERT_TRUE(WaitFor([&] { return ReadBytes(Path("f.htm")) == html && ReadBytes(Path("f.txt")) == text; }))
        << FromUtf16File(ReadBytes(Path("f.htm"))).toStdString() << "\n"
        << FromUtf16File(ReadBytes(Path("f.txt"))).toStdString() << "\n"
        << KvTestUi().boxes.size() << " boxes, " << KvTestUi().dialogs.size() << " dialogs"
        << (KvTestUi().dialogs.empty() ? "" : KvTestUi().dialogs[0].texts[1055].toStdString());
    EXPECT_TRUE(Frame().isVisible()) << "the window stays open";
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_FALSE(Designer().IsAutoSavePending()) << "saved once";
    EXPECT_TRUE(KvTestUi().boxes.empty()) << "the balanced {rt} blocks ask nothing";

    // The server's reader gets the same text back.
    CStringW read;
    CTextFileReader reader;
    reader.ReadText(AnsiFromQString(Path("f.txt")), read);
    EXPECT_TRUE(reader.IsUtf16());
    EXPECT_EQ(QString::fromStdU16String(std::u16string(read.view())), FromUtf16File(text));
    reader.ReadText(AnsiFromQString(Path("f.htm")), read);
    EXPECT_EQ(QString::fromStdU16String(std::u16string(read.view())), FromUtf16File(html));
}

// A template comes back from the designer as it was given: its doctype and
// the comment before <html>, a refresh it declares (never followed), and
// the removable blocks around a table row and around cells, through every
// view switch and a save.
TEST_F(EditorSaveTest, TemplateComesBackAsItWasThroughEveryViewAndSave)
{
    const QString original = QStringLiteral(
        "<!DOCTYPE html PUBLIC \"-//W3C//DTD HTML 4.01 Transitional//EN\">\r\n<!-- sales footer -->\r\n"
        "<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=unicode\">"
        "<meta http-equiv=\"refresh\" content=\"0;url=about:blank\"></head><body>"
        "<table border=\"0\"><tbody><tr><td>[First name] [Last name]</td></tr>"
        "{rt}<tr><td>Mobile: [Mobile]</td></tr>{/rt}<tr>{rt}<td>[Phone]</td>{/rt}<td>x</td></tr></tbody></table>"
        "<p>{rt}[Title]{/rt}</p></body></html>");
    WriteBytes(Path("f.html"), Utf16File(original));
    WriteBytes(Path("f.txt"), Utf16File("x"));
    Start({"-h", Path("f.html"), "-t", Path("f.txt")});
    QTest::qWait(1000);  // time for a refresh to happen, were it followed
    for (int view : {Cmd::ViewSource, Cmd::ViewDesigner, Cmd::ViewPlainText, Cmd::ViewDesigner, Cmd::ViewSource}) {
        Run(view);
        if (view == Cmd::ViewSource) {
            EXPECT_TRUE(TextOf(Source()).startsWith("<!DOCTYPE html PUBLIC")) << TextOf(Source()).toStdString();
        }
    }
    Doc().SetModified(true);
    Run(Cmd::Save);
    EXPECT_TRUE(KvTestUi().boxes.empty()) << "the blocks are whole";
    EXPECT_EQ(FromUtf16File(ReadBytes(Path("f.html"))), original);
}

TEST_F(EditorSaveTest, SaveWritesBothFilesAndClearsTheChangedState)
{
    OpenPair("<p id='p'>Hello</p>", "a");
    Text().setPlainText("a\nb");
    EXPECT_TRUE(IsEnabled(Cmd::Save)) << "enabled after the first change";
    Run(Cmd::Save);
    EXPECT_EQ(ReadBytes(Path("f.txt")), QByteArray("\xFF\xFE" "a\0\r\0\n\0b\0", 10));
    EXPECT_TRUE(FromUtf16File(ReadBytes(Path("f.html"))).contains("<p id=\"p\">Hello</p>"));
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_FALSE(IsEnabled(Cmd::Save));

    Text().setPlainText("");
    Run(Cmd::Save);
    EXPECT_EQ(ReadBytes(Path("f.txt")), QByteArray("\xFF\xFE", 2));
}

TEST_F(EditorSaveTest, PathsAreTrimmedAndTheirFoldersMade)
{
    const QString html = Path("new/a.txt/a.html");
    const QString text = Path("new/a.txt/a.txt");
    Start({"-h", "  " + html + " ", "-t", " " + text + "  "});
    EXPECT_TRUE(Frame().windowTitle().endsWith("a.txt  ")) << "the title shows the paths as given";
    Text().setPlainText("x");
    Run(Cmd::Save);
    EXPECT_EQ(ReadBytes(text), QByteArray("\xFF\xFE" "x\0", 4));
    EXPECT_TRUE(ReadBytes(html).startsWith("\xFF\xFE"));
    EXPECT_STREQ(Doc().GetTextPath().GetString(), AnsiFromQString(text).GetString()) << "the stored path is trimmed";
    EXPECT_TRUE(KvTestUi().dialogs.empty());
}

// A faulty block in the text, or held by the designer as a hidden marker
// between table rows, is asked about; No writes neither file.
TEST_F(EditorSaveTest, FaultyRemoveTextBlocksAskBeforeSaving)
{
    const char* const bodies[] = {
        "<p>{rt}Hello</p>",
        "<table><tbody><tr><td>Jan</td></tr>{rt}<tr><td>[mobile]</td></tr></tbody></table><p>Dalej</p>",
        "<table><tbody><tr><td>Jan</td></tr>{rt}<tr><td>[mobile]</td></tr>{rt}<tr><td>[fax]</td></tr>{/rt}</tbody>"
        "</table>",
    };
    OpenPair("<p>x</p>", "text");
    int round = 0;
    for (const char* body : bodies) {
        SCOPED_TRACE(body);
        const QString typed = QStringLiteral("changed %1").arg(++round);
        Engine().LoadHtml(QStringLiteral("<html><head></head><body>%1</body></html>").arg(QString::fromLatin1(body)),
                          Path("f.html"));
        Text().setPlainText(typed);
        Doc().SetModified(true);
        const QByteArray text = ReadBytes(Path("f.txt"));
        const QByteArray html = ReadBytes(Path("f.html"));
        KvTestUi().Reset();
        KvTestUi().answers = {IDNO};
        Run(Cmd::Save);
        ASSERT_EQ(KvTestUi().boxes.size(), 1u);
        EXPECT_EQ(KvTestUi().boxes[0].text,
                  "{rt}{/rt} tags are incorrectly closed or nested. Continue with incorrect tags?");
        EXPECT_EQ(ReadBytes(Path("f.txt")), text) << "declined: nothing written";
        EXPECT_EQ(ReadBytes(Path("f.html")), html) << "declined: nothing written";
        EXPECT_TRUE(Doc().IsModified());
        KvTestUi().answers = {IDYES};
        Run(Cmd::Save);
        EXPECT_EQ(FromUtf16File(ReadBytes(Path("f.txt"))), typed);
        EXPECT_TRUE(FromUtf16File(ReadBytes(Path("f.html"))).contains("{rt}"));
    }
}

TEST_F(EditorSaveTest, TheCheckAndTheSaveTakeTheSourceViewsEdits)
{
    OpenPair("<p>{rt}Hello</p>", "text");
    Run(Cmd::ViewSource);
    QString source = TextOf(Source());
    source.replace("{rt}Hello", "{rt}Hello, <b>world</b>{/rt}");
    Source().setPlainText(source);
    Run(Cmd::Save);
    EXPECT_TRUE(KvTestUi().boxes.empty()) << "the block fixed in the source view is checked as fixed";
    EXPECT_TRUE(FromUtf16File(ReadBytes(Path("f.html"))).contains("{rt}Hello, <b>world</b>{/rt}"));

    source.replace("{/rt}", "");
    Run(Cmd::ViewSource);
    Source().setPlainText(source);
    KvTestUi().answers = {IDNO};
    Run(Cmd::Save);
    EXPECT_EQ(KvTestUi().boxes.size(), 1u) << "a block broken in the source view is found";
}

TEST_F(EditorSaveTest, AWriteErrorIsShownAndTheDocumentStaysChanged)
{
    QDir().mkpath(Path("folder.txt"));
    Start({"-h", Path("f.html"), "-t", Path("folder.txt")});
    KvTestUi().Reset();  // the folder could not be read as a text file
    Text().setPlainText("text");
    Run(Cmd::Save);
    ASSERT_EQ(KvTestUi().dialogs.size(), 1u);
    EXPECT_EQ(KvTestUi().dialogs[0].texts[1053], "Can't save changes.");
    EXPECT_TRUE(KvTestUi().dialogs[0].texts[1055].contains("Error writing to file: \n" + Path("folder.txt")))
        << KvTestUi().dialogs[0].texts[1055].toStdString();
    EXPECT_TRUE(Doc().IsModified());
}

TEST_F(EditorSaveTest, MissingPathsAreAskedFor)
{
    Start({});
    EXPECT_EQ(Frame().windowTitle(), "Untitled");
    Text().setPlainText("text");
    Run(Cmd::Save);  // the path dialog is cancelled
    ASSERT_EQ(KvTestUi().dialogs.size(), 1u);
    EXPECT_EQ(KvTestUi().dialogs[0].templateId, 334);
    EXPECT_TRUE(Doc().IsModified()) << "cancelled: not saved";

    const QString text = Path("chosen.txt");
    KvTestUi().modalHandler = [&](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("c1019")->setText(text);
        KvTestUi().answers = {IDYES};  // the HTML path stays empty
        dialog.accept();
    };
    Run(Cmd::Save);
    EXPECT_EQ(FromUtf16File(ReadBytes(text)), "text");
    EXPECT_FALSE(Doc().IsModified());
    EXPECT_EQ(Frame().windowTitle(), " - chosen.txt") << "the title shows the paths chosen";
}

TEST_F(EditorSaveTest, ClosingAsksOnlyAboutChanges)
{
    OpenPair("<p>x</p>", "a");
    EXPECT_TRUE(Frame().close()) << "nothing changed: no question";
    EXPECT_TRUE(KvTestUi().boxes.empty());

    Start({});
    Text().setPlainText("changed");
    KvTestUi().answers = {IDCANCEL};
    EXPECT_FALSE(Frame().close());
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, "Do you want to save changes?");
    KvTestUi().answers = {IDYES};
    EXPECT_FALSE(Frame().close()) << "Yes, then Cancel in the path dialog keeps the window open";
    EXPECT_EQ(KvTestUi().dialogs.size(), 1u);
    KvTestUi().answers = {IDNO};
    EXPECT_TRUE(Frame().close());
}

// Closes from the window manager while the designer waits for its engine
// are put off until it is free, and are then one close: one question, and
// Cancel keeps the window open.
TEST_F(EditorSaveTest, ClosesWhileTheDesignerIsBusyAskOnce)
{
    struct HeldEngine : Html::WebEngineHtmlEngine {
        using WebEngineHtmlEngine::WebEngineHtmlEngine;
        bool IsBusy() const override { return held || WebEngineHtmlEngine::IsBusy(); }
        bool held = false;
    };
    HeldEngine* engine = nullptr;
    WriteBytes(Path("f.html"), "<p>x</p>");
    WriteBytes(Path("f.txt"), "a");
    Start({"-h", Path("f.html"), "-t", Path("f.txt")}, [&engine](QWidget* parent) {
        engine = new HeldEngine(parent);
        return DesignerEngine{engine, engine};
    });
    ASSERT_NE(engine, nullptr);
    Text().setPlainText("changed");
    engine->held = true;
    EXPECT_FALSE(Frame().close());
    EXPECT_FALSE(Frame().close());
    EXPECT_TRUE(KvTestUi().boxes.empty()) << "no question while the engine is busy";

    KvTestUi().answers = {IDCANCEL, IDNO};
    engine->held = false;
    ASSERT_TRUE(WaitFor([] { return !KvTestUi().boxes.empty(); }));
    // A second put-off close would ask again within a few engine calls.
    EXPECT_FALSE(WaitFor([] { return KvTestUi().boxes.size() > 1; }, 1000)) << "asked once";
    EXPECT_TRUE(Frame().isVisible()) << "Cancel keeps the window open";
}

// The editor shows and saves the text the server reads from a template,
// whatever encoding the server decides the file is in.
TEST_F(EditorSaveTest, TemplatesAreReadAsTheServerReadsThem)
{
    struct Case {
        const char* html;
        const char* htmlText;  // the body's text the designer shows
        const char* text;
        const char* textView;  // the text view's text; breaks as CR
    };
    const Case cases[] = {
        {"utf16le-nomark-footer.htm", "Z poważaniem – Paweł Żółkiewski", "utf16be-footer.txt",
         "Z poważaniem\rPaweł Żółkiewski"},
        {"cp1250-short-footer.htm", "Zażółć", "utf8-footer.txt", nullptr},
    };
    const auto serverText = [](const QString& path) {
        CStringW read;
        CTextFileReader().ReadText(AnsiFromQString(path), read);
        return QString::fromStdU16String(std::u16string(read.view()));
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.html);
        WriteBytes(Path("f.htm"), ReadBytes(DataFile(c.html)));
        WriteBytes(Path("f.txt"), ReadBytes(DataFile(c.text)));
        const QString serverBefore = serverText(Path("f.htm"));
        ASSERT_TRUE(serverBefore.contains(QString::fromUtf8(c.htmlText)));
        Start({"-h", Path("f.htm"), "-t", Path("f.txt")});
        EXPECT_EQ(Engine().GetText(Engine().Body(), Html::ElementText::InnerText), QString::fromUtf8(c.htmlText));
        if (c.textView) {
            EXPECT_EQ(TextOf(Text()), QString::fromUtf8(c.textView));
        }
        const QString textBefore = TextOf(Text());
        EXPECT_TRUE(KvTestUi().boxes.empty());
        EXPECT_TRUE(Errors().empty());

        Doc().SetModifiedFlag(true);
        Run(Cmd::Save);
        // The server reads the same footer from the saved pair.
        const QString serverAfter = serverText(Path("f.htm"));
        EXPECT_TRUE(ReadBytes(Path("f.htm")).startsWith("\xFF\xFE"));
        EXPECT_TRUE(serverAfter.contains(QString::fromUtf8(c.htmlText))) << serverAfter.toStdString();
        EXPECT_FALSE(serverAfter.contains("&lt;")) << serverAfter.toStdString();
        EXPECT_EQ(serverText(Path("f.txt")), QString(textBefore).replace("\r", "\r\n"));
    }
}

// A zero character inside a template would end the text there, for the
// server and for the editor: such a file is refused and left as it is.
TEST_F(EditorSaveTest, ATemplateWithAZeroCharacterInsideIsRefusedNotCut)
{
    const QByteArray html("<html><body><p>Stopka</p>\0<p>ukryta</p></body></html>", 53);
    WriteBytes(Path("f.htm"), html);
    WriteBytes(Path("f.txt"), ReadBytes(DataFile("nul-inside-footer.txt")));
    Start({"-h", Path("f.htm"), "-t", Path("f.txt")});
    ASSERT_EQ(KvTestUi().boxes.size(), 1u) << "the text template's error is shown";
    EXPECT_TRUE(KvTestUi().boxes[0].text.contains("zero character")) << KvTestUi().boxes[0].text.toStdString();
    ASSERT_EQ(Errors().size(), 1u) << "and the HTML template's";
    EXPECT_EQ(Errors()[0].first, "Error loading disclaimer template.");
    EXPECT_TRUE(Errors()[0].second.contains("zero character")) << Errors()[0].second.toStdString();
    EXPECT_TRUE(TextOf(Text()).isEmpty());

    Run(Cmd::Save);
    EXPECT_EQ(ReadBytes(Path("f.htm")), html);
    EXPECT_EQ(ReadBytes(Path("f.txt")), ReadBytes(DataFile("nul-inside-footer.txt")));
}

TEST_F(EditorSaveTest, AnUnreadableTextTemplateIsNeverSavedBackEmpty)
{
    WriteBytes(Path("f.html"), "<html><body><p>Hello</p></body></html>");
    // A folder in place of the text template cannot be read.
    QDir().mkpath(Path("f.txt"));
    Start({"-h", Path("f.html"), "-t", Path("f.txt"), "-autosave"});
    ASSERT_EQ(KvTestUi().boxes.size(), 1u) << "the read error is shown";
    EXPECT_EQ(KvTestUi().boxes[0].caption, "Error");
    ASSERT_TRUE(WaitFor([&] { return ReadBytes(Path("f.html")).startsWith("\xFF\xFE"); }));
    EXPECT_TRUE(QFileInfo(Path("f.txt")).isDir()) << "autosave leaves the text template alone";
    EXPECT_TRUE(KvTestUi().dialogs.empty()) << "and does not try to write it";

    // Once the user typed a text, it is written (here: it cannot be).
    Text().setPlainText("new text");
    Run(Cmd::Save);
    EXPECT_EQ(KvTestUi().dialogs.size(), 1u);
}

}  // namespace
}  // namespace EditorTest
