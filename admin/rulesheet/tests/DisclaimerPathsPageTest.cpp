// The footer files page: default template names, which paths may be edited
// or previewed (found out without creating a file), the checks of Next with
// their questions, the Unicode test, the footer editor started with its
// exact arguments (scripted, and as a real stand-in program the page waits
// for), browsing and the preview.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "admin/rulesheet/CPropPageDisclaimerPaths.h"
#include "admin/rulesheet/CPropPageRuleType.h"
#include "admin/rulesheet/tests/RuleSheetTestSupport.h"
#include "base/KvException.h"
#include "libraries/kvui/KvButtonEx.h"
#include "libraries/kvui/KvDesktopUi.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/testing/KvScreenshot.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/win32/Module.h"

namespace {

using Page = CPropPageDisclaimerPaths;

// The expected box texts are compared whole, so changing one character in the page's strings makes
// the Next cases fail.
const char* kNoText = "Stopka w formacie zwykłego tekstu nie została zdefiniowana. Stopka nie będzie dołączana do "
                      "wiadomości wysyłanych w formacie zwykłego tekstu.\nCzy na pewno chcesz kontynuować?";
const char* kNoHtml = "Stopka w formacie HTML nie została zdefiniowana. Stopka nie będzie dołączana do wiadomości "
                      "wysyłanych w formacie HTML.\nCzy na pewno chcesz kontynuować?";
const char* kLocalOnly = "Dozwolone są tylko ścieżki do lokalnych zasobów.";
// The three conversion questions differ by which template failed the Unicode check: the HTML file,
// the text file, or both.
const char* kHtmlNotUnicode = "Podany plik HTML nie został zapisany w formacie Unicode. Aby użyć go w programie "
                              "Karvelo Ordanza, należy go skonwertować do formatu Unicode.\n\nCzy chcesz aby plik "
                              "został automatycznie skonwertowany?";
const char* kTextNotUnicode = "Podany plik tekstowy nie został zapisany w formacie Unicode. Aby użyć go w programie "
                              "Karvelo Ordanza, należy go skonwertować do formatu Unicode.\n\nCzy chcesz aby plik "
                              "został automatycznie skonwertowany?";
const char* kBothNotUnicode = "Podane pliki nie zostały zapisane w formacie Unicode. Aby użyć ich w programie "
                              "Karvelo Ordanza, należy je skonwertować do formatu Unicode.\n\nCzy chcesz aby pliki "
                              "zostały automatycznie skonwertowane?";

// The UI seam of the tests, but programs really run (through the desktop
// form) and are waited for.
class RealProcesses : public KvScriptedUi {
public:
    // Only RunProcess is overridden. Boxes and every other UI call are still recorded, which is
    // how the waiting test finds processes.boxes empty at the end.
    KvProcessResult RunProcess(const QString& program, const QStringList& arguments,
                               const std::function<void()>& whileWaiting) override
    {
        return KvDesktopUi().RunProcess(program, arguments, whileWaiting);
    }
};

class DisclaimerPathsPageTest : public RuleSheetTest {
protected:
    void TearDown() override
    {
        // Clearing the modal handler keeps one test's handler from answering another test's
        // dialogs.
        KvTestUi().modalHandler = nullptr;
        RuleSheetTest::TearDown();
    }

    // The wizard on the footer files page, with the two paths typed.
    Page& OpenPage(const CStringA& text, const CStringA& html)
    {
        // The rule gets a name and both paths before it opens in edit mode, and SetPaths types
        // them again, so the edits hold exactly these paths.
        m_rule->SetName("Stopka");
        m_rule->SetTextTemplatePath(text);
        m_rule->SetHtmlTemplatePath(html);
        Open(CPropSheetRule::kEditRule);
        // Index 3 is the footer files page, the fourth of the five pages.
        GoToPage(3);
        Page& page = ThePage<Page>();
        SetPaths(page, text, html);
        // Reset clears what opening the wizard recorded, so each case sees only the boxes and runs
        // of its own actions.
        KvTestUi().Reset();
        return page;
    }
    static void SetPaths(Page& page, const CStringA& text, const CStringA& html)
    {
        page.item<QLineEdit>(Page::kTextPath)->setText(QStringFromAnsi(text));
        page.item<QLineEdit>(Page::kHtmlPath)->setText(QStringFromAnsi(html));
    }
    static bool Enabled(const Page& page, int id) { return page.item(id)->isEnabled(); }
    QStringList BoxTexts() const
    {
        QStringList texts;
        for (const KvRecordedBox& box : KvTestUi().boxes)
            texts << box.text;
        return texts;
    }
    // Lists the test folder so the path checks can be shown to leave it unchanged.
    QStringList FolderEntries() const { return QDir(FolderPath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    QString EditorPath() const { return FolderPath("KvHtmlEditor"); }
};

}  // namespace

TEST_F(DisclaimerPathsPageTest, ANewRuleGetsTemplateNamesFromItsName)
{
    struct Case {
        const char* name;
        const char* file;  // without extension
    };
    // The second case turns each of : " / < > ? * | into an underscore and keeps the spaces and
    // the Polish letter. The third keeps the trailing blanks of the name in the file name.
    const Case cases[] = {
        {"Moja stopka", "Moja stopka"},
        {"Dział: \"A/B\" <1>?*|", "Dział_ _A_B_ _1____"},
        {"Stopka  ", "Stopka  "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh rule with no paths, so both file names come from the name typed on the first
        // page.
        m_rule = new CRuleDescDisclaimer;
        Open();
        ThePage<CPropPageRuleType>().item<QLineEdit>(CPropPageRuleType::kName)->setText(U(c.name));
        GoToPage(3);
        const Page& page = ThePage<Page>();
        EXPECT_EQ(page.item<QLineEdit>(Page::kHtmlPath)->text(), FolderPath(QString("Templates/%1.html").arg(U(c.file))));
        EXPECT_EQ(page.item<QLineEdit>(Page::kTextPath)->text(), FolderPath(QString("Templates/%1.txt").arg(U(c.file))));
    }

    // A rule with one path keeps it; only the other gets its default.
    m_rule = new CRuleDescDisclaimer;
    m_rule->SetName("Moja stopka");
    m_rule->SetHtmlTemplatePath("/srv/stopka.html");
    Open(CPropSheetRule::kEditRule);
    GoToPage(3);
    EXPECT_EQ(ThePage<Page>().item<QLineEdit>(Page::kHtmlPath)->text(), "/srv/stopka.html");
    EXPECT_EQ(ThePage<Page>().item<QLineEdit>(Page::kTextPath)->text(), FolderPath("Templates/Moja stopka.txt"));
}

TEST_F(DisclaimerPathsPageTest, WhetherATemplateCanBeMadeIsToldWithoutMakingOne)
{
    // One existing file, a folder that does not exist, a folder with mode 0555 and an empty path
    // cover the answers CanCreateFile gives.
    const CStringA existing = WriteFile("stopka.txt", Utf16Template("Pozdrawiam"));
    ASSERT_TRUE(QDir(FolderPath()).mkdir("locked"));
    ASSERT_EQ(::chmod(FolderPath("locked").toUtf8().constData(), 0555), 0);
    struct Case {
        CStringA path;
        bool creatable;
    };
    // A path naming the read-only folder itself, with or without a trailing slash, is refused even
    // though the folder exists. An empty path is refused as well.
    const Case cases[] = {
        {existing, true},
        {PathOf("nowa.html"), true},
        {PathOf("brak/nowa.html"), false},
        {PathOf("locked"), false},
        {PathOf("locked") + "/", false},
        {"", false},
        {AnsiFromQString(FolderPath()) + "\\nowa.html", true},
    };
    // The listing taken before the checks is compared at the end, after the typing too, to show
    // that nothing was created.
    const QStringList before = FolderEntries();
    for (const Case& c : cases)
        EXPECT_EQ(Page::CanCreateFile(c.path), c.creatable) << c.path.GetString();
    // Root may write into a 0555 folder, so this case is checked only when the test runs as
    // another user.
    if (::geteuid() != 0) {
        EXPECT_FALSE(Page::CanCreateFile(PathOf("locked/nowa.html"))) << "a folder that may not be written";
    }

    // The buttons follow every change of the paths, and typing makes no file.
    Page& page = OpenPage(existing, PathOf("nowa.html"));
    EXPECT_TRUE(Enabled(page, Page::kEditFooter));
    EXPECT_TRUE(Enabled(page, Page::kPreview)) << "the text file is there";
    const QString typed = FolderPath("brak/nowa.html");
    // Typing one character at a time makes the page check each partial path in turn, and none of
    // those checks may create a file.
    for (int length = 1; length <= typed.size(); ++length)
        page.item<QLineEdit>(Page::kHtmlPath)->setText(typed.left(length));
    EXPECT_FALSE(Enabled(page, Page::kEditFooter)) << "a folder that does not exist";
    page.item<QLineEdit>(Page::kTextPath)->setText(QStringFromAnsi(PathOf("inna.txt")));
    EXPECT_FALSE(Enabled(page, Page::kPreview)) << "neither file is there";
    page.item<QLineEdit>(Page::kHtmlPath)->setText(QString());
    EXPECT_FALSE(Enabled(page, Page::kEditFooter)) << "an empty path";
    EXPECT_EQ(FolderEntries(), before);
    ::chmod(FolderPath("locked").toUtf8().constData(), 0755);
}

TEST_F(DisclaimerPathsPageTest, TemplatesAreUnicodeByTheirFirstBytes)
{
    struct Case {
        const char* name;
        QByteArray bytes;
        bool unicode;
    };
    // The expectations are set byte by byte. The two-byte files whose second byte is 0 or 4 count
    // as Unicode, and the one with 5 does not. UTF-8 needs its three-byte mark, and one-byte or
    // empty files never count.
    const Case cases[] = {
        {"utf16-bom.txt", QByteArray("\xFF\xFE" "a\0b\0", 6), true},
        {"utf16.txt", QByteArray("a\0b\0", 4), true},
        {"utf16-second-byte-4.txt", QByteArray("a\x04", 2), true},
        {"second-byte-5.txt", QByteArray("a\x05", 2), false},
        {"utf8-bom.txt", QByteArray("\xEF\xBB\xBF" "abc"), true},
        {"ansi.txt", QByteArray("Pozdrawiam \xB3"), false},
        {"one-byte.txt", QByteArray("a"), false},
        {"empty.txt", QByteArray(), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Page::IsUnicodeFile(WriteFile(c.name, c.bytes)), c.unicode) << c.name;
    // A missing file is simply not Unicode and raises nothing. Only a path that exists but cannot
    // be read, such as a folder, raises.
    EXPECT_FALSE(Page::IsUnicodeFile(PathOf("brak.txt")));
    EXPECT_THROW(Page::IsUnicodeFile(AnsiFromQString(FolderPath())), Error::KvException) << "a folder cannot be read";
}

TEST_F(DisclaimerPathsPageTest, NextChecksThePathsAndAsksWhereItShould)
{
    const CStringA unicodeText = WriteFile("unicode.txt", Utf16Template("Pozdrawiam"));
    const CStringA unicodeHtml = WriteFile("unicode.html", Utf16Template("<p>Pozdrawiam</p>"));
    const CStringA ansiText = WriteFile("ansi.txt", AnsiTemplate("Pozdrawiam"));
    const CStringA ansiHtml = WriteFile("ansi.html", AnsiTemplate("<p>Pozdrawiam</p>"));
    const CStringA missing = PathOf("brak.txt");
    // The missing-file question quotes the path, so each expected text is built with arg.
    const QString noSuchFile = U("Plik \"%1\" nie istnieje.\nCzy na pewno chcesz kontynuować?");
    struct Case {
        const char* what;
        CStringA text;
        CStringA html;
        std::deque<int> answers;
        QStringList boxes;
        bool goesOn;
        bool convert;  // the editor runs with -autosave
    };
    // Each case gives the answers the scripted boxes return, in order, and the box texts expected.
    // goesOn means Next reached page index 4, and convert means the editor ran once.
    const Case cases[] = {
        {"both empty", "", "", {}, {U("Proszę wskazać pliki zawierające treść stopek.")}, false, false},
        {"network HTML", unicodeText, "\\\\serwer\\stopki\\a.html", {}, {U(kLocalOnly)}, false, false},
        {"network text", "//serwer/stopki/a.txt", unicodeHtml, {}, {U(kLocalOnly)}, false, false},
        {"no text, yes", "", unicodeHtml, {IDYES}, {U(kNoText)}, true, false},
        {"no text, no", "", unicodeHtml, {IDNO}, {U(kNoText)}, false, false},
        {"no HTML, yes", unicodeText, "", {IDYES}, {U(kNoHtml)}, true, false},
        {"missing text, no", missing, unicodeHtml, {IDNO}, {noSuchFile.arg(QStringFromAnsi(missing))}, false, false},
        {"missing text, yes", missing, unicodeHtml, {IDYES}, {noSuchFile.arg(QStringFromAnsi(missing))}, true, false},
        {"both Unicode", unicodeText, unicodeHtml, {}, {}, true, false},
        {"ANSI text, convert", ansiText, unicodeHtml, {IDYES}, {U(kTextNotUnicode)}, true, true},
        {"ANSI text, keep", ansiText, unicodeHtml, {IDNO}, {U(kTextNotUnicode)}, false, false},
        {"ANSI HTML", unicodeText, ansiHtml, {IDYES}, {U(kHtmlNotUnicode)}, true, true},
        {"both ANSI", ansiText, ansiHtml, {IDYES}, {U(kBothNotUnicode)}, true, true},
        {"blanks around", "  " + unicodeText + " ", " " + unicodeHtml, {}, {}, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Page& page = OpenPage(c.text, c.html);
        KvTestUi().answers = c.answers;
        Press(ID_WIZNEXT);
        // Index 4 is the advanced options page that follows the footer files page.
        EXPECT_EQ(Sheet().GetActiveIndex(), c.goesOn ? 4 : 3);
        EXPECT_EQ(BoxTexts(), c.boxes);
        if (!KvTestUi().boxes.empty() && !c.answers.empty()) {
            // Only the first box is checked for the warning yes/no style, and only in cases that
            // scripted an answer.
            EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_ICONWARNING | MB_YESNO));
        }
        CStringA text = c.text;
        CStringA html = c.html;
        // The page trims both ends of each path, so the expected editor arguments and stored paths
        // are trimmed too, as the blanks-around case needs.
        text.Trim();
        html.Trim();
        if (c.convert) {
            ASSERT_EQ(KvTestUi().runs.size(), 1u);
            EXPECT_EQ(KvTestUi().runs[0].program, EditorPath());
            // The editor gets the HTML path after -h and the text path after -t. Conversion adds
            // -autosave at the end.
            EXPECT_EQ(KvTestUi().runs[0].arguments,
                      QStringList({"-h", QStringFromAnsi(html), "-t", QStringFromAnsi(text), "-autosave"}));
        } else {
            EXPECT_TRUE(KvTestUi().runs.empty());
        }
        if (c.goesOn) {
            // Stored paths are checked only in cases that leave the page.
            EXPECT_EQ(page.TextPath(), text) << "the rule gets the checked path";
            EXPECT_EQ(page.HtmlPath(), html);
        }
    }

    // A template that cannot be read keeps the wizard on the page.
    OpenPage(AnsiFromQString(FolderPath()), unicodeHtml);
    // The test folder given as the text path is local and exists, but it cannot be read as a file.
    // IsUnicodeFile raises, and the page shows a box naming the path instead of leaving.
    Press(ID_WIZNEXT);
    EXPECT_EQ(Sheet().GetActiveIndex(), 3);
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_TRUE(KvTestUi().boxes[0].text.contains(QString("file \"%1\"").arg(FolderPath())))
        << KvTestUi().boxes[0].text.toStdString();
}

TEST_F(DisclaimerPathsPageTest, EditStartsTheEditorOfTheInstallationOnBothFiles)
{
    const CStringA text = PathOf("nowa stopka.txt");
    const CStringA html = PathOf("nowa stopka.html");
    Page& page = OpenPage(text, html);
    ASSERT_TRUE(Enabled(page, Page::kEditFooter));
    // Through the scripted UI, the click records the program and its arguments instead of starting
    // anything.
    page.item<Button::KvButtonEx>(Page::kEditFooter)->click();
    ASSERT_EQ(KvTestUi().runs.size(), 1u);
    EXPECT_EQ(KvTestUi().runs[0].program, EditorPath());
    EXPECT_EQ(KvTestUi().runs[0].arguments, QStringList({"-h", QStringFromAnsi(html), "-t", QStringFromAnsi(text)}));
    // After the run returns, the page and all three wizard buttons are enabled again.
    EXPECT_TRUE(page.isEnabled());
    EXPECT_TRUE(IsButtonUsable(ID_WIZBACK) && IsButtonUsable(ID_WIZNEXT) && IsButtonUsable(IDCANCEL));
    EXPECT_TRUE(KvTestUi().boxes.empty());

    // Without the test's program folder: the editor beside the running program.
    Platform::SetModuleFolderForTests("");
    // With the module folder cleared, EditorProgramPath falls back to the running application's
    // folder. The test folder is set back right after.
    EXPECT_EQ(Page::EditorProgramPath(), QCoreApplication::applicationDirPath() + "/KvHtmlEditor");
    Platform::SetModuleFolderForTests(FolderPath().toStdString());

    // An editor that does not start is told; the page stays usable.
    KvTestUi().runResult = {false, -1, "execve: No such file or directory"};
    // runResult scripts a failed start together with its error text, and the error box quotes that
    // text after a fixed first line.
    page.item<Button::KvButtonEx>(Page::kEditFooter)->click();
    ASSERT_EQ(KvTestUi().boxes.size(), 1u);
    EXPECT_EQ(KvTestUi().boxes[0].text, "Failed to start HTML editor.\n\nexecve: No such file or directory");
    EXPECT_EQ(KvTestUi().boxes[0].style & MB_ICONMASK, UINT(MB_ICONERROR));
    EXPECT_TRUE(page.isEnabled());
    EXPECT_TRUE(IsButtonUsable(ID_WIZNEXT) && IsButtonUsable(IDCANCEL));

    // What the button would refuse, the command refuses as well.
    struct Case {
        CStringA text;
        CStringA html;
        const char* box;
    };
    // An empty HTML path and a network text path both leave the button disabled. Calling
    // OnEditFooter directly still shows the matching box and runs nothing.
    const Case refused[] = {
        {text, "", "Użyj wbudowanego edytora i funkcji podglądu do wygodnego zaprojektowania stopki."},
        {"\\\\serwer\\a.txt", html, kLocalOnly},
    };
    for (const Case& c : refused) {
        // Each refused case starts from empty records, so exactly one box is expected.
        KvTestUi().Reset();
        SetPaths(page, c.text, c.html);
        EXPECT_FALSE(Enabled(page, Page::kEditFooter));
        page.OnEditFooter();
        EXPECT_EQ(BoxTexts(), QStringList{U(c.box)});
        EXPECT_TRUE(KvTestUi().runs.empty());
    }
}

// The real wait: a stand-in editor that stays until the test lets it end.
// Meanwhile the window keeps painting and serving timers, the page and the
// wizard's buttons are disabled, and neither Esc nor the close box ends the
// wizard under the running editor.
TEST_F(DisclaimerPathsPageTest, ThePageWaitsForTheEditorAndKeepsPainting)
{
    // The copied program sits at the installation's editor path and is made executable, so
    // RunProcess starts it for real.
    ASSERT_TRUE(QFile::copy(KV_EDITOR_STAND_IN, EditorPath()));
    ASSERT_EQ(::chmod(EditorPath().toUtf8().constData(), 0755), 0);
    // A named pipe keeps the program running: it ends only after the timer writes a line into the
    // pipe.
    const QByteArray release = FolderPath("editor-release").toUtf8();
    ASSERT_EQ(::mkfifo(release.constData(), 0600), 0);
    const CStringA text = PathOf("stopka.txt");
    const CStringA html = PathOf("stopka.html");
    Page& page = OpenPage(text, html);

    RealProcesses processes;
    // The real-process UI is installed only around the click, and the previous UI is put back, so
    // other tests stay scripted.
    KvUiServices* previous = SetKvUi(&processes);
    struct {
        int fd = -1;
        int paints = 0;
        int paintsWhenAsked = -1;
        bool pageEnabled = true;
        bool anyButton = true;
        bool closed = true;
        int normalCaptionPixels = 0;
    } seen;
    // Counts Paint events on the page without consuming them, to show that painting goes on during
    // the wait.
    struct PaintCounter : QObject {
        int* paints;
        explicit PaintCounter(int* count) : paints(count) {}
        bool eventFilter(QObject*, QEvent* event) override
        {
            *paints += event->type() == QEvent::Paint;
            return false;
        }
    } counter(&seen.paints);
    page.installEventFilter(&counter);
    QTimer probe;
    // The 5 ms timer fires only if the event loop runs while RunProcess waits. Its first
    // successful tick probes the state, and later ticks wait for a new paint.
    probe.setInterval(5);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (seen.fd < 0) {
            // Opens only once the editor waits for it.
            seen.fd = ::open(release.constData(), O_WRONLY | O_NONBLOCK);
            if (seen.fd < 0)
                return;
            seen.pageEnabled = page.isEnabled();
            seen.anyButton = IsButtonUsable(ID_WIZBACK) || IsButtonUsable(ID_WIZNEXT) || IsButtonUsable(IDCANCEL);
            // The page's buttons and links look disabled while the editor runs.
            KvSaveScreenshot(&Sheet(), "admin-footer-page-editor-running");
            const QColor normal = QApplication::palette().color(QPalette::Active, QPalette::ButtonText);
            // Pixels near the enabled caption or link colour would mean a control is drawn as
            // enabled, so the sum over all four must stay 0.
            for (int id : {Page::kPreview, Page::kEditFooter})
                seen.normalCaptionPixels += KvPixelsNear(page.item(id)->grab().toImage(), normal, 30);
            for (int id : {Page::kEditLink, Page::kPreviewLink}) {
                QWidget* link = page.item(id);
                const QColor linkColour = link->palette().color(QPalette::Active, QPalette::WindowText);
                seen.normalCaptionPixels += KvPixelsNear(link->grab().toImage(), linkColour, 30);
            }
            // Both close() and Escape are tried while the program runs, and the sheet must still
            // be visible afterwards.
            Sheet().close();
            QTest::keyClick(&Sheet(), Qt::Key_Escape);
            seen.closed = !Sheet().isVisible();
            // The paint count is stored and an update is requested. The pipe is released only
            // after a later paint arrives, which shows that painting still happens.
            seen.paintsWhenAsked = seen.paints;
            page.update();
            return;
        }
        if (seen.paints > seen.paintsWhenAsked) {
            // Writing one line lets the program end, and the click then returns.
            EXPECT_EQ(::write(seen.fd, "\n", 1), 1);
            ::close(seen.fd);
            probe.stop();
        }
    });
    probe.start();
    // The click blocks here until the program ends, while the timer does all the checking.
    page.item<Button::KvButtonEx>(Page::kEditFooter)->click();
    SetKvUi(previous);

    // A stopped probe shows that the release came from the timer, not from the program ending on
    // its own.
    EXPECT_FALSE(probe.isActive()) << "the editor ended only when released";
    EXPECT_FALSE(seen.pageEnabled);
    EXPECT_FALSE(seen.anyButton);
    EXPECT_FALSE(seen.closed);
    EXPECT_EQ(seen.normalCaptionPixels, 0) << "the disabled buttons' captions are in the disabled colour";
    EXPECT_GT(seen.paints, seen.paintsWhenAsked) << "painted while the editor ran";
    // The program writes the arguments it received one per line, so the file shows exactly what
    // the page passed.
    QFile arguments(FolderPath("editor-arguments.txt"));
    ASSERT_TRUE(arguments.open(QIODevice::ReadOnly));
    EXPECT_EQ(QString::fromUtf8(arguments.readAll()),
              QString("-h\n%1\n-t\n%2\n").arg(QStringFromAnsi(html), QStringFromAnsi(text)));
    EXPECT_TRUE(page.isEnabled());
    EXPECT_TRUE(IsButtonUsable(ID_WIZBACK) && IsButtonUsable(ID_WIZNEXT) && IsButtonUsable(IDCANCEL));
    EXPECT_TRUE(Sheet().isVisible());
    EXPECT_TRUE(processes.boxes.empty());
}

TEST_F(DisclaimerPathsPageTest, BrowsingAndPreviewUseTheTypedPaths)
{
    const CStringA text = WriteFile("stopka.txt", Utf16Template("Pozdrawiam"));
    const CStringA html = PathOf("nowa.html");
    std::vector<std::pair<CStringA, CStringA>> previews;
    // The dialog table's preview hook only records the two paths it is given.
    m_dialogs.footerPreview = [&](const CStringA& textPath, const CStringA& htmlPath) {
        previews.emplace_back(textPath, htmlPath);
    };
    Page& page = OpenPage(PathOf("inna.txt"), html);
    // Neither inna.txt nor nowa.html exists, so the preview button starts disabled.
    EXPECT_FALSE(Enabled(page, Page::kPreview));

    // The first file dialog answers with the existing text file, and the second is cancelled with
    // an empty string.
    KvTestUi().fileAnswers = {QStringFromAnsi(text), QString()};
    page.item<Button::KvButtonEx>(Page::kBrowseText)->click();
    page.item<Button::KvButtonEx>(Page::kBrowseHtml)->click();
    // Each file dialog opens at the path its edit holds at that moment.
    EXPECT_EQ(KvTestUi().fileDialogPaths, std::vector<QString>({FolderPath("inna.txt"), QStringFromAnsi(html)}));
    EXPECT_EQ(page.item<QLineEdit>(Page::kTextPath)->text(), QStringFromAnsi(text));
    EXPECT_EQ(page.item<QLineEdit>(Page::kHtmlPath)->text(), QStringFromAnsi(html)) << "cancelled: unchanged";
    // One existing template is enough to enable the preview.
    EXPECT_TRUE(Enabled(page, Page::kPreview)) << "one file is enough";

    page.item<Button::KvButtonEx>(Page::kPreview)->click();
    ASSERT_EQ(previews.size(), 1u);
    // The preview gets the text path first and the HTML path second.
    EXPECT_EQ(previews[0], std::make_pair(text, html));

    struct Case {
        CStringA text;
        CStringA html;
        const char* box;
    };
    // Blank paths and a network HTML path make OnPreview show a box instead of previewing, so the
    // count of previews stays 1.
    const Case refused[] = {
        {"", " ", "Użyj wbudowanego edytora i funkcji podglądu do wygodnego zaprojektowania stopki."},
        {text, "//serwer/a.html", kLocalOnly},
    };
    for (const Case& c : refused) {
        KvTestUi().Reset();
        SetPaths(page, c.text, c.html);
        page.OnPreview();
        EXPECT_EQ(BoxTexts(), QStringList{U(c.box)});
    }
    EXPECT_EQ(previews.size(), 1u);
}

TEST_F(DisclaimerPathsPageTest, BrowsingRefusesANameTheCodePageCannotHold)
{
    const CStringA html = PathOf("stopka.html");
    Page& page = OpenPage(PathOf("stopka.txt"), html);
    // Code page 1250 cannot hold this name, so the browse result is refused, and the box names
    // both the file and the code page.
    const QString chinese = FolderPath(QString::fromUtf8("页脚.html"));
    KvTestUi().fileAnswers = {chinese};
    page.item<Button::KvButtonEx>(Page::kBrowseHtml)->click();
    EXPECT_EQ(page.item<QLineEdit>(Page::kHtmlPath)->text(), QStringFromAnsi(html)) << "the name is not taken";
    ASSERT_EQ(KvTestUi().boxes.size(), 1u) << "and the box says why";
    EXPECT_TRUE(KvTestUi().boxes[0].text.contains(chinese)) << KvTestUi().boxes[0].text.toStdString();
    EXPECT_TRUE(KvTestUi().boxes[0].text.contains(U("stronie kodowej 1250"))) << KvTestUi().boxes[0].text.toStdString();
    EXPECT_EQ(KvTestUi().boxes[0].style, UINT(MB_OK | MB_ICONEXCLAMATION));

    // A Polish name the code page holds is taken.
    KvTestUi().Reset();
    // Polish letters fit the code page, so this name is taken with no box.
    const QString polish = FolderPath(QString::fromUtf8("źdźbło.html"));
    KvTestUi().fileAnswers = {polish};
    page.item<Button::KvButtonEx>(Page::kBrowseHtml)->click();
    EXPECT_EQ(page.item<QLineEdit>(Page::kHtmlPath)->text(), polish);
    EXPECT_TRUE(KvTestUi().boxes.empty());
}
