// The rule tester and the footer preview against a real directory server
// (the slapd fixture with the test directory): the tester's page, trace,
// pictures and folders, and the preview's footer beside the one the
// server's road (KvSmtpSvc deliver with the sink and the processing
// library) puts into a message.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTextEdit>
#include <filesystem>
#include <map>

#include "admin/preview/CDlgDisclaimerPreview.h"
#include "admin/preview/PreviewPages.h"
#include "admin/tester/CDlgTestRules.h"
#include "admin/tester/tests/TesterRules.h"
#include "libraries/kvui/KvQtText.h"
#include "platform/adsi/LdapBackend.h"
#include "platform/adsi/tests/SlapdPorts.h"
#include "platform/cdo/PickupFile.h"
#include "platform/registry/RegKey.h"
#include "platform/registry/Registry.h"
#include "platform/smtpsvc/tests/support/TestInstallation.h"
#include "platform/win32/Module.h"
#include "processor/tests/support/MimeReader.h"
#include "rules/CSettingsRules.h"

namespace {

namespace fs = std::filesystem;
using namespace AdminTest;
using SmtpSvcTest::ReadFile;

// The ports are read again on each call; a key the file lacks reads as an empty string through
// operator[].
std::map<std::string, std::string> SlapdPorts() { return Adsi::ReadSlapdPorts(KV_SLAPD_STATE_DIR); }

// Every directory lookup of this process goes to the slapd fixture.
class SlapdDirectory {
public:
    // Points every directory lookup of this process at the fixture's LDAP and global-catalog
    // ports; the destructor removes the backend, so it lasts only as long as the test.
    SlapdDirectory()
    {
        Adsi::DirectoryConfig config;
        config.useLdap = true;
        config.ldapUri = LdapUri();
        config.gcUri = GcUri();
        config.baseDn = "DC=corp,DC=example";
        Adsi::SetDirectoryBackendForTests(std::make_shared<Adsi::LdapBackend>(config));
    }
    ~SlapdDirectory() { Adsi::SetDirectoryBackendForTests(nullptr); }

    static std::string LdapUri() { return "ldap://127.0.0.1:" + SlapdPorts()["LDAP_PORT"]; }
    static std::string GcUri() { return "ldap://127.0.0.1:" + SlapdPorts()["GC_PORT"]; }
};

// Turns CR LF into LF so page comparisons ignore line-ending differences between the server's
// output and the preview.
QString Lf(QString text) { return text.replace("\r\n", "\n"); }

class AdminSlapdTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Fails fast with a clear message when the fixture published no LDAP port.
        ASSERT_FALSE(SlapdPorts()["LDAP_PORT"].empty()) << "slapd fixture not running";
        UseProgramResources();
    }

    // Declared first, so the directory backend is set before the other members are made and
    // removed after them.
    SlapdDirectory m_directory;
    RecordingViews m_views;
    PrivateConfigFolder m_config;
};

// Two users, two template pairs: the page file, the trace, the pictures
// under their names, and no folder left once the dialog is gone.
TEST_F(AdminSlapdTest, TesterWritesThePageTraceAndPictures)
{
    // Counted GUIDs make folder and picture names predictable: the test folder gets the first one
    // and the renamed duplicate logo the second.
    CountedGuids guids;
    CRuleDescContainer rules;
    AddRule(rules, "Stopka firmowa", "company", 1, true);
    // Neither recipient given below is in this domain.
    AddRule(rules, "Tylko dla zarz\xB9" "du", "personal", 0).SetAcceptedRecipients(Recipients("*@board.corp.example"));
    AddRule(rules, "Podpis osobisty", "personal", 0).SetAcceptedSenders(InternalUsers());

    fs::path folder;
    {
        CDlgTestRules dialog(rules);
        dialog.show();
        dialog.item<QLineEdit>(CDlgTestRules::kSender)->setText("anna.nowak@corp.example");
        dialog.item<QLineEdit>(CDlgTestRules::kRecipients)->setText("bob@outside.org; lukasz.wojcik@corp.example");
        // Runs a test through the dialog's Test command, as clicking the button would.
        dialog.command(CDlgTestRules::kTest);
        EXPECT_TRUE(KvTestUi().boxes.empty());
        // One run makes exactly one folder, named by the first counted GUID.
        ASSERT_EQ(dialog.Tester().TestFolders().size(), 1u);
        folder = CStringA(dialog.Tester().TestFolders()[0]).GetString();
        EXPECT_EQ(folder.filename(), "{00000001-0000-0000-0000-000000000000}");

        // The page file and the trace view are compared whole against stored expectations.
        EXPECT_EQ(ReadFile((folder / "message.html").string()), ReadFile(kData + "/expected/tester-message.html"));
        EXPECT_EQ(dialog.item<QTextEdit>(CDlgTestRules::kTraceView)->toPlainText(),
                  QString::fromStdString(ReadFile(kData + "/expected/tester-trace.txt")));

        // Every file beside the page is a copied picture, keyed by the name the tester gave it.
        std::map<std::string, std::string> pictures;
        for (const auto& entry : fs::directory_iterator(folder))
            if (entry.path().filename() != "message.html")
                pictures[entry.path().filename().string()] = ReadFile(entry.path().string());
        const std::string logo = ReadFile(kData + "/templates/logo.png");
        // Two references to the same logo: the first copy keeps LOGO.PNG and the second gets the
        // second GUID. All names are upper-cased, and BACK.PNG comes from a subfolder of the
        // templates.
        const std::map<std::string, std::string> expected{
            {"LOGO.PNG", logo},
            {"LOGO{00000002-0000-0000-0000-000000000000}.PNG", logo},
            {"BACK.PNG", ReadFile(kData + "/templates/images/back.png")}};
        EXPECT_EQ(pictures, expected);
        dialog.close();
    }
    EXPECT_FALSE(fs::exists(folder));
}

// The footer the preview shows for a sender is the footer the server puts
// into that sender's message.
TEST_F(AdminSlapdTest, PreviewShowsTheFooterTheServerInserts)
{
    // A private server installation: the sink is registered and the reply data files are copied
    // into its Data folder before delivery.
    SmtpSvcTest::TestInstallation installation;
    ASSERT_EQ(installation.Run({"register", "KvOrdzSink.so"}).exitCode, 0);
    fs::create_directories(installation.Path("Data"));
    for (const char* kind : {"html", "text", "rtf"}) {
        const std::string name = std::string("reply_") + kind + ".dat";
        fs::copy_file(std::string(KV_BIN_DIR) + "/Data/" + name, installation.Path("Data/" + name));
    }
    // The module folder and machine registry point at the installation so that the directory
    // settings and the rule saved below land where the server reads them. Both are reset
    // afterwards so the rest of the test is not redirected.
    Platform::SetModuleFolderForTests(installation.Folder());
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, installation.Path("registry.reg"));
    {
        CRegKey key;
        // Sends the server's own directory lookups to the same slapd fixture the admin side uses.
        ASSERT_EQ(key.Create(HKEY_LOCAL_MACHINE, "Software\\Karvelo\\Ordanza\\Directory"), ERROR_SUCCESS);
        key.SetStringValue("Backend", "ldap");
        key.SetStringValue("LdapUri", SlapdDirectory::LdapUri().c_str());
        key.SetStringValue("GcUri", SlapdDirectory::GcUri().c_str());
        key.SetStringValue("BaseDn", "DC=corp,DC=example");
        CSettingsRules settings(KV_THIS_MODULE);
        // The server is left with only this rule to apply.
        settings.GetRules().clear();
        AddRule(settings.GetRules(), "Podpis osobisty", "personal", 0).SetAcceptedSenders(InternalUsers());
        ASSERT_TRUE(settings.Save());
    }
    Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, "");
    Platform::SetModuleFolderForTests("");

    const std::string message =
        "From: Anna Nowak <anna.nowak@corp.example>\r\nTo: Bob <bob@outside.org>\r\nSubject: Oferta\r\n"
        "Date: Mon, 10 Jun 2024 09:15:00 +0200\r\nMessage-ID: <preview-1@corp.example>\r\nMIME-Version: 1.0\r\n"
        "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n"
        "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\nDzie\xC5\x84 dobry\r\n"
        "--b1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
        "<html><body><p>Dzie\xC5\x84 dobry</p></body></html>\r\n--b1--\r\n";
    // Delivers a multipart/alternative message from the sender to an outside recipient.
    const auto delivered = installation.Run({"deliver", "--sender=anna.nowak@corp.example",
                                             "--recipient=bob@outside.org", "--local-domain=corp.example",
                                             "--sender-dn=CN=Anna Nowak,OU=Users,DC=corp,DC=example"},
                                            message);
    ASSERT_EQ(delivered.exitCode, 0) << delivered.err;
    Platform::PickupEnvelope envelope;
    std::string received;
    // The delivered message is read back from the installation's Output pickup file.
    ASSERT_TRUE(Platform::ParsePickupFile(SmtpSvcTest::ReadOnlyFile(installation.Path("Output")), envelope, received));
    const ProcessorTest::MimeView view = ProcessorTest::ReadMime(received);
    ASSERT_TRUE(view.text && view.html);
    // What the server added after the original body text.
    const QString text = QString::fromStdString(*view.text);
    const QString textBody = QString::fromUtf8("Dzień dobry\n");
    // The text part must be the original body, then the server's additions and a final newline.
    ASSERT_TRUE(text.startsWith(textBody) && text.endsWith(u'\n')) << *view.text;
    // Text footer: everything after the body, minus that final newline.
    const QString textFooter = text.mid(textBody.size()).chopped(1);
    const QString html = QString::fromStdString(*view.html);
    const QString htmlBody = QString::fromUtf8("<html><body><p>Dzień dobry</p>");
    // HTML footer: what lies between the original body paragraph and the closing "<br></body>".
    const qsizetype htmlEnd = html.indexOf("<br></body>");
    ASSERT_TRUE(html.startsWith(htmlBody) && htmlEnd > 0) << *view.html;
    const QString htmlFooter = html.mid(htmlBody.size(), htmlEnd - htmlBody.size());
    // Guards against an empty or unrelated footer: text from the personal template must be
    // present.
    EXPECT_TRUE(textFooter.contains("Kierownik sprzedaży")) << textFooter.toStdString();

    // The preview uses the same personal templates as the saved rule, for the same sender.
    CDlgDisclaimerPreview preview(Template("personal.txt"), Template("personal.htm"));
    preview.show();
    preview.item<QLineEdit>(CDlgDisclaimerPreview::kSender)->setText("anna.nowak@corp.example");
    preview.command(CDlgDisclaimerPreview::kRefresh);
    EXPECT_TRUE(KvTestUi().boxes.empty());
    // The preview's text page must be the empty-footer text page plus exactly the server's text
    // footer and a newline.
    EXPECT_EQ(Lf(QStringFromWide(preview.TextPage())), Lf(QStringFromWide(BuildTextPage(u""))) + textFooter + "\n");
    // The HTML page is rebuilt from the server's HTML footer with the template path and must equal
    // the preview's page once line endings are normalized.
    EXPECT_EQ(Lf(QStringFromWide(preview.HtmlPage())),
              Lf(QStringFromWide(BuildHtmlPage(WideFromQString(htmlFooter), Template("personal.htm")))));
}

}  // namespace
