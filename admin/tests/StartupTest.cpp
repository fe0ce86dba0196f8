// The program's start: the application identifier in the registry, one
// program per user (a second start activates the first and ends), the
// switches of a COM local server, and a start without a display.
#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QWidget>

#include "admin/AdminResourceIds.h"
#include "admin/AdminSingleInstance.h"
#include "admin/CDlgMain.h"
#include "admin/CKvOrdzAdminModule.h"
#include "admin/tests/support/AdminFixture.h"
#include "admin/tests/support/AdminInstallation.h"
#include "libraries/kvui/CLanguageResources.h"
#include "libraries/kvui/KvQtText.h"
#include "libraries/kvui/KvResourceStore.h"
#include "platform/registry/RegKey.h"
#include "platform/win32/Guid.h"
#include "platform/win32/Module.h"

namespace {

// The GUID's string form, built once, is compared with the AppID values the module writes.
const CStringA kAppId(Platform::GuidToString(APPID_KvOrdzAdmin).c_str());

class StartupTest : public AdminFixture {
protected:
    void TearDown() override
    {
        // Both hives and the language resources are reset after every test, so a later test reads
        // neither this test's registry files nor its loaded module.
        for (auto hive : {Platform::RegistryHive::Machine, Platform::RegistryHive::CurrentUser})
            Platform::SetRegistryFileForTests(hive, "");
        CLanguageResources::GetInstance().Unload();
        AdminFixture::TearDown();
    }
    // The machine hive goes to the given file and the current-user hive to user.reg in the fixture
    // folder, which keeps per-user writes apart from machine writes.
    void UseRegistry(const QString& machineFile)
    {
        Platform::SetRegistryFileForTests(Platform::RegistryHive::Machine, machineFile.toStdString());
        Platform::SetRegistryFileForTests(Platform::RegistryHive::CurrentUser, FolderPath("user.reg").toStdString());
    }
    // The default value, or the named one, of a key; "-" when the key is not there.
    static CStringA Value(HKEY root, const CStringA& key, const char* name = nullptr)
    {
        CRegKey opened;
        if (opened.Open(root, key, KEY_READ) != ERROR_SUCCESS)
            return "-";
        CStringA value;
        opened.QueryStringValue(name, value);
        return value;
    }
};

}  // namespace

TEST_F(StartupTest, RegistrationWritesTheApplicationIdentifierAndRemovalTakesItAway)
{
    UseRegistry(FolderPath("registry.reg"));
    const CKvOrdzAdminModule module;
    // Registering writes both directions: the GUID key names the program, and the program's name
    // key holds the GUID in its AppID value.
    ASSERT_EQ(module.UpdateRegistryAppId(true), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "AppID\\" + kAppId), "KvOrdzAdmin");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "AppID\\KvOrdzAdmin", "AppID"), kAppId);
    // A machine registration leaves the per-user classes untouched.
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Classes\\AppID\\KvOrdzAdmin", "AppID"), "-");

    ASSERT_EQ(module.UpdateRegistryAppId(false), S_OK);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "AppID\\" + kAppId), "-");
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "AppID\\KvOrdzAdmin"), "-");
    // Removal deletes only the two subkeys it wrote.
    EXPECT_NE(Value(HKEY_CLASSES_ROOT, "AppID"), "-") << "the AppID key itself stays";

    // The second argument true selects registration under the current user's Software\Classes
    // instead of the machine's classes.
    ASSERT_EQ(module.UpdateRegistryAppId(true, true), S_OK);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Classes\\AppID\\KvOrdzAdmin", "AppID"), kAppId);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "AppID\\KvOrdzAdmin"), "-") << "per user: not the machine's classes";
    ASSERT_EQ(module.UpdateRegistryAppId(false, true), S_OK);
    EXPECT_EQ(Value(HKEY_CURRENT_USER, "Software\\Classes\\AppID\\" + kAppId), "-");
}

TEST_F(StartupTest, TheSwitchesOfALocalServerRunWithoutAWindow)
{
    AdminInstallation installation;
    // This process reads the installation's registry.reg, so Value sees what the child process
    // wrote there.
    UseRegistry(installation.FolderPath() + "/registry.reg");

    // The switches are given with - and /, and in mixed case.
    AdminRun run = installation.RunAdmin({"-RegServer"});
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "AppID\\KvOrdzAdmin", "AppID"), kAppId) << "in the installation's registry";

    // /Embedding exits with 0 because there is nothing to serve.
    run = installation.RunAdmin({"/Embedding"});
    ASSERT_TRUE(run.finished) << "no window, nothing to serve: it ends";
    EXPECT_EQ(run.exitCode, 0);

    // Registration needs no display either.
    run = installation.RunAdmin({"/UNREGSERVER"}, [](QProcessEnvironment& environment) {
        // The three variables select Qt's platform plugin and the X11 and Wayland displays.
        // Without them the child has no display.
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
    });
    ASSERT_TRUE(run.finished);
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "AppID\\KvOrdzAdmin"), "-");
}

TEST_F(StartupTest, WithoutADisplayTheProgramSaysSoInOneLineAndEndsWithOne)
{
    AdminInstallation installation;
    const AdminRun run = installation.RunAdmin({}, [](QProcessEnvironment& environment) {
        environment.remove("QT_QPA_PLATFORM");
        environment.remove("DISPLAY");
        environment.remove("WAYLAND_DISPLAY");
    });
    ASSERT_TRUE(run.finished);
    // Exit code 1, exactly one newline in stderr, and no settings.dat together show the program
    // stops before it touches its settings.
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err.count('\n'), 1) << run.err.toStdString();
    EXPECT_TRUE(run.err.startsWith("KvOrdzAdmin: no display")) << run.err.toStdString();
    EXPECT_FALSE(QFile::exists(installation.FolderPath() + "/settings.dat"));
}

TEST_F(StartupTest, ASecondStartActivatesTheFirstAndEndsAtOnce)
{
    AdminInstallation installation;
    UseRegistry(installation.FolderPath() + "/registry.reg");
    // The child gets this same runtime folder from RunAdmin, so both processes resolve the same
    // server path for the title.
    const ScopedRuntimeFolder runtime(installation.RuntimeFolder());
    const QString title = KvString(IDS_TITLE);
    // What a crashed program left under the name is no program.
    QFile stale(AdminSingleInstance::ServerPath(title));
    ASSERT_TRUE(stale.fileName().startsWith(installation.RuntimeFolder()));
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.close();
    // The stale entry is a plain file, not a listening server, so ActivateRunning finds nothing to
    // activate and returns false.
    EXPECT_FALSE(AdminSingleInstance::ActivateRunning(title));

    // This process is the first program; its window is minimised.
    QWidget first;
    first.showMinimized();
    int activations = 0;
    AdminSingleInstance instance;
    // Listen must succeed even with the stale file in place. The callback counts activations and
    // raises the minimised window.
    ASSERT_TRUE(instance.Listen(title, [&] {
        ++activations;
        ActivateAdminWindow(&first);
    }));

    // The second start must activate the first program once and exit with 0, leaving the window
    // visible and no longer minimised.
    AdminRun second = installation.RunAdmin({});
    ASSERT_TRUE(second.finished) << "the second start shows no window of its own";
    EXPECT_EQ(second.exitCode, 0) << second.err.toStdString();
    EXPECT_EQ(activations, 1);
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(first.isMinimized());

    // Any start ends there, before its switches.
    for (const char* argument : {"/Embedding", "-Regserver"}) {
        second = installation.RunAdmin({argument});
        ASSERT_TRUE(second.finished) << argument;
        EXPECT_EQ(second.exitCode, 0) << argument;
    }
    EXPECT_EQ(activations, 3);
    EXPECT_EQ(Value(HKEY_CLASSES_ROOT, "AppID\\KvOrdzAdmin", "AppID"), "-") << "nothing was registered";
}

TEST_F(StartupTest, WithTheEnglishModuleItsTitleIsTheWindowsAndTheOneASecondStartLooksFor)
{
    AdminInstallation installation;
    // Installing the English resource module and pointing the module folder at the installation
    // makes Load pick English, so every string below comes from that module.
    installation.Install(KV_ADMIN_TEST_MODULE, "ResEN.rcc");
    Platform::SetModuleFolderForTests(installation.Folder());
    CLanguageResources::GetInstance().Load();
    ASSERT_EQ(CLanguageResources::GetInstance().GetLanguage(), CLanguageResources::kEnglish);
    const QString title = KvString(IDS_TITLE);
    EXPECT_EQ(title, "Ordanza Admin (English)");
    {
        CDlgMain window;
        window.show();
        EXPECT_EQ(window.windowTitle(), title);
        EXPECT_EQ(window.item<QLabel>(IDC_ACTIVE_COUNT)->text(), "Active rules: 0");
        EXPECT_EQ(QStringFromAnsi(window.Settings().GetRules()[0]->GetName()), "Company Disclaimer");
        // Marking the window modified adds the unsaved-changes suffix to its title.
        window.SetModified(true);
        EXPECT_EQ(window.windowTitle(), "Ordanza Admin (English) - (changes not saved)");
    }

    const ScopedRuntimeFolder runtime(installation.RuntimeFolder());
    int activations = 0;
    AdminSingleInstance instance;
    ASSERT_TRUE(instance.Listen(title, [&] { ++activations; }));
    // The child looks up its title from the same English module, so it finds this process's
    // server.
    const AdminRun second = installation.RunAdmin({});
    ASSERT_TRUE(second.finished) << "it found this process under the module's title";
    EXPECT_EQ(activations, 1);
}

// A rule made in a fresh build gets its templates proposed in Templates
// beside the program; without that folder "Edytuj stopkę..." stays disabled.
TEST(BuildFolderTest, HasTheTemplatesFolderNewRulesAreProposedIn)
{
    EXPECT_TRUE(QFileInfo(QStringLiteral(KV_BIN_DIR "/Templates")).isDir());
}
