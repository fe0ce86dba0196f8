// The program as the administration program starts it, and a template the
// editor saved, through the server: KvSmtpSvc with the sink and the
// processing library puts the footer the designer shows into a message.
#include <QDialog>
#include <QProcess>
#include <QProcessEnvironment>
#include <filesystem>

#include <unistd.h>

#include "htmleditor/CommandIds.h"
#include "htmleditor/tests/support/EditorFixture.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/testing/KvScriptedUi.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/Module.h"
#include "processor/tests/support/MimeReader.h"
#include "rules/CRuleDescDisclaimer.h"
#include "rules/CSettingsRules.h"

namespace EditorTest {
namespace {

namespace fs = std::filesystem;

const QString kProgram = QStringLiteral(KV_BIN_DIR "/KvHtmlEditor");

class EditorProgramTest : public EditorFixture {
protected:
    // The environment of a program run offscreen; Qt WebEngine's own
    // sanitizer reports are off (the program is killed, not ended).
    static QProcessEnvironment Offscreen()
    {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_QPA_PLATFORM", "offscreen");
        environment.insert("QTWEBENGINE_DISABLE_SANDBOX", "1");
        environment.insert("ASAN_OPTIONS", "new_delete_type_mismatch=0:detect_leaks=0");
        return environment;
    }

    struct Autosaved {
        bool written = false;  // the pair, converted
        bool running = false;  // the window still open then
    };
    // The program with -autosave on an ANSI HTML and a UTF-8 text template.
    Autosaved Autosave(const QProcessEnvironment& environment)
    {
        WriteBytes(Path("F.htm"), ReadBytes(DataFile("ansi-footer.htm")));
        WriteBytes(Path("F.txt"), ReadBytes(DataFile("utf8-footer.txt")));
        const QByteArray html = ReadBytes(DataFile("ansi-footer.saved.htm"));
        const QByteArray text = ReadBytes(DataFile("utf8-footer.saved.txt"));
        QProcess program;
        program.setProcessEnvironment(environment);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(kProgram, {"-h", Path("F.htm"), "-t", Path("F.txt"), "-autosave"});
        if (!program.waitForStarted())
            return {};
        Autosaved result;
        result.written = WaitFor(
            [&] { return ReadBytes(Path("F.htm")) == html && ReadBytes(Path("F.txt")) == text; }, 60000);
        result.running = program.state() == QProcess::Running;
        program.kill();
        program.waitForFinished();
        return result;
    }
};

TEST_F(EditorProgramTest, WithoutADisplayItSaysSoInOneLineAndEnds)
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(name);
    QProcess program;
    program.setProcessEnvironment(environment);
    program.start(kProgram, {"-h", Path("f.html"), "-t", Path("f.txt")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitCode(), 1);
    const QString error = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(error.count('\n'), 1) << error.toStdString();
    EXPECT_TRUE(error.contains("ssh -X")) << error.toStdString();
    EXPECT_FALSE(QFile::exists(Path("f.html")));
}

TEST_F(EditorProgramTest, AutosaveConvertsTheTemplatesAndTheWindowStaysOpen)
{
    const Autosaved autosaved = Autosave(Offscreen());
    EXPECT_TRUE(autosaved.written) << FromUtf16File(ReadBytes(Path("F.htm"))).toStdString();
    EXPECT_TRUE(autosaved.running) << "the window stays open after the save";
}

// Chromium ends a program that starts its sandbox as root; run by root (as
// on a mail server over ssh -X) without being told to leave the sandbox, the
// editor still shows and saves the pair.
TEST_F(EditorProgramTest, RunByRootTheDesignerStartsAndSaves)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root";
    QProcessEnvironment environment = Offscreen();
    environment.remove("QTWEBENGINE_DISABLE_SANDBOX");
    const Autosaved autosaved = Autosave(environment);
    EXPECT_TRUE(autosaved.written);
    EXPECT_TRUE(autosaved.running);
}

// The program ends with its last window, whichever way the save question
// was answered; the question is the real message box, pictured.
TEST_F(EditorProgramTest, ClosingAChangedPairEndsTheProgramWhateverTheAnswer)
{
    struct Case {
        const char* answers;  // one close of the window each
        bool saved;
    };
    const Case cases[] = {{"yes", true}, {"no", false}, {"cancel,yes", true}};
    const QString scripted = QCoreApplication::applicationDirPath() + "/kv_scripted_editor";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        const QByteArray html("<html><body><p>Hello</p></body></html>");
        WriteBytes(Path("f.html"), html);
        WriteBytes(Path("f.txt"), "plain");
        QProcess program;
        program.setProcessEnvironment(Offscreen());
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(scripted, {c.answers, QStringLiteral("htmleditor-save-question-%1-").arg(c.answers).replace(',', '-'),
                                 "-h", Path("f.html"), "-t", Path("f.txt")});
        ASSERT_TRUE(program.waitForStarted());
        // A start of Qt WebEngine under the sanitizers on a loaded machine
        // takes tens of seconds.
        const bool ended = program.waitForFinished(180000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        EXPECT_TRUE(ended) << "the program ends when its window closed";
        EXPECT_EQ(program.exitCode(), 0);
        if (c.saved) {
            EXPECT_EQ(ReadBytes(Path("f.txt")), Utf16File("typed"));
            EXPECT_TRUE(FromUtf16File(ReadBytes(Path("f.html"))).contains("<p>Hello</p>"));
        } else {
            EXPECT_EQ(ReadBytes(Path("f.txt")), "plain");
            EXPECT_EQ(ReadBytes(Path("f.html")), html);
        }
    }
}

// The installation of a mail server with the sink registered and one rule
// whose templates the editor wrote.
class EditorServerTest : public EditorFixture {
protected:
    void WriteRule(const std::string& html, const std::string& text)
    {
        const auto registered = m_server.Run({"register", "KvOrdzSink.so"});
        ASSERT_EQ(registered.exitCode, 0) << registered.err;
        fs::create_directories(m_server.Path("Data"));
        for (const char* kind : {"html", "text", "rtf"}) {
            const std::string name = std::string("reply_") + kind + ".dat";
            fs::copy_file(std::string(KV_BIN_DIR) + "/Data/" + name, m_server.Path("Data/" + name));
        }
        Platform::SetModuleFolderForTests(m_server.Folder());
        CSettingsRules settings(KV_THIS_MODULE);
        settings.GetToolsSettings().ResetToDefaults();
        settings.GetToolsSettings().SetStatisticsFolder(m_server.Path("Statistics").c_str());
        CRefCountPtr<CRuleDescDisclaimer> rule(new CRuleDescDisclaimer);
        rule->SetName("Company");
        rule->SetHtmlTemplatePath(html.c_str());
        rule->SetTextTemplatePath(text.c_str());
        settings.GetRules().clear();
        settings.GetRules().push_back(rule);
        const bool saved = settings.Save();
        Platform::SetModuleFolderForTests("");
        ASSERT_TRUE(saved);
    }

    SmtpSvcTest::TestInstallation m_server;
};

TEST_F(EditorServerTest, TheServerPutsTheFooterTheDesignerShows)
{
    fs::create_directories(m_server.Path("Templates"));
    const QString html = QString::fromStdString(m_server.Path("Templates/company.html"));
    const QString text = QString::fromStdString(m_server.Path("Templates/company.txt"));
    Start({"-h", html, "-t", text});
    // Made in the editor: the designer's page from the source view, the
    // plain text typed.
    Run(Cmd::ViewSource);
    Source().setPlainText(QString::fromUtf8(
        "<html><head><title>Stopka</title></head><body><p>Z poważaniem,<br><b>Paweł Żółkiewski</b></p>"
        "<p>Dział sprzedaży &amp; R&amp;D</p></body></html>"));
    Run(Cmd::ViewDesigner);
    Text().setPlainText(QString::fromUtf8("Z poważaniem,\nPaweł Żółkiewski\nDział sprzedaży & R&D"));
    Run(Cmd::Save);
    ASSERT_FALSE(Doc().IsModified());
    const QString shown = Engine().GetText(Engine().Body(), Html::ElementText::InnerHtml).trimmed();
    const QString shownText = TextOf(Text()).replace('\r', '\n');
    WriteRule(AnsiFromQString(html).GetString(), AnsiFromQString(text).GetString());

    const std::string message =
        "From: Anna <anna@example.com>\r\nTo: Bob <bob@outside.org>\r\nSubject: Offer\r\n"
        "Date: Mon, 10 Jun 2024 09:15:00 +0200\r\nMessage-ID: <editor-1@example.com>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nHello Bob,\r\n"
        "--b1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        "<html><body><p>Hello Bob,</p></body></html>\r\n--b1--\r\n";
    const auto delivered =
        m_server.Run({"deliver", "--sender=anna@example.com", "--recipient=bob@outside.org",
                      "--local-domain=example.com", "--sender-dn=cn=Anna,dc=example,dc=com"},
                     message);
    ASSERT_EQ(delivered.exitCode, 0) << delivered.err;
    const std::string output = SmtpSvcTest::ReadOnlyFile(m_server.Path("Output"));
    const ProcessorTest::MimeView view = ProcessorTest::ReadMime(output.substr(output.find("From: ")));
    ASSERT_TRUE(view.html.has_value());
    ASSERT_TRUE(view.text.has_value());
    EXPECT_NE(view.html->find(shown.toStdString()), std::string::npos)
        << "designer: " << shown.toStdString() << "\nmessage: " << *view.html;
    EXPECT_NE(view.text->find(shownText.toStdString()), std::string::npos)
        << "text view: " << shownText.toStdString() << "\nmessage: " << *view.text;
}

}  // namespace
}  // namespace EditorTest
